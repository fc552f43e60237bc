/*
 * Decodes PLY files, text or binary, into a polydata. readPlyMesh maps the file and hands the
 * bytes to parsePly, which parses the header and then walks the body through one BodyCursor,
 * element by element in header order. What is read gathers in a PlyGeometry, and buildPolyData
 * turns that into VTK arrays at the end. Little-endian vertices of fixed size and pure triangle
 * lists take parallel paths; other data goes value by value. Malformed input throws FormatError
 * where it is noticed, and readPlyMesh turns that into a failure key.
 */
#include "scene/PlyMeshReader.h"

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <QFile>
#include <QString>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>
#include <vector>

namespace meshio {

namespace {

constexpr const char* kDamaged = "sys_mesh_load_failed_damaged";
// Highest offset, 1 MiB, at which a header line may end; it stops the search for end_header in a
// file that has none.
constexpr std::size_t kMaxHeaderBytes = 1 << 20;

enum class Encoding { Ascii, BinaryLittle, BinaryBig };

/// Scalar types of the PLY format; size 0 marks an unknown name.
struct ScalarType {
    int size = 0;
    bool isFloat = false;
    bool isSigned = false;
};

// The result drives both the byte width and the decoding in littleValue(). addProperty() refuses
// size 0, so the body readers can rely on an item size of 1, 2, 4 or 8.
ScalarType scalarTypeOf(std::string_view name)
{
    if (name == "char" || name == "int8") return {1, false, true};
    if (name == "uchar" || name == "uint8") return {1, false, false};
    if (name == "short" || name == "int16") return {2, false, true};
    if (name == "ushort" || name == "uint16") return {2, false, false};
    if (name == "int" || name == "int32") return {4, false, true};
    if (name == "uint" || name == "uint32") return {4, false, false};
    if (name == "float" || name == "float32") return {4, true, true};
    if (name == "double" || name == "float64") return {8, true, true};
    return {};
}

struct Property {
    std::string name;
    ScalarType type;      ///< item type
    bool isList = false;
    ScalarType countType; ///< list length type
};

struct Element {
    std::string name;
    std::int64_t count = 0;
    std::vector<Property> props;
};

struct Header {
    Encoding encoding = Encoding::Ascii;
    std::vector<Element> elements;
    std::size_t bodyOffset = 0;
};

// Thrown for malformed or truncated input and caught in readPlyMesh(). It carries no detail
// because all cases end in the same failure key.
class FormatError {};

// The returned views point into the given line and are valid only as long as the file bytes are. A
// carriage return counts as a separator, which makes headers with CRLF line ends work.
std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

// The whole token must be a number from 0 to 2147483647; a sign of trouble such as "12x" or -1
// throws.
std::int64_t parseCount(std::string_view text)
{
    std::int64_t value = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0
        || value > std::numeric_limits<std::int32_t>::max())
        throw FormatError{};
    return value;
}

// A property belongs to the element declared last, so one that comes before the first element line
// is an error. The two forms are told apart by their word count: "property float x" has three
// words, "property list uchar int vertex_indices" has five.
void addProperty(Header& header, const std::vector<std::string_view>& w)
{
    if (header.elements.empty())
        throw FormatError{};
    Property p;
    if (w.size() == 5 && w[1] == "list") {
        p.isList = true;
        p.countType = scalarTypeOf(w[2]);
        p.type = scalarTypeOf(w[3]);
        p.name = std::string(w[4]);
        if (p.countType.size == 0 || p.countType.isFloat)
            throw FormatError{};
    } else if (w.size() == 3) {
        p.type = scalarTypeOf(w[1]);
        p.name = std::string(w[2]);
    } else {
        throw FormatError{};
    }
    if (p.type.size == 0)
        throw FormatError{};
    header.elements.back().props.push_back(std::move(p));
}

Header parseHeader(std::string_view data)
{
    Header header;
    std::size_t pos = 0;
    bool sawFormat = false;
    for (int lineNo = 0;; ++lineNo) {
        const std::size_t eol = data.find('\n', pos);
        if (eol == std::string_view::npos || eol > kMaxHeaderBytes)
            throw FormatError{}; // no end_header: a cut or foreign file
        const auto w = words(data.substr(pos, eol - pos));
        pos = eol + 1;
        if (lineNo == 0) {
            if (w.size() != 1 || w[0] != "ply")
                throw FormatError{};
            continue;
        }
        if (w.empty() || w[0] == "comment" || w[0] == "obj_info")
            continue;
        if (w[0] == "format") {
            if (w.size() != 3 || sawFormat)
                throw FormatError{};
            if (w[1] == "ascii") header.encoding = Encoding::Ascii;
            else if (w[1] == "binary_little_endian") header.encoding = Encoding::BinaryLittle;
            else if (w[1] == "binary_big_endian") header.encoding = Encoding::BinaryBig;
            else throw FormatError{};
            sawFormat = true;
        } else if (w[0] == "element") {
            if (w.size() != 3)
                throw FormatError{};
            header.elements.push_back({std::string(w[1]), parseCount(w[2]), {}});
        } else if (w[0] == "property") {
            addProperty(header, w);
        } else if (w[0] == "end_header") {
            if (!sawFormat)
                throw FormatError{};
            // pos is already past the line feed, so a binary body starts at its exact first byte,
            // even if that byte looks like a blank.
            header.bodyOffset = pos;
            return header;
        } else {
            throw FormatError{};
        }
    }
}

/// Sequential access to the body, for both encodings. Every read checks the
/// remaining bytes first and throws FormatError at the end of the data.
class BodyCursor {
public:
    BodyCursor(std::string_view body, Encoding encoding) : m_body(body), m_encoding(encoding) {}

    // For text the type is ignored and the token is read as a double. Binary integers have at most
    // 32 bits and fit a double exactly, so indices survive the conversion.
    double readValue(const ScalarType& t) { return m_encoding == Encoding::Ascii ? asciiValue() : binaryValue(t); }

    std::int64_t readCount(const ScalarType& t)
    {
        const double v = readValue(t);
        // The first comparison is negated so that NaN fails as well. A text count of "3.0" passes,
        // while 2.5, -1 and infinity are refused.
        if (!(v >= 0.0) || v != std::floor(v) || v > double(std::numeric_limits<std::int32_t>::max()))
            throw FormatError{};
        return static_cast<std::int64_t>(v);
    }

    /// Lower bound of the bytes `count` more values of `t` need.
    std::size_t minBytes(std::int64_t count, const ScalarType& t) const
    {
        // An ASCII value needs at least one character and one separator.
        return static_cast<std::size_t>(count) * (m_encoding == Encoding::Ascii ? 2u : unsigned(t.size));
    }
    std::size_t remaining() const { return m_body.size() - m_pos; }

    bool isLittleBinary() const { return m_encoding == Encoding::BinaryLittle; }

    /// The next `n` bytes, passed over; throws FormatError when fewer remain.
    const char* take(std::size_t n)
    {
        // Checked before advancing, so the returned pointer covers n readable bytes. It points
        // into the body itself; nothing is copied.
        if (remaining() < n)
            throw FormatError {};
        const char* at = m_body.data() + m_pos;
        m_pos += n;
        return at;
    }

    /// The value of type `t` stored little-endian at `at`, as readValue gives it.
    static double littleValue(const char* at, const ScalarType& t)
    {
        // Goes through memcpy because a value may sit at an unaligned address: in a list of
        // 13-byte triangles the first index starts at byte 1. The host is taken to be
        // little-endian too.
        switch (t.size) {
        case 1:
            return t.isSigned ? double(std::int8_t(at[0])) : double(static_cast<unsigned char>(at[0]));
        case 2: {
            std::uint16_t u;
            std::memcpy(&u, at, 2);
            return t.isSigned ? double(std::int16_t(u)) : double(u);
        }
        case 4: {
            std::uint32_t u;
            std::memcpy(&u, at, 4);
            if (t.isFloat) {
                float f;
                std::memcpy(&f, &u, 4);
                return double(f);
            }
            return t.isSigned ? double(std::int32_t(u)) : double(u);
        }
        // The one size left is 8, which scalarTypeOf() gives for double alone.
        default: {
            double d;
            std::memcpy(&d, at, 8);
            return d;
        }
        }
    }

private:
    static bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    // Line feeds are ordinary separators here, so the element layout, not the line structure,
    // decides which value is which. An empty token means the end of the data.
    double asciiValue()
    {
        while (m_pos < m_body.size() && isSeparator(m_body[m_pos]))
            ++m_pos;
        const std::size_t start = m_pos;
        while (m_pos < m_body.size() && !isSeparator(m_body[m_pos]))
            ++m_pos;
        if (m_pos == start)
            throw FormatError{};
        const char* first = m_body.data() + start;
        const char* last = m_body.data() + m_pos;
        if (*first == '+' && last - first > 1)
            ++first;
        double value = 0.0;
        const auto [end, ec] = std::from_chars(first, last, value);
        if (ec == std::errc::result_out_of_range)
            return std::numeric_limits<double>::infinity();
        if (ec != std::errc() || end != last)
            throw FormatError{};
        return value;
    }

    double binaryValue(const ScalarType& t)
    {
        if (remaining() < std::size_t(t.size))
            throw FormatError{};
        unsigned char b[8];
        std::memcpy(b, m_body.data() + m_pos, std::size_t(t.size));
        m_pos += std::size_t(t.size);
        // Reverses just the value's own bytes, not the whole buffer, so littleValue() serves both
        // encodings: the big-endian pair 01 02 becomes 02 01 and reads as 258.
        if (m_encoding == Encoding::BinaryBig)
            std::reverse(b, b + t.size);
        return littleValue(reinterpret_cast<const char*>(b), t);
    }

    std::string_view m_body;
    Encoding m_encoding;
    std::size_t m_pos = 0;
};

/// Where the vertex properties the reader keeps sit in the vertex element.
struct VertexLayout {
    // These are property indices within the element, not byte offsets; -1 means absent.
    int xyz[3] = {-1, -1, -1};
    int normal[3] = {-1, -1, -1};
    int rgba[4] = {-1, -1, -1, -1};
    bool doublePoints = false;
    bool floatColours = false;
};

VertexLayout vertexLayoutOf(const Element& e)
{
    static const char* const xyzNames[] = {"x", "y", "z"};
    static const char* const normalNames[] = {"nx", "ny", "nz"};
    static const char* const colourNames[] = {"red", "green", "blue", "alpha"};
    VertexLayout layout;
    for (int i = 0; i < int(e.props.size()); ++i) {
        const Property& p = e.props[std::size_t(i)];
        // Lists are passed over, so the indices stored below refer to scalar properties whose
        // value can be looked up directly.
        if (p.isList)
            continue;
        for (int k = 0; k < 3; ++k) {
            if (p.name == xyzNames[k]) {
                layout.xyz[k] = i;
                // One double coordinate is enough to keep all three in double precision.
                layout.doublePoints = layout.doublePoints || p.type.size == 8;
            }
            if (p.name == normalNames[k])
                layout.normal[k] = i;
        }
        for (int k = 0; k < 4; ++k) {
            if (p.name == colourNames[k]) {
                layout.rgba[k] = i;
                layout.floatColours = layout.floatColours || p.type.isFloat;
            }
        }
    }
    // The vertex readers use xyz as an index without a test of their own, so an element lacking a
    // coordinate is refused here.
    if (layout.xyz[0] < 0 || layout.xyz[1] < 0 || layout.xyz[2] < 0)
        throw FormatError{};
    return layout;
}

/// Collected geometry, filled while the body is walked.
struct PlyGeometry {
    std::vector<double> xyz;
    /// The points, when decoded in parallel straight into their array (xyz stays empty).
    vtkSmartPointer<vtkDataArray> pointArray;
    /// The first faces, when they were one triangle list read in parallel
    /// straight into the cell arrays (offsets and connectivity stay as they
    /// were); any later faces take them over first (takeOverTriangles).
    vtkSmartPointer<vtkIdTypeArray> triangleOffsets;
    vtkSmartPointer<vtkIdTypeArray> triangleConnectivity;
    std::vector<float> normals;
    std::vector<unsigned char> colours;
    int colourComponents = 0;
    // With nothing but the leading 0 there are no cells yet; readTriangleList() and
    // buildPolyData() both compare the size with 1.
    std::vector<vtkIdType> offsets{0};
    std::vector<vtkIdType> connectivity;
    std::int64_t vertexCount = 0;
    MeshLoadAdjustments adjustments; ///< faces dropped, strips expanded
};

// Float colours are taken as 0..1, so 0.5 becomes 127.5 and rounds to 128. Integer colours keep
// their value and are capped, so 300 gives 255. NaN and infinity become 0.
unsigned char toColourByte(double v, bool isFloat)
{
    if (!std::isfinite(v))
        return 0;
    if (isFloat)
        v *= 255.0;
    return static_cast<unsigned char>(std::clamp(std::lround(v), 0L, 255L));
}

// Runs before memory is sized from e.count, so a huge count in a short file fails here instead of
// in an allocation. A list is counted by its length field alone, as it may be empty. For 100
// vertices of 12 bytes with 1199 bytes left, 1199 / 12 gives 99, which is below 100, and it
// throws.
void checkRoom(const BodyCursor& cursor, const Element& e)
{
    std::size_t perItem = 0;
    for (const Property& p : e.props)
        perItem += cursor.minBytes(1, p.isList ? p.countType : p.type);
    // An element without properties needs no bytes; skipping the test also keeps the division off
    // zero.
    if (perItem > 0 && std::size_t(e.count) > cursor.remaining() / perItem)
        throw FormatError{}; // the header promises more than the file holds
}

/// Vertices of fixed size in the host's byte order (binary little-endian,
/// no list property): every vertex sits at a known place, so they are
/// decoded in parallel. Gives exactly what the general walk gives.
void readFixedVertices(
    BodyCursor& cursor, const Element& e, const VertexLayout& layout, bool hasNormals, PlyGeometry& g)
{
    // at[i] is the byte offset of property i within a vertex. With float x, y, z and uchar red,
    // green, blue the offsets are 0, 4, 8, 12, 13 and 14 and the stride is 15, so vertex 2 starts
    // at byte 30.
    std::vector<std::size_t> at(e.props.size());
    std::size_t stride = 0;
    for (std::size_t i = 0; i < e.props.size(); ++i) {
        at[i] = stride;
        stride += std::size_t(e.props[i].type.size);
    }
    const auto count = std::size_t(e.count);
    const char* body = cursor.take(count * stride); // checkRoom keeps the product in range
    if (layout.doublePoints)
        g.pointArray = vtkSmartPointer<vtkDoubleArray>::New();
    else
        g.pointArray = vtkSmartPointer<vtkFloatArray>::New();
    g.pointArray->SetNumberOfComponents(3);
    g.pointArray->SetNumberOfTuples(vtkIdType(count));
    void* xyz = g.pointArray->GetVoidPointer(0);
    // The vectors get their final size before the loop: the threads write to separate ranges by
    // index, and growing a vector there would be a data race.
    if (hasNormals)
        g.normals.resize(count * 3);
    g.colours.resize(count * std::size_t(g.colourComponents));
    const auto value = [&](const char* vertex, int property) {
        return BodyCursor::littleValue(
            vertex + at[std::size_t(property)], e.props[std::size_t(property)].type);
    };
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, count, 1 << 14), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t v = r.begin(); v != r.end(); ++v) {
                const char* vertex = body + v * stride;
                for (int k = 0; k < 3; ++k) {
                    const double x = value(vertex, layout.xyz[k]);
                    if (layout.doublePoints)
                        static_cast<double*>(xyz)[3 * v + std::size_t(k)] = x;
                    else
                        static_cast<float*>(xyz)[3 * v + std::size_t(k)] = static_cast<float>(x);
                }
                if (hasNormals)
                    for (int k = 0; k < 3; ++k)
                        g.normals[3 * v + std::size_t(k)] = float(value(vertex, layout.normal[k]));
                for (int k = 0; k < g.colourComponents; ++k)
                    g.colours[std::size_t(g.colourComponents) * v + std::size_t(k)]
                        = toColourByte(value(vertex, layout.rgba[k]), layout.floatColours);
            }
        });
}

void readVertices(BodyCursor& cursor, const Element& e, PlyGeometry& g)
{
    const VertexLayout layout = vertexLayoutOf(e);
    checkRoom(cursor, e);
    // Normals and colours are kept only as complete sets, and alpha counts only together with red,
    // green and blue.
    const bool hasNormals = layout.normal[0] >= 0 && layout.normal[1] >= 0 && layout.normal[2] >= 0;
    const bool hasRgb = layout.rgba[0] >= 0 && layout.rgba[1] >= 0 && layout.rgba[2] >= 0;
    // Set before either path runs: readFixedVertices() sizes its colour array from this, and
    // readCells() later checks indices against vertexCount.
    g.colourComponents = hasRgb ? (layout.rgba[3] >= 0 ? 4 : 3) : 0;
    g.vertexCount = e.count;
    // A list property would give vertices differing sizes, so their places could not be computed.
    // Such files, like text and big-endian ones, use the loop below.
    if (cursor.isLittleBinary()
        && std::none_of(e.props.begin(), e.props.end(), [](const Property& p) { return p.isList; })) {
        readFixedVertices(cursor, e, layout, hasNormals, g);
        return;
    }
    g.xyz.reserve(std::size_t(e.count) * 3);
    std::vector<double> values(e.props.size());
    for (std::int64_t v = 0; v < e.count; ++v) {
        for (std::size_t i = 0; i < e.props.size(); ++i) {
            const Property& p = e.props[i];
            if (!p.isList) {
                values[i] = cursor.readValue(p.type);
                continue;
            }
            // The items are read just to move the cursor past them; values[i] stays 0 and the
            // layout never refers to it.
            const std::int64_t n = cursor.readCount(p.countType);
            for (std::int64_t k = 0; k < n; ++k)
                cursor.readValue(p.type);
        }
        for (int k = 0; k < 3; ++k)
            g.xyz.push_back(values[std::size_t(layout.xyz[k])]);
        if (hasNormals)
            for (int k = 0; k < 3; ++k)
                g.normals.push_back(float(values[std::size_t(layout.normal[k])]));
        for (int k = 0; k < g.colourComponents; ++k)
            g.colours.push_back(toColourByte(values[std::size_t(layout.rgba[k])], layout.floatColours));
    }
}

void addTriangle(PlyGeometry& g, vtkIdType a, vtkIdType b, vtkIdType c)
{
    if (a == b || b == c || a == c)
        return; // degenerate: strips use repeated indices as turns
    g.connectivity.insert(g.connectivity.end(), {a, b, c});
    g.offsets.push_back(vtkIdType(g.connectivity.size()));
}

// Every second triangle swaps its first two corners so that the winding stays the same along the
// strip: 0 1 2 3 gives (0, 1, 2) and (2, 1, 3). k also advances over triangles that addTriangle()
// drops, which keeps the alternation right after a turn. Fewer than three indices give nothing.
void addStripTriangles(PlyGeometry& g, const std::vector<vtkIdType>& strip)
{
    for (std::size_t k = 0; k + 2 < strip.size(); ++k) {
        if (k % 2 == 0)
            addTriangle(g, strip[k], strip[k + 1], strip[k + 2]);
        else
            addTriangle(g, strip[k + 1], strip[k], strip[k + 2]);
    }
}

/// Faces (isStrips false) or triangle strips (true) of one element. Only the
/// first index list of each cell is used; other properties are skipped.
/// Faces stored as most scanners write them: binary little-endian, one
/// index list per face with a one-byte count and 32-bit integer indices,
/// every face a triangle. Each face then sits at a known place and they are
/// read in parallel. Returns false, having read nothing, when the faces are
/// not all like that; throws FormatError for an index out of range, as the
/// general walk does.
bool readTriangleList(BodyCursor& cursor, const Element& e, PlyGeometry& g)
{
    if (!cursor.isLittleBinary() || e.props.size() != 1)
        return false;
    const Property& p = e.props.front();
    if (!p.isList || p.countType.size != 1 || p.type.size != 4 || p.type.isFloat
        || (p.name != "vertex_indices" && p.name != "vertex_index"))
        return false;
    // One count byte and three 4-byte indices make 13 bytes, so face c starts at byte 13 * c and
    // its indices at 13 * c + 1.
    constexpr std::size_t kStride = 1 + 3 * 4;
    const auto count = std::size_t(e.count);
    // Too few bytes need not mean damage: faces with fewer than three corners take less than 13
    // bytes, so the general walk decides.
    if (cursor.remaining() / kStride < count)
        return false;
    // Reading goes through a copy. The caller's cursor moves at the very end, so a false return
    // leaves it where the general walk has to start.
    BodyCursor probe = cursor;
    const char* body = probe.take(count * kStride);
    // The threads change these from true to false and not back, so the order in which they do it
    // does not matter.
    std::atomic<bool> allTriangles {true}, inRange {true};
    const std::int64_t vertices = g.vertexCount;
    const std::size_t firstOffset = g.connectivity.size();
    const std::size_t firstCell = g.offsets.size();
    // A pass of its own over the count bytes, before g is touched, because the general walk needs
    // the lists unchanged. Behind a face of another size the computed positions mean nothing, yet
    // they stay within the bytes taken.
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, count, 1 << 14), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t c = r.begin(); c != r.end(); ++c)
                if (body[c * kStride] != 3) {
                    allTriangles = false;
                    return;
                }
        });
    if (!allTriangles)
        return false;
    vtkIdType* connectivity = nullptr;
    vtkIdType* offsets = nullptr;
    if (firstOffset == 0 && firstCell == 1 && count > 0) {
        // The first faces: straight into the cell arrays, in parallel.
        g.triangleOffsets = vtkSmartPointer<vtkIdTypeArray>::New();
        g.triangleOffsets->SetNumberOfValues(vtkIdType(count + 1));
        g.triangleConnectivity = vtkSmartPointer<vtkIdTypeArray>::New();
        g.triangleConnectivity->SetNumberOfValues(vtkIdType(3 * count));
        offsets = g.triangleOffsets->GetPointer(0);
        offsets[0] = 0;
        connectivity = g.triangleConnectivity->GetPointer(0);
    } else {
        // Appends behind the cells already there. After a single quad firstOffset is 4 and
        // firstCell is 2, so the first new triangle fills connectivity[4] to [6] and sets
        // offsets[2] to 7.
        g.connectivity.resize(firstOffset + 3 * count);
        g.offsets.resize(firstCell + count);
        connectivity = g.connectivity.data();
        offsets = g.offsets.data();
    }
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, count, 1 << 14), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t c = r.begin(); c != r.end(); ++c) {
                const char* face = body + c * kStride + 1;
                for (std::size_t k = 0; k < 3; ++k) {
                    const double id = BodyCursor::littleValue(face + 4 * k, p.type);
                    // A bad index is just noted here and the throw follows after the loop; the
                    // arrays are then discarded with the geometry in parsePly().
                    if (!(id >= 0.0 && id < double(vertices)))
                        inRange = false;
                    connectivity[firstOffset + 3 * c + k] = vtkIdType(id);
                }
                offsets[firstCell + c] = vtkIdType(firstOffset + 3 * (c + 1));
            }
        });
    if (!inRange)
        throw FormatError {}; // index out of range
    cursor = probe;
    return true;
}

/// Moves faces read straight into the cell arrays back into the lists, so
/// that later faces can follow them.
void takeOverTriangles(PlyGeometry& g)
{
    // Without such arrays there is nothing to move. Otherwise the lists still hold just their
    // leading 0, so assign() loses no faces, and the copied offsets bring their own 0.
    if (!g.triangleOffsets)
        return;
    const vtkIdType* offsets = g.triangleOffsets->GetPointer(0);
    const vtkIdType* connectivity = g.triangleConnectivity->GetPointer(0);
    g.offsets.assign(offsets, offsets + g.triangleOffsets->GetNumberOfValues());
    g.connectivity.assign(connectivity, connectivity + g.triangleConnectivity->GetNumberOfValues());
    g.triangleOffsets = nullptr;
    g.triangleConnectivity = nullptr;
}

void readCells(BodyCursor& cursor, const Element& e, bool isStrips, PlyGeometry& g)
{
    checkRoom(cursor, e);
    // Has to come before readTriangleList(), which judges by the size of the lists whether these
    // are the first faces. With triangles still in the cell arrays it would start afresh and
    // replace them.
    takeOverTriangles(g);
    if (!isStrips && readTriangleList(cursor, e, g))
        return;
    std::vector<vtkIdType> ids;
    for (std::int64_t c = 0; c < e.count; ++c) {
        bool taken = false;
        for (const Property& p : e.props) {
            if (!p.isList) {
                cursor.readValue(p.type);
                continue;
            }
            const std::int64_t n = cursor.readCount(p.countType);
            // Refuses a list length that the rest of the file cannot hold before the items are
            // read.
            if (cursor.minBytes(n, p.type) > cursor.remaining())
                throw FormatError{};
            // The first matching list of a cell wins; later ones are read and ignored. The name
            // vertex_index is accepted for faces but not for strips.
            const bool isIndexList
                = !taken && (p.name == "vertex_indices" || (!isStrips && p.name == "vertex_index"));
            ids.clear();
            for (std::int64_t k = 0; k < n; ++k) {
                const double value = cursor.readValue(p.type);
                if (!isIndexList)
                    continue;
                // -1 ends one strip and starts the next within the same list: 0 1 2 3 -1 4 5 6
                // gives two triangles and then one. The test must precede the range check, which
                // would refuse -1.
                if (isStrips && value == -1.0) {
                    addStripTriangles(g, ids);
                    ids.clear();
                    continue;
                }
                if (!(value >= 0.0 && value < double(g.vertexCount) && value == std::floor(value)))
                    throw FormatError{}; // index out of range
                ids.push_back(vtkIdType(value));
            }
            if (!isIndexList)
                continue;
            taken = true;
            if (isStrips) {
                // Adds what follows the last -1, or the whole list if there was none. The counter
                // goes up once per list, not per triangle made.
                addStripTriangles(g, ids);
                ++g.adjustments.triangulatedFaces;
            } else if (ids.size() >= 3) {
                // Faces with more than three corners stay polygons; they are not split into
                // triangles.
                g.connectivity.insert(g.connectivity.end(), ids.begin(), ids.end());
                g.offsets.push_back(vtkIdType(g.connectivity.size()));
            } else {
                ++g.adjustments.skippedFaces;
            }
        }
    }
}

/// Walks over an element the reader does not use, checking that it is complete.
void skipElement(BodyCursor& cursor, const Element& e)
{
    // The body does not say where an element starts, so the next one is found by walking through
    // this one. A scalar is treated as a list of length 1.
    checkRoom(cursor, e);
    for (std::int64_t c = 0; c < e.count; ++c) {
        for (const Property& p : e.props) {
            const std::int64_t n = p.isList ? cursor.readCount(p.countType) : 1;
            if (cursor.minBytes(n, p.type) > cursor.remaining())
                throw FormatError{};
            for (std::int64_t k = 0; k < n; ++k)
                cursor.readValue(p.type);
        }
    }
}

// doublePoints matters for points from the general walk; a pointArray already has its type.
vtkSmartPointer<vtkPolyData> buildPolyData(PlyGeometry& g, bool doublePoints)
{
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    if (g.pointArray) {
        g.pointArray->SetName("Points");
        points->SetData(g.pointArray);
    } else {
        points->SetDataType(doublePoints ? VTK_DOUBLE : VTK_FLOAT);
        points->SetNumberOfPoints(vtkIdType(g.vertexCount));
    }
    // The target type is deduced from the pointer, so one parallel copy serves float and double.
    // xyz holds three values per vertex, which is the room SetNumberOfPoints() made.
    const auto copyInto = [&](auto* out) {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, g.xyz.size(), 1 << 16),
            [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t i = r.begin(); i != r.end(); ++i)
                    out[i] = static_cast<std::remove_pointer_t<decltype(out)>>(g.xyz[i]);
            });
    };
    if (!g.pointArray && doublePoints)
        copyInto(vtkDoubleArray::SafeDownCast(points->GetData())->GetPointer(0));
    else if (!g.pointArray)
        copyInto(vtkFloatArray::SafeDownCast(points->GetData())->GetPointer(0));
    polyData->SetPoints(points);

    // The two sources do not hold faces at the same time, since takeOverTriangles() empties these
    // arrays before the lists receive more.
    if (g.triangleOffsets) {
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        polys->SetData(g.triangleOffsets, g.triangleConnectivity);
        polyData->SetPolys(polys);
    } else if (g.offsets.size() > 1) {
        auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
        offsets->SetNumberOfValues(vtkIdType(g.offsets.size()));
        std::copy(g.offsets.begin(), g.offsets.end(), offsets->GetPointer(0));
        auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
        connectivity->SetNumberOfValues(vtkIdType(g.connectivity.size()));
        std::copy(g.connectivity.begin(), g.connectivity.end(), connectivity->GetPointer(0));
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        polys->SetData(offsets, connectivity);
        polyData->SetPolys(polys);
    }
    if (!g.normals.empty()) {
        auto normals = vtkSmartPointer<vtkFloatArray>::New();
        normals->SetName("Normals");
        normals->SetNumberOfComponents(3);
        normals->SetNumberOfTuples(vtkIdType(g.vertexCount));
        std::copy(g.normals.begin(), g.normals.end(), normals->GetPointer(0));
        polyData->GetPointData()->SetNormals(normals);
    }
    if (g.colourComponents > 0) {
        auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
        colours->SetName(g.colourComponents == 4 ? "RGBA" : "RGB");
        colours->SetNumberOfComponents(g.colourComponents);
        colours->SetNumberOfTuples(vtkIdType(g.vertexCount));
        std::copy(g.colours.begin(), g.colours.end(), colours->GetPointer(0));
        polyData->GetPointData()->SetScalars(colours);
    }
    return polyData;
}

MeshReadResult parsePly(std::string_view data)
{
    const Header header = parseHeader(data);
    BodyCursor cursor(data.substr(header.bodyOffset), header.encoding);
    PlyGeometry geometry;
    bool doublePoints = false;
    bool sawVertices = false;
    // Elements lie in the body in header order, so a branch has to consume its element entirely or
    // the next one would be read from the wrong byte.
    for (const Element& e : header.elements) {
        // The first vertex element supplies the points; a later one goes to skipElement() like an
        // unknown element.
        if (e.name == "vertex" && !sawVertices) {
            doublePoints = vertexLayoutOf(e).doublePoints;
            readVertices(cursor, e, geometry);
            sawVertices = true;
        } else if ((e.name == "face" || e.name == "tristrips") && sawVertices) {
            readCells(cursor, e, e.name == "tristrips", geometry);
        } else if (e.name == "face" || e.name == "tristrips") {
            // Indices can be checked only once vertexCount is known. An empty element takes no
            // bytes, so it may stand in front.
            if (e.count > 0)
                throw FormatError{}; // cells before the vertices they refer to
        } else {
            skipElement(cursor, e);
        }
    }
    // Also reached when the header declares no vertex element at all.
    if (geometry.vertexCount == 0)
        return {nullptr, "sys_mesh_load_failed_empty"};
    return {buildPolyData(geometry, doublePoints), {}, geometry.adjustments};
}

} // namespace

MeshReadResult readPlyMesh(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {nullptr, "sys_mesh_load_failed_unreadable"};
    // A file without bytes counts as damaged; the key for an empty mesh is for a readable file
    // that has no vertices.
    if (file.size() == 0)
        return {nullptr, kDamaged};
    // Mapping spares a copy of the file, and readAll() steps in when it fails. file and copy are
    // declared outside the try block because data points into one of them while parsePly() runs,
    // and the mapping ends with file.
    const uchar* mapped = file.map(0, file.size());
    QByteArray copy;
    std::string_view data;
    if (mapped) {
        data = std::string_view(reinterpret_cast<const char*>(mapped), std::size_t(file.size()));
    } else {
        copy = file.readAll();
        data = std::string_view(copy.constData(), std::size_t(copy.size()));
    }
    try {
        return parsePly(data);
    } catch (const FormatError&) {
        return {nullptr, kDamaged};
    } catch (const std::bad_alloc&) {
        // Counts that pass checkRoom() can still need more memory than there is; this is reported
        // like damage.
        return {nullptr, kDamaged};
    }
}

} // namespace meshio

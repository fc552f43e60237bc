/*
 * Parses Wavefront OBJ text into a polydata in a single forward pass. readObjMesh opens the bytes
 * and calls ObjParser::run(), which dispatches on a line's first token and appends to flat vectors
 * of points, colours, texture pairs and cells; result() then turns those vectors into VTK arrays.
 * Indices are resolved while their line is read, against the counts gathered so far, so vertex
 * data must come before the elements that use it. Errors travel as ParseError values up to
 * readObjMesh, which maps them to failure keys, and result() relies on a run() that returned None.
 */
#include "scene/ObjMeshReader.h"

#include "scene/MeshFileBytes.h"

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace meshio {

namespace {

// Also the answer when memory runs out while parsing or building, see the catch in readObjMesh().
constexpr const char* kDamaged = "sys_mesh_load_failed_damaged";

// A carriage return counts as blank, so CRLF files parse like LF files. The line feed is left out
// because nextToken() must stop at it.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

enum class ParseError { None, Damaged, NonFinite };

/// A cell array under construction: flat connectivity plus offsets.
struct CellBuilder {
    std::vector<vtkIdType> connectivity;
    // Starts with one 0, so cell i spans offsets[i] to offsets[i + 1]: after a triangle and a quad
    // the list is {0, 3, 7}, one entry more than there are cells.
    std::vector<vtkIdType> offsets{0};

    void add(const std::vector<vtkIdType>& ids)
    {
        connectivity.insert(connectivity.end(), ids.begin(), ids.end());
        offsets.push_back(vtkIdType(connectivity.size()));
    }
    vtkIdType count() const { return vtkIdType(offsets.size()) - 1; }

    vtkSmartPointer<vtkCellArray> build() const
    {
        auto offsetArray = vtkSmartPointer<vtkIdTypeArray>::New();
        offsetArray->SetNumberOfValues(vtkIdType(offsets.size()));
        std::copy(offsets.begin(), offsets.end(), offsetArray->GetPointer(0));
        auto connectivityArray = vtkSmartPointer<vtkIdTypeArray>::New();
        connectivityArray->SetNumberOfValues(vtkIdType(connectivity.size()));
        std::copy(connectivity.begin(), connectivity.end(), connectivityArray->GetPointer(0));
        auto cells = vtkSmartPointer<vtkCellArray>::New();
        cells->SetData(offsetArray, connectivityArray);
        return cells;
    }
};

/// The parser: one pass over the bytes, line by line.
class ObjParser {
public:
    explicit ObjParser(std::string_view data) : m_data(data) {}

    // Blank lines and unknown keywords pass without an error. Normals are counted but not stored,
    // because corner() needs their number to check normal indices.
    ParseError run()
    {
        while (m_pos < m_data.size()) {
            const std::string_view keyword = nextToken();
            ParseError error = ParseError::None;
            if (keyword == "v")
                error = vertexLine();
            else if (keyword == "vt")
                error = textureLine();
            else if (keyword == "vn")
                ++m_normalCount;
            else if (keyword == "f" || keyword == "l" || keyword == "p")
                error = elementLine(keyword[0]);
            if (error != ParseError::None)
                return error;
            // Drops whatever a handler left unread on the line, such as surplus numbers or a
            // comment.
            skipToNextLine();
        }
        return ParseError::None;
    }

    MeshReadResult result();

private:
    // ---- tokens ------------------------------------------------------------
    /// The next token of the current line (empty at its end or at a comment).
    std::string_view nextToken()
    {
        while (m_pos < m_data.size() && isBlank(m_data[m_pos]))
            ++m_pos;
        // The position stays on the line feed or '#', so further calls keep returning an empty
        // token until skipToNextLine() moves on.
        if (m_pos >= m_data.size() || m_data[m_pos] == '\n' || m_data[m_pos] == '#')
            return {};
        const std::size_t start = m_pos;
        while (m_pos < m_data.size() && !isBlank(m_data[m_pos]) && m_data[m_pos] != '\n')
            ++m_pos;
        return m_data.substr(start, m_pos - start);
    }

    void skipToNextLine()
    {
        while (m_pos < m_data.size() && m_data[m_pos] != '\n')
            ++m_pos;
        // Steps over the line feed. On a last line without one, m_pos ends one past the size,
        // which the bounds checks in run() and nextToken() allow for.
        ++m_pos;
    }

    // Succeeds only when the whole token is a number, so "1.5x" is refused. A leading '+' is
    // stripped because std::from_chars does not accept one. The spellings "nan" and "inf" do
    // parse; vertexLine() rejects them for coordinates.
    static bool parseNumber(std::string_view token, double& value)
    {
        const char* first = token.data();
        const char* last = token.data() + token.size();
        if (first != last && *first == '+' && last - first > 1)
            ++first;
        const auto [end, ec] = std::from_chars(first, last, value);
        // from_chars leaves the value unset when the number is out of range, so strtod supplies
        // it: 1e400 becomes infinity, and vertexLine() then reports a coordinate as NonFinite
        // rather than Damaged.
        if (ec == std::errc::result_out_of_range && end == last) {
            // Overflow reads as infinity, underflow as (nearly) zero.
            value = std::strtod(std::string(first, last).c_str(), nullptr);
            return true;
        }
        return ec == std::errc() && end == last;
    }

    // ---- vertex data -------------------------------------------------------
    ParseError vertexLine()
    {
        // Reads up to six numbers and stops at the first token that is not one. With three, four
        // or five numbers the line gives a plain point and the surplus is ignored; six are taken
        // as position plus colour.
        double values[6];
        int count = 0;
        for (std::string_view token = nextToken(); !token.empty() && count < 6; token = nextToken()) {
            if (!parseNumber(token, values[count]))
                break;
            ++count;
        }
        if (count < 3)
            return ParseError::Damaged;
        for (int k = 0; k < 3; ++k) {
            if (!std::isfinite(values[k]))
                return ParseError::NonFinite;
            m_points.push_back(float(values[k]));
        }
        if (count == 6) {
            for (int k = 3; k < 6; ++k)
                m_colours.push_back(values[k]);
            ++m_colouredVertices;
        }
        // One entry per vertex, so the size of this vector is also the vertex count that corner()
        // and result() use.
        m_pointTexture.push_back(-1);
        return ParseError::None;
    }

    // Missing or unreadable components stay 0 and the pair is still stored; leaving it out would
    // shift the ids of later vt lines.
    ParseError textureLine()
    {
        double uv[2] = {0.0, 0.0};
        int count = 0;
        for (std::string_view token = nextToken(); !token.empty() && count < 2; token = nextToken()) {
            if (!parseNumber(token, uv[count]))
                break;
            ++count;
        }
        m_textures.push_back(float(uv[0]));
        m_textures.push_back(float(uv[1]));
        return ParseError::None;
    }

    // ---- elements ----------------------------------------------------------
    /// Resolves one 1-based or relative index against `defined` elements;
    /// -1 when it refers to none.
    static std::int64_t resolve(std::string_view part, std::int64_t defined)
    {
        std::int64_t index = 0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), index);
        if (ec != std::errc() || end != part.data() + part.size() || index == 0)
            return -1;
        // With 8 elements defined, 8 and -1 both give 7 and -8 gives 0, while 9 and -9 fall
        // outside and give -1. Relative indices count back from the elements read so far, not from
        // the end of the file.
        const std::int64_t resolved = index > 0 ? index - 1 : defined + index;
        return resolved >= 0 && resolved < defined ? resolved : -1;
    }

    /// One corner "v", "v/vt", "v//vn" or "v/vt/vn": point id and texture id
    /// (-1 when absent). False when an index is missing, not a number or out
    /// of range.
    bool corner(std::string_view token, vtkIdType& point, std::int64_t& texture) const
    {
        // Texture ids count pairs, hence the halved size. Normal indices are checked against
        // m_normalCount and then discarded.
        const std::int64_t defined[3] = {std::int64_t(m_pointTexture.size()), std::int64_t(m_textures.size() / 2),
                                         m_normalCount};
        texture = -1;
        std::size_t start = 0;
        for (int slot = 0; slot < 3; ++slot) {
            const std::size_t slash = token.find('/', start);
            const std::string_view part
                = token.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
            // An empty first slot is an error, but later ones may be empty: "5//2" has a point and
            // a normal and leaves the texture at -1.
            if (part.empty()) {
                if (slot == 0)
                    return false;
            } else {
                const std::int64_t id = resolve(part, defined[slot]);
                if (id < 0)
                    return false;
                if (slot == 0)
                    point = vtkIdType(id);
                else if (slot == 1)
                    texture = id;
            }
            if (slash == std::string_view::npos)
                return true;
            start = slash + 1;
        }
        return false; // a fourth slot
    }

    // Collects the corners of one element in m_corners, then adds them to the cell list for its
    // kind. Lines with fewer than two corners and points without one are dropped uncounted;
    // m_skippedFaces counts faces alone.
    ParseError elementLine(char kind)
    {
        m_corners.clear();
        for (;;) {
            const std::string_view token = nextToken();
            if (token.empty())
                break;
            // m_corners is not cleared in between, so the corners of both lines end up in the same
            // cell.
            if (token == "\\") { // the element continues on the next line
                skipToNextLine();
                continue;
            }
            vtkIdType point = -1;
            std::int64_t texture = -1;
            if (!corner(token, point, texture))
                return ParseError::Damaged;
            m_corners.push_back(point);
            if (kind == 'f')
                noteTexture(point, texture);
        }
        if (kind == 'p') {
            if (!m_corners.empty())
                m_verts.add(m_corners);
        } else if (kind == 'l') {
            if (m_corners.size() >= 2)
                m_lines.add(m_corners);
        } else if (distinctCorners() < 3) {
            ++m_skippedFaces;
        } else {
            m_polys.add(m_corners);
        }
        return ParseError::None;
    }

    /// Distinct corners of m_corners, counted only up to 3.
    int distinctCorners() const
    {
        if (m_corners.empty())
            return 0;
        // Point ids are never negative, so -1 can mark that no second corner was found. Corners 4
        // 4 7 4 give 2 and the face is skipped; 4 7 4 9 give 3 and it is kept, repeated corner
        // included.
        vtkIdType first = m_corners[0], second = -1;
        for (vtkIdType id : m_corners) {
            if (id == first || id == second)
                continue;
            if (second < 0)
                second = id;
            else
                return 3;
        }
        return second < 0 ? 1 : 2;
    }

    // Binds a point to the first texture id met and flags a conflict when a later face corner
    // disagrees. Values are compared, not just ids, so two vt lines with equal numbers can serve
    // the same point. corner() has already checked the id, which keeps the lookups in range.
    void noteTexture(vtkIdType point, std::int64_t texture)
    {
        if (texture < 0) {
            m_textureMissing = true;
            return;
        }
        std::int64_t& own = m_pointTexture[std::size_t(point)];
        if (own < 0) {
            own = texture;
        } else if (own != texture && (m_textures[std::size_t(2 * own)] != m_textures[std::size_t(2 * texture)]
                                      || m_textures[std::size_t(2 * own + 1)] != m_textures[std::size_t(2 * texture + 1)])) {
            m_textureConflict = true;
        }
        m_textureSeen = true;
    }

    void attachColours(vtkPolyData* mesh) const;
    void attachTextures(vtkPolyData* mesh, MeshLoadAdjustments& adjustments) const;

    std::string_view m_data;
    std::size_t m_pos = 0;

    std::vector<float> m_points;
    std::vector<double> m_colours;
    // Colours are packed without gaps, so they line up with the points only when this equals the
    // vertex count; attachColours() compares the two.
    std::int64_t m_colouredVertices = 0;
    std::vector<float> m_textures;
    std::int64_t m_normalCount = 0;
    std::vector<std::int64_t> m_pointTexture; ///< per point: its texture id, -1 none yet
    bool m_textureSeen = false;
    bool m_textureMissing = false;
    bool m_textureConflict = false;

    std::vector<vtkIdType> m_corners;
    CellBuilder m_polys, m_lines, m_verts;
    std::int64_t m_skippedFaces = 0;
};

void ObjParser::attachColours(vtkPolyData* mesh) const
{
    const auto vertices = std::int64_t(m_pointTexture.size());
    if (m_colouredVertices != vertices || vertices == 0)
        return;
    // Colours in 0..1 are the common form; any value above 1 means 0..255.
    const double scale = *std::max_element(m_colours.begin(), m_colours.end()) > 1.0 ? 1.0 : 255.0;
    auto rgb = vtkSmartPointer<vtkUnsignedCharArray>::New();
    rgb->SetName("RGB");
    rgb->SetNumberOfComponents(3);
    rgb->SetNumberOfTuples(vertices);
    unsigned char* out = rgb->GetPointer(0);
    for (std::size_t i = 0; i < m_colours.size(); ++i) {
        // Non-finite components become 0. With a scale of 255, 0.5 gives 127.5 and rounds to 128;
        // if the largest value in the file is 200, the scale is 1 and 200 is stored as it is.
        const double v = std::isfinite(m_colours[i]) ? m_colours[i] * scale : 0.0;
        out[i] = static_cast<unsigned char>(std::lround(std::clamp(v, 0.0, 255.0)));
    }
    mesh->GetPointData()->SetScalars(rgb);
}

// One missing or conflicting face corner drops the coordinates of the whole mesh, as a point has
// room for a single pair. Without a textured corner nothing was lost, so no adjustment is
// reported.
void ObjParser::attachTextures(vtkPolyData* mesh, MeshLoadAdjustments& adjustments) const
{
    if (!m_textureSeen)
        return;
    if (m_textureMissing || m_textureConflict) {
        adjustments.droppedTextureCoordinates = true;
        return;
    }
    auto tcoords = vtkSmartPointer<vtkFloatArray>::New();
    tcoords->SetName("TCoords");
    tcoords->SetNumberOfComponents(2);
    tcoords->SetNumberOfTuples(vtkIdType(m_pointTexture.size()));
    for (std::size_t p = 0; p < m_pointTexture.size(); ++p) {
        // A point on no face has no texture id and gets (0, 0), because the array needs a tuple
        // for each point.
        const std::int64_t t = m_pointTexture[p];
        tcoords->SetTypedComponent(vtkIdType(p), 0, t < 0 ? 0.f : m_textures[std::size_t(2 * t)]);
        tcoords->SetTypedComponent(vtkIdType(p), 1, t < 0 ? 0.f : m_textures[std::size_t(2 * t + 1)]);
    }
    mesh->GetPointData()->SetTCoords(tcoords);
}

MeshReadResult ObjParser::result()
{
    MeshReadResult read;
    if (m_pointTexture.empty()) {
        read.failureKey = "sys_mesh_load_failed_empty";
        return read;
    }
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToFloat();
    points->SetNumberOfPoints(vtkIdType(m_pointTexture.size()));
    // After a successful run() m_points holds exactly three floats per entry of m_pointTexture, so
    // this copy fills the array sized above.
    std::copy(m_points.begin(), m_points.end(), static_cast<float*>(points->GetVoidPointer(0)));
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    if (m_verts.count() > 0)
        mesh->SetVerts(m_verts.build());
    if (m_lines.count() > 0)
        mesh->SetLines(m_lines.build());
    if (m_polys.count() > 0)
        mesh->SetPolys(m_polys.build());
    attachColours(mesh);
    attachTextures(mesh, read.adjustments);
    read.adjustments.skippedFaces = m_skippedFaces;
    read.polyData = mesh;
    return read;
}

} // namespace

MeshReadResult readObjMesh(const std::string& path)
{
    // The parser keeps just a view of these bytes, so they have to outlive it.
    FileBytes bytes(path);
    if (!bytes.ok())
        return {nullptr, "sys_mesh_load_failed_unreadable", {}};
    try {
        ObjParser parser(bytes.data());
        switch (parser.run()) {
        case ParseError::Damaged:
            return {nullptr, kDamaged, {}};
        case ParseError::NonFinite:
            return {nullptr, "sys_mesh_load_failed_nonfinite", {}};
        case ParseError::None:
            break;
        }
        return parser.result();
    } catch (const std::bad_alloc&) {
        return {nullptr, kDamaged, {}};
    }
}

} // namespace meshio

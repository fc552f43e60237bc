#include "scene/MeshFileWriters.h"

#include <vtkCallbackCommand.h>
#include <vtkCellArray.h>
#include <vtkCommand.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkNumberToString.h>
#include <vtkPLYWriter.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTriangle.h>
#include <vtkXMLPolyDataWriter.h>

#include <QFile>
#include <QList>
#include <QtEndian>

#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <sstream>
#include <utility>
#include <vector>

namespace meshio {
namespace {

// vtkSTLWriter's header text; the rest of the 80 bytes stays zero.
constexpr char kStlHeader[] = "Visualization Toolkit generated SLA File";
constexpr int kStlHeaderBytes = 80;
constexpr int kStlTriangleBytes = 50; // normal, three corners (12 floats) and a 2-byte attribute

void putFloats(char*& out, const double (&values)[3])
{
    for (const double value : values) {
        qToLittleEndian(static_cast<float>(value), out);
        out += sizeof(float);
    }
}

MeshBytes noBytes(const char* why)
{
    return {QByteArray(), why};
}

// ---- PLY length ------------------------------------------------------------

struct PlyProperty {
    int countBytes = 0; ///< size of a list's count; 0 for a scalar
    int itemBytes = 0;
};
struct PlyElement {
    qint64 count = 0;
    std::vector<PlyProperty> properties;
};

int plyTypeSize(const QByteArray& type)
{
    static const std::pair<const char*, int> sizes[] = {{"char", 1}, {"uchar", 1}, {"int8", 1}, {"uint8", 1},
        {"short", 2}, {"ushort", 2}, {"int16", 2}, {"uint16", 2}, {"int", 4}, {"uint", 4}, {"int32", 4},
        {"uint32", 4}, {"float", 4}, {"float32", 4}, {"double", 8}, {"float64", 8}};
    for (const auto& [name, size] : sizes)
        if (type == name)
            return size;
    return 0;
}

/// Walks the binary records the header announces; the file's length when
/// complete, a length beyond the file when it ends early.
qint64 binaryPlyEnd(const QByteArray& file, qint64 at, const std::vector<PlyElement>& elements)
{
    const qint64 size = file.size();
    for (const PlyElement& element : elements) {
        for (qint64 i = 0; i < element.count; ++i) {
            for (const PlyProperty& property : element.properties) {
                if (property.countBytes == 0) {
                    at += property.itemBytes;
                    continue;
                }
                if (at + property.countBytes > size)
                    return size + 1;
                qint64 items = 0; // a list's count: unsigned, little-endian as vtkPLYWriter writes it
                for (int b = property.countBytes - 1; b >= 0; --b)
                    items = (items << 8) | static_cast<unsigned char>(file[at + b]);
                at += property.countBytes + items * property.itemBytes;
            }
            if (at > size)
                return size + 1;
        }
    }
    return at;
}

/// One line per announced record, each ended by a line feed.
qint64 asciiPlyEnd(const QByteArray& file, qint64 at, const std::vector<PlyElement>& elements)
{
    for (const PlyElement& element : elements) {
        for (qint64 i = 0; i < element.count; ++i) {
            const qsizetype end = file.indexOf('\n', at);
            if (end < 0)
                return file.size() + 1;
            at = end + 1;
        }
    }
    return at;
}

void countWriteError(vtkObject*, unsigned long, void* clientData, void*)
{
    ++*static_cast<int*>(clientData);
}

/// Success needs all three: Write() returned 1, no error code, and no error
/// reported on the way (some writers report a failure only as a message).
template <typename Writer> bool runWriter(Writer* writer)
{
    int errors = 0;
    auto observer = vtkSmartPointer<vtkCallbackCommand>::New();
    observer->SetCallback(countWriteError);
    observer->SetClientData(&errors);
    const unsigned long tag = writer->AddObserver(vtkCommand::ErrorEvent, observer);
    const int written = writer->Write();
    writer->RemoveObserver(tag);
    return written == 1 && writer->GetErrorCode() == 0 && errors == 0;
}

void writeFaces(std::ostream& out, vtkCellArray* faces, bool withNormals, bool withTCoords)
{
    const auto corner = [&](vtkIdType id) {
        out << ' ' << id + 1;
        if (withTCoords) {
            out << '/' << id + 1;
            if (withNormals)
                out << '/' << id + 1;
        } else if (withNormals) {
            out << "//" << id + 1;
        }
    };
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    for (faces->InitTraversal(); faces->GetNextCell(count, ids);) {
        out << 'f';
        for (vtkIdType i = 0; i < count; ++i)
            corner(ids[i]);
        out << '\n';
    }
}

/// One line per point, as vtkOBJWriter writes positions, normals and texture coordinates.
void writeTuples(std::ostream& out, const char* tag, vtkDataArray* values, vtkIdType count, int components)
{
    vtkNumberToString text;
    double tuple[3] = {0.0, 0.0, 0.0};
    for (vtkIdType i = 0; i < count; ++i) {
        values->GetTuple(i, tuple);
        out << tag;
        for (int c = 0; c < components; ++c)
            out << ' ' << text(tuple[c]);
        out << '\n';
    }
}

} // namespace

MeshBytes vtpBytes(vtkPolyData* polyData)
{
    if (!polyData)
        return noBytes("no geometry to write");
    auto writer = vtkSmartPointer<vtkXMLPolyDataWriter>::New();
    writer->SetInputData(polyData);
    writer->WriteToOutputStringOn();
    if (!runWriter(writer.Get()))
        return noBytes("the mesh writer failed");
    const std::string text = writer->GetOutputString();
    return {QByteArray(text.data(), static_cast<qsizetype>(text.size())), {}};
}

bool writePlyFile(vtkPLYWriter* writer, const QString& path, qint64& announcedLength)
{
    if (!writer)
        return false;
    writer->SetFileName(QFile::encodeName(path).constData());
    if (!runWriter(writer))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    announcedLength = announcedPlyLength(file.readAll());
    return announcedLength >= 0;
}

qint64 announcedPlyLength(const QByteArray& file)
{
    const qsizetype headerEnd = file.indexOf("end_header\n");
    if (!file.startsWith("ply\n") || headerEnd < 0)
        return -1;
    const qsizetype bodyStart = headerEnd + qsizetype(sizeof("end_header\n") - 1);
    std::vector<PlyElement> elements;
    bool binary = false;
    for (const QByteArray& line : file.left(headerEnd).split('\n')) {
        const QList<QByteArray> word = line.simplified().split(' ');
        if (word.value(0) == "format")
            binary = word.value(1) == "binary_little_endian" || word.value(1) == "binary_big_endian";
        else if (word.value(0) == "element" && word.size() == 3)
            elements.push_back({word[2].toLongLong(), {}});
        else if (word.value(0) == "property" && !elements.empty()) {
            const bool list = word.value(1) == "list";
            const int count = list ? plyTypeSize(word.value(2)) : 0;
            const int item = plyTypeSize(word.value(list ? 3 : 1));
            if (item <= 0 || (list && count <= 0))
                return -1;
            elements.back().properties.push_back({count, item});
        }
    }
    return binary ? binaryPlyEnd(file, bodyStart, elements) : asciiPlyEnd(file, bodyStart, elements);
}

MeshBytes binaryStlBytes(vtkPolyData* triangles)
{
    if (!triangles || !triangles->GetPoints() || !triangles->GetPolys())
        return noBytes("no geometry to write");
    vtkCellArray* polys = triangles->GetPolys();
    const vtkIdType count = polys->GetNumberOfCells();
    if (count > vtkIdType(UINT32_MAX))
        return noBytes("too many triangles for an STL file");
    try {
        QByteArray bytes(kStlHeaderBytes + 4 + count * kStlTriangleBytes, '\0');
        std::memcpy(bytes.data(), kStlHeader, sizeof(kStlHeader) - 1);
        char* out = bytes.data() + kStlHeaderBytes;
        qToLittleEndian(static_cast<std::uint32_t>(count), out);
        out += 4;
        vtkPoints* points = triangles->GetPoints();
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        for (polys->InitTraversal(); polys->GetNextCell(n, ids);) {
            if (n != 3)
                return noBytes("STL holds triangles only");
            double normal[3];
            vtkTriangle::ComputeNormal(points, 3, ids, normal);
            putFloats(out, normal);
            for (int k = 0; k < 3; ++k) {
                double corner[3];
                points->GetPoint(ids[k], corner);
                putFloats(out, corner);
            }
            out += 2; // the attribute word stays zero
        }
        return {bytes, {}};
    } catch (const std::exception& error) {
        return {QByteArray(), error.what()};
    }
}

MeshBytes objBytes(vtkPolyData* polyData)
{
    if (!polyData || !polyData->GetPoints())
        return noBytes("no geometry to write");
    try {
        vtkDataArray* normals = polyData->GetPointData()->GetNormals();
        vtkDataArray* tcoords = polyData->GetPointData()->GetTCoords();
        std::ostringstream out;
        out << "# Generated by Visualization Toolkit\n";
        const vtkIdType points = polyData->GetNumberOfPoints();
        writeTuples(out, "v", polyData->GetPoints()->GetData(), points, 3);
        if (normals)
            writeTuples(out, "vn", normals, points, 3);
        if (tcoords) {
            out << "# tcoords array 0\n";
            writeTuples(out, "vt", tcoords, points, 2);
        }
        if (vtkCellArray* polys = polyData->GetPolys())
            writeFaces(out, polys, normals != nullptr, tcoords != nullptr);
        if (vtkCellArray* lines = polyData->GetLines()) {
            vtkIdType count = 0;
            const vtkIdType* ids = nullptr;
            for (lines->InitTraversal(); lines->GetNextCell(count, ids);) {
                out << 'l';
                for (vtkIdType i = 0; i < count; ++i)
                    out << ' ' << ids[i] + 1;
                out << '\n';
            }
        }
        const std::string text = std::move(out).str();
        return {QByteArray(text.data(), static_cast<qsizetype>(text.size())), {}};
    } catch (const std::exception& error) {
        return {QByteArray(), error.what()};
    }
}

} // namespace meshio

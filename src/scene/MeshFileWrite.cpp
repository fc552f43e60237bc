// Builds each mesh file in memory (PLY: checked against its header's length)
// and writes it beside its target, renamed over it only when every byte arrived.
#include "scene/MeshFileWrite.h"

#include "core/io/AtomicFileWrite.h"
#include "scene/ExportSettings.h"
#include "scene/MeshFileWriters.h"

#include <vtkPLYWriter.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTriangleFilter.h>
#include <vtkUnsignedCharArray.h>

#include <QString>

namespace {

/// Logs a failed write and hands its reason to `reason` (optional).
bool reportWrite(const ortivex::io::WriteResult& result, QString* reason)
{
    if (!result)
        qWarning("Mesh file not written: %s", qUtf8Printable(result.error));
    if (reason)
        *reason = result.reason;
    return result.ok;
}

/// Hands the complete file to the atomic-write helper, which checks every
/// write: a short write fails and keeps the old file. `reason` (optional)
/// receives why a write failed.
bool writeAtomically(const meshio::MeshBytes& file, const std::string& filePath, QString* reason)
{
    const QString path = QString::fromStdString(filePath);
    const ortivex::io::WriteResult result = file.ok()
        ? ortivex::io::writeFileAtomically(path, file.bytes)
        : ortivex::io::WriteResult {false, path + QStringLiteral(": ") + QString::fromStdString(file.failure),
            QString::fromStdString(file.failure)};
    return reportWrite(result, reason);
}

vtkUnsignedCharArray* asColourArray(vtkAbstractArray* array)
{
    auto* colours = vtkUnsignedCharArray::SafeDownCast(array);
    if (!colours)
        return nullptr;
    const int components = colours->GetNumberOfComponents();
    return components == 3 || components == 4 ? colours : nullptr;
}

/// The vertex colour array the PLY writer uses: the active scalars, else the
/// first point array, that holds 3 or 4 unsigned-char components.
vtkUnsignedCharArray* plyColourArray(vtkPolyData* polyData)
{
    if (!polyData || !polyData->GetPointData())
        return nullptr;
    vtkPointData* pd = polyData->GetPointData();
    if (auto* scalars = asColourArray(pd->GetScalars()))
        return scalars;
    for (int i = 0; i < pd->GetNumberOfArrays(); ++i) {
        if (auto* colours = asColourArray(pd->GetAbstractArray(i)))
            return colours;
    }
    return nullptr;
}

bool writePly(const std::string& filePath, vtkPolyData* polyData, bool ascii, QString* reason)
{
    auto writer = vtkSmartPointer<vtkPLYWriter>::New();
    writer->SetInputData(polyData);
    writer->SetFileType(ascii ? VTK_ASCII : VTK_BINARY);
    if (vtkUnsignedCharArray* colours = plyColourArray(polyData)) {
        const bool alpha = colours->GetNumberOfComponents() == 4;
        if (!colours->GetName() || colours->GetName()[0] == '\0')
            colours->SetName(alpha ? "RGBA" : "RGB");
        writer->SetColorModeToDefault();
        writer->SetArrayName(colours->GetName());
        writer->SetEnableAlpha(alpha);
    }
    // The PLY writer appends ".ply" to any other file name: the temporary
    // file keeps that suffix.
    const ortivex::io::WriteResult result = ortivex::io::writeFileAtomicallyVia(
        QString::fromStdString(filePath),
        [&writer](const QString& temporary, qint64& produced) {
            return meshio::writePlyFile(writer.Get(), temporary, produced);
        },
        QStringLiteral(".ply"));
    return reportWrite(result, reason);
}

} // namespace

namespace meshio {

vtkSmartPointer<vtkPolyData> trianglesOnly(vtkPolyData* polyData)
{
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputData(polyData);
    triangles->PassVertsOff();
    triangles->PassLinesOff();
    triangles->Update();
    return triangles->GetOutput();
}

MeshWriteOptions MeshWriteOptions::fromSettings()
{
    return {.plyAscii = exportFormatSetting() == QLatin1String("ply-ascii")};
}

bool writeMeshFile(const std::string& path, vtkPolyData* polyData, MeshFileFormat format,
    const MeshWriteOptions& options, QString* reason)
{
    if (!polyData)
        return false;
    switch (format) {
    case MeshFileFormat::Vtp:
        return writeAtomically(vtpBytes(polyData), path, reason);
    case MeshFileFormat::Stl:
        return writeAtomically(binaryStlBytes(trianglesOnly(polyData)), path, reason);
    case MeshFileFormat::Obj:
        return writeAtomically(objBytes(trianglesOnly(polyData)), path, reason);
    default:
        return writePly(path, polyData, options.plyAscii, reason);
    }
}

} // namespace meshio

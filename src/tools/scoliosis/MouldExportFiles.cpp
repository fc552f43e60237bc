#include "tools/scoliosis/MouldExportFiles.h"

#include "core/io/AtomicFileWrite.h"
#include "scene/BinaryStlReader.h"
#include "scene/Lang.h"
#include "scene/MeshFileWrite.h"
#include "scene/MeshFileWriters.h"
#include "tools/scoliosis/geometry/CastingMould.h"

#include <vtkPolyData.h>

namespace scoliosis {

namespace {

constexpr int kExtensionCharacters = 4;

// Start of the character before `end`: a low surrogate and its high one are one.
qsizetype previousCharacter(const QString& text, qsizetype end)
{
    qsizetype start = end - 1;
    if (start > 0 && text.at(start).isLowSurrogate() && text.at(start - 1).isHighSurrogate())
        --start;
    return start;
}

} // namespace

QString mouldExportBaseName(const QString& path)
{
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    qsizetype end = path.size();
    for (int dropped = 0; dropped < kExtensionCharacters && end > nameStart; ++dropped)
        end = previousCharacter(path, end);
    // Four characters or fewer in the name: nothing in it reads as an extension.
    if (end <= nameStart)
        return path;
    return path.left(end);
}

MouldExportPaths mouldExportPaths(const QString& path, const QString& language)
{
    const QString base = mouldExportBaseName(path);
    return {
        .mould = path,
        .trimLines = base + Lang::tr(language, "scg_file_trim_csv_suffix"),
        .plan = base + Lang::tr(language, "scg_file_plan_txt_suffix"),
    };
}

mesh::ProductMeshCheckParams mouldProductCheckParams()
{
    return {.expectedParts = 1};
}

MouldFilesWritten writeMouldFiles(const MouldResult& mould, const MouldExportPaths& paths)
{
    MouldFilesWritten written;
    if (!mould.mould)
        return written;
    const meshio::MeshBytes stl = meshio::binaryStlBytes(meshio::trianglesOnly(mould.mould));
    if (!stl.ok())
        return written;
    // Judged as a slicer or a CAM program reads the file: the mesh of exactly these bytes.
    written.check = mesh::checkProductMesh(
        meshio::readBinaryStlBytes(reinterpret_cast<const unsigned char*>(stl.bytes.constData()),
            static_cast<std::size_t>(stl.bytes.size())),
        mouldProductCheckParams());
    if (!written.check.passed)
        return written;
    const ortivex::io::WriteResult stlWrite = ortivex::io::writeFileAtomically(paths.mould, stl.bytes);
    if (!stlWrite) {
        written.reason = stlWrite.reason;
        return written;
    }
    written.mould = true;
    written.trimLines = writeTrimLinesCsv(mould, paths.trimLines.toStdString());
    return written;
}

} // namespace scoliosis

#include "scene/MeshFileFormat.h"

#include "scene/MeshFileTestHelpers.h"

#include <gtest/gtest.h>

using namespace meshfiletest;

namespace {

TEST(MeshFileFormatTest, SuffixNamesTheFormatCaseInsensitively)
{
    const struct {
        const char* path;
        MeshFileFormat expected;
    } cases[] = {
        {"/scans/head.ply", MeshFileFormat::Ply},   {"/scans/head.STL", MeshFileFormat::Stl},
        {"C:\\scans\\foot.Obj", MeshFileFormat::Obj}, {"leg.vtp", MeshFileFormat::Vtp},
        {"/scans.ply/head", MeshFileFormat::Unknown}, {"/scans/head.dat", MeshFileFormat::Unknown},
        {"/scans/head", MeshFileFormat::Unknown},   {"/scans/head.ply.bak", MeshFileFormat::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(meshFormatFromExtension(c.path), c.expected) << c.path;
}

TEST(MeshFileFormatTest, ContentIsRecognisedFromTheFirstBytes)
{
    const QString dir = scratchDir();
    const QByteArray stlBinary = binaryStl(triangleRow(3));
    QByteArray stlBinaryWrongCount = binaryStl(triangleRow(3), 5);
    const struct {
        const char* name;
        QByteArray bytes;
        MeshFileFormat expected;
    } cases[] = {
        {"ply", "  \nply\nformat ascii 1.0\n", MeshFileFormat::Ply},
        {"xml", "<?xml version=\"1.0\"?>\n<VTKFile type=\"PolyData\">", MeshFileFormat::Vtp},
        {"vtkfile", "<VTKFile type=\"PolyData\">", MeshFileFormat::Vtp},
        {"stlbin", stlBinary, MeshFileFormat::Stl},
        {"stlbadcount", stlBinaryWrongCount, MeshFileFormat::Unknown},
        {"stlascii", "solid x\n facet normal 0 0 1\n", MeshFileFormat::Stl},
        {"solidonly", "solid x\nendsolid x\n", MeshFileFormat::Unknown},
        {"obj", "# exported\n\tv 1 2 3\n", MeshFileFormat::Obj},
        {"objface", "mtllib a.mtl\n", MeshFileFormat::Obj},
        {"text", "hello world\n", MeshFileFormat::Unknown},
        {"empty", "", MeshFileFormat::Unknown},
    };
    for (const auto& c : cases) {
        const std::string path = writeFile(dir + QLatin1Char('/') + QLatin1String(c.name), c.bytes);
        EXPECT_EQ(meshFormatFromContent(path), c.expected) << c.name;
    }
    EXPECT_EQ(meshFormatFromContent((dir + QStringLiteral("/missing")).toStdString()), MeshFileFormat::Unknown);
}

} // namespace

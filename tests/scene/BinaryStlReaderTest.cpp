// The binary STL parser against vtkSTLReader on the same files: the same
// points in the same order and the same triangles; files it leaves to VTK.

#include "scene/BinaryStlReader.h"

#include "MeshFileTestHelpers.h"
#include "scene/MeshFileChecks.h"
#include "scene/MeshFileReaders.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>

#include <QFile>

#include <limits>

namespace {

using namespace meshfiletest;

vtkSmartPointer<vtkPolyData> readWithVtk(const std::string& path)
{
    auto reader = vtkSmartPointer<vtkSTLReader>::New();
    reader->SetFileName(path.c_str());
    reader->Update();
    return reader->GetOutput();
}

/// The triangles of a mesh as float corners, one STL facet each.
std::vector<std::array<float, 9>> facetsOf(vtkPolyData* mesh)
{
    std::vector<std::array<float, 9>> facets;
    auto it = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(n, ids);
        std::array<float, 9> f;
        for (int c = 0; c < 3; ++c) {
            double p[3];
            mesh->GetPoint(ids[c], p);
            for (int k = 0; k < 3; ++k)
                f[3 * c + k] = static_cast<float>(p[k]);
        }
        facets.push_back(f);
    }
    return facets;
}

void expectSameMesh(vtkPolyData* got, vtkPolyData* expected)
{
    ASSERT_EQ(got->GetNumberOfPoints(), expected->GetNumberOfPoints());
    ASSERT_EQ(got->GetNumberOfPolys(), expected->GetNumberOfPolys());
    for (vtkIdType i = 0; i < got->GetNumberOfPoints(); ++i) {
        double a[3], b[3];
        got->GetPoint(i, a);
        expected->GetPoint(i, b);
        ASSERT_EQ(a[0], b[0]) << i;
        ASSERT_EQ(a[1], b[1]) << i;
        ASSERT_EQ(a[2], b[2]) << i;
    }
    auto a = vtk::TakeSmartPointer(got->GetPolys()->NewIterator());
    auto b = vtk::TakeSmartPointer(expected->GetPolys()->NewIterator());
    for (a->GoToFirstCell(), b->GoToFirstCell(); !a->IsDoneWithTraversal(); a->GoToNextCell(), b->GoToNextCell()) {
        vtkIdType na = 0, nb = 0;
        const vtkIdType *ia = nullptr, *ib = nullptr;
        a->GetCurrentCell(na, ia);
        b->GetCurrentCell(nb, ib);
        ASSERT_EQ(na, 3);
        ASSERT_EQ(nb, 3);
        ASSERT_TRUE(std::equal(ia, ia + 3, ib)) << a->GetCurrentCellId();
    }
}

// A scan-sized mesh written facet by facet (every point repeated in its
// neighbours' facets), plus a facet that collapses when merged and corners at
// -0 and +0: points merge, number and order exactly as vtkSTLReader's. Large
// enough that its corners are merged in several shards.
TEST(BinaryStlReaderTest, SamePointsAndTrianglesAsVtkSTLReader)
{
    auto facets = facetsOf(testsupport::MeshFactory::ellipsoidHead({.targetTriangles = 60000, .noiseMm = 0.5}));
    facets.push_back({1.f, 2.f, 3.f, 1.f, 2.f, 3.f, 4.f, 5.f, 6.f}); // collapses: dropped
    facets.push_back({-0.f, 0.f, 0.f, 0.f, -0.f, 0.f, 9.f, 9.f, 9.f}); // -0 and +0 are one point: dropped
    facets.push_back({-0.f, 0.f, 0.f, 7.f, 0.f, 0.f, 0.f, 7.f, -0.f});
    const std::string path = writeFile(scratchDir() + "/head.stl", binaryStl(facets));

    const auto fast = meshio::readBinaryStl(path);
    ASSERT_NE(fast, nullptr);
    expectSameMesh(fast, readWithVtk(path));
    EXPECT_EQ(fast->GetNumberOfPolys(), static_cast<vtkIdType>(facets.size()) - 2);

    // The same bytes held in memory give the same mesh.
    const QByteArray bytes = binaryStl(facets);
    const auto inMemory = meshio::readBinaryStlBytes(
        reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<std::size_t>(bytes.size()));
    ASSERT_NE(inMemory, nullptr);
    expectSameMesh(inMemory, fast);

    const auto loaded = meshio::readMeshFile(path, MeshFileFormat::Stl);
    ASSERT_NE(loaded.polyData, nullptr);
    EXPECT_EQ(loaded.polyData->GetNumberOfPoints(), fast->GetNumberOfPoints());
}

// A file of loose facets, no corner shared (a triangle soup): every corner is
// a point of its own, far more than a scan's merge tables start with.
TEST(BinaryStlReaderTest, LooseFacetsGiveAPointForEveryCorner)
{
    std::vector<std::array<float, 9>> facets;
    for (int i = 0; i < 30000; ++i) {
        const float x = float(i % 200), y = float(i / 200);
        facets.push_back({x, y, 0.f, x + 0.5f, y, 0.25f, x, y + 0.5f, 0.5f});
    }
    const std::string path = writeFile(scratchDir() + "/loose.stl", binaryStl(facets));
    const auto fast = meshio::readBinaryStl(path);
    ASSERT_NE(fast, nullptr);
    EXPECT_EQ(fast->GetNumberOfPoints(), vtkIdType(3 * facets.size()));
    expectSameMesh(fast, readWithVtk(path));
}

// A file cut short after it was looked at (a scan still being copied in) is
// not read as a mesh of whatever the missing records would hold.
TEST(BinaryStlReaderTest, AFileCutShortWhileOpenIsNotRead)
{
    const std::string path = writeFile(scratchDir() + "/shrinking.stl", binaryStl(triangleRow(5000)));
    const meshio::StlFile file(path);
    ASSERT_TRUE(file.complete());
    ASSERT_TRUE(QFile::resize(QString::fromStdString(path), 84 + 50 * 3000));
    EXPECT_EQ(meshio::readBinaryStl(file), nullptr);
}

// Files that are not plainly binary STL are left to vtkSTLReader: text,
// trailing bytes after the last record, and non-finite coordinates.
TEST(BinaryStlReaderTest, LeavesUnusualFilesToVtk)
{
    const QString dir = scratchDir();
    const std::string text = writeFile(dir + "/text.stl",
        "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\n"
        "endfacet\nendsolid t\n");
    EXPECT_EQ(meshio::readBinaryStl(text), nullptr);

    QByteArray trailing = binaryStl(triangleRow(20));
    trailing.append(7, '\1');
    EXPECT_EQ(meshio::readBinaryStl(writeFile(dir + "/trailing.stl", trailing)), nullptr);

    auto row = triangleRow(20);
    row[3][4] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(meshio::readBinaryStl(writeFile(dir + "/nan.stl", binaryStl(row))), nullptr);
    // In memory, trailing bytes are still refused, and a NaN is kept for the caller's checks.
    const auto fromBytes = [](const QByteArray& b) {
        return meshio::readBinaryStlBytes(
            reinterpret_cast<const unsigned char*>(b.constData()), static_cast<std::size_t>(b.size()));
    };
    EXPECT_EQ(fromBytes(trailing), nullptr);
    const auto withNan = fromBytes(binaryStl(row));
    ASSERT_NE(withNan, nullptr);
    EXPECT_EQ(withNan->GetNumberOfPolys(), static_cast<vtkIdType>(row.size()));

    const auto empty = meshio::readBinaryStl(writeFile(dir + "/empty.stl", binaryStl({})));
    if (empty) // an 84-byte file of spaces may be taken for text; either way nothing is read
        EXPECT_EQ(empty->GetNumberOfPoints(), 0);
    EXPECT_EQ(meshio::readBinaryStl(dir.toStdString() + "/missing.stl"), nullptr);
}

// Opening an STL as the program does (read, then the load-time checks and
// repair) gives what VTK's reader followed by the same checks and repair
// gives, point for point and triangle for triangle, for binary and text files
// with repeated corners, collapsing facets, a sliver and a repeated facet;
// a coordinate that is not a number is refused either way.
TEST(BinaryStlReaderTest, OpensAsTheLibraryReaderThenRepair)
{
    const QString dir = scratchDir();
    auto head = facetsOf(testsupport::MeshFactory::ellipsoidHead({.targetTriangles = 5000, .noiseMm = 0.5}));
    auto degenerate = triangleRow(12);
    degenerate.push_back(degenerate[4]); // the same facet twice
    degenerate.push_back({0.f, 0.f, 0.f, 2.f, 0.f, 0.f, 1.f, 0.f, 0.f}); // a sliver: three corners on a line
    degenerate.push_back({5.f, 5.f, 5.f, 5.f, 5.f, 5.f, 6.f, 5.f, 5.f}); // collapses when merged
    auto withNan = triangleRow(8);
    withNan[2][7] = std::numeric_limits<float>::quiet_NaN();
    const std::string text = "solid t\n"
                             "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
                             "facet normal 0 0 1\nouter loop\nvertex 1 0 0\nvertex 1 1 0\nvertex 0 1 0\nendloop\nendfacet\n"
                             "facet normal 0 0 1\nouter loop\nvertex 1 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
                             "endsolid t\n";
    const struct {
        const char* name;
        QByteArray bytes;
        std::string failure;
    } cases[] = {
        {"head.stl", binaryStl(head), {}},
        {"degenerate.stl", binaryStl(degenerate), {}},
        {"text.stl", QByteArray::fromStdString(text), {}},
        {"nan.stl", binaryStl(withNan), "sys_mesh_load_failed_nonfinite"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeFile(dir + "/open_" + c.name, c.bytes);
        meshio::MeshReadResult opened = meshio::readMeshFile(path, MeshFileFormat::Stl);
        ASSERT_NE(opened.polyData, nullptr);
        EXPECT_EQ(meshio::prepareLoadedMesh(opened.polyData, opened.adjustments), c.failure);

        auto reference = vtkSmartPointer<vtkPolyData>::New();
        reference->DeepCopy(readWithVtk(path));
        meshio::MeshLoadAdjustments ignored;
        ASSERT_EQ(meshio::prepareLoadedMesh(reference, ignored), c.failure);
        if (c.failure.empty())
            expectSameMesh(opened.polyData, reference);
    }
}

} // namespace

#include "scene/Anchor.h"
#include "scene/AnchorHandler.h"
#include "scene/Mesh.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <vtkSTLWriter.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <array>

namespace {

std::array<double, 6> boundsOf(const Anchor& anchor)
{
    std::array<double, 6> b{};
    anchor.mesh->polyData->GetBounds(b.data());
    return b;
}

void expectBox(const Anchor& anchor, double sx, double sy, double sz)
{
    ASSERT_TRUE(anchor.mesh);
    const auto b = boundsOf(anchor);
    EXPECT_NEAR(b[0], -sx / 2, 1e-6);
    EXPECT_NEAR(b[1], sx / 2, 1e-6);
    EXPECT_NEAR(b[2], -sy / 2, 1e-6);
    EXPECT_NEAR(b[3], sy / 2, 1e-6);
    EXPECT_NEAR(b[4], -sz / 2, 1e-6);
    EXPECT_NEAR(b[5], sz / 2, 1e-6);
}

/// Creates "<application dir>/adapters" for the duration of a test and removes
/// it (with whatever the test put there) afterwards.
class AdapterFolder {
public:
    AdapterFolder() : dir_(QCoreApplication::applicationDirPath() + QStringLiteral("/adapters"))
    {
        existed_ = QFileInfo::exists(dir_);
        if (!existed_)
            QDir().mkpath(dir_);
    }
    ~AdapterFolder()
    {
        if (!existed_)
            QDir(dir_).removeRecursively();
    }
    bool usable() const { return !existed_; }
    QString stlPath() const { return dir_ + QStringLiteral("/adapter.stl"); }

    /// An adapter model of extents 10 x 20 x 5 placed away from the origin.
    void writeModel() const
    {
        auto t = vtkSmartPointer<vtkTransform>::New();
        t->Translate(100.0, -40.0, 7.0);
        t->Scale(0.1, 0.2, 0.05); // the 100 mm cube becomes 10 x 20 x 5
        auto move = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
        move->SetInputData(testsupport::MeshFactory::cube(100.0, 2));
        move->SetTransform(t);
        auto writer = vtkSmartPointer<vtkSTLWriter>::New();
        writer->SetInputConnection(move->GetOutputPort());
        writer->SetFileName(stlPath().toStdString().c_str());
        writer->SetFileTypeToBinary();
        writer->Write();
    }

private:
    QString dir_;
    bool existed_ = false;
};

// One test for every case that depends on the adapter file, so no other test
// of this binary ever sees the fixture file.
TEST(AnchorTest, AdapterModelIsCentredAndScaledWithABoxFallback)
{
    AdapterFolder folder;
    if (!folder.usable())
        GTEST_SKIP() << "an adapters folder already exists beside the test binary";

    // No model: a box of the wanted size; sizes below 0.1 become 0.1.
    EXPECT_EQ(Anchor(1, 1, 1).resolveAdapterStlPath(), "");
    expectBox(Anchor(40, 30, 20), 40, 30, 20);
    expectBox(Anchor(0, 30, 20), 0.1, 30, 20);

    // A directory of that name counts as missing.
    QDir().mkpath(folder.stlPath());
    EXPECT_EQ(Anchor(1, 1, 1).resolveAdapterStlPath(), "");
    expectBox(Anchor(40, 30, 20), 40, 30, 20);
    QDir(folder.stlPath()).removeRecursively();

    folder.writeModel();
    const Anchor stretched(40, 40, 10);
    EXPECT_EQ(stretched.resolveAdapterStlPath(), QFileInfo(folder.stlPath()).absoluteFilePath().toStdString());
    expectBox(stretched, 40, 40, 10);
    EXPECT_GT(stretched.mesh->polyData->GetNumberOfCells(), 12) << "the model, not the six-face box";

    // A non-positive size keeps the model's own size, centred.
    expectBox(Anchor(0, 30, 20), 10, 20, 5);
}

TEST(AnchorTest, HandlerStartsEmpty)
{
    AnchorHandler handler;
    handler.subscribeToMeshEvents();
    EXPECT_TRUE(handler.anchors.empty());
}

} // namespace

/*
 * Checks that a Mesh always ends up with poly data, a mapper and an actor that are connected,
 * whatever it was built or copied from. The tests go from construction through copying and
 * replacing geometry to storing meshes in a MeshHandler. Independence is proved in two ways: by
 * comparing object addresses, and by editing one side and reading the other. Two helpers carry the
 * repeated checks, one for the connections and one for the geometry. No window or renderer is
 * needed.
 */
#include "scene/Attachment.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkProperty.h>
#include <vtkTransform.h>

#include <array>

namespace {

using testsupport::MeshFactory;

// Overrides just enough to be instantiated. It exists so that a source mesh can have a non-empty
// attachment list, which a copy must not take over.
class TestAttachment : public Attachment {
public:
    TestAttachment() : Attachment("test") {}
    void update() override {}
    vtkProp* getProp() const override { return nullptr; }
};

// Describes a mesh in its fresh state, so it does not fit one with attachments or with
// volumeApplied set. A failed ASSERT leaves only this helper, and the calling test goes on.
void expectWired(const Mesh& mesh)
{
    ASSERT_TRUE(mesh.polyData);
    ASSERT_TRUE(mesh.mapper);
    ASSERT_TRUE(mesh.actor);
    EXPECT_EQ(mesh.mapper->GetInput(), mesh.polyData.Get());
    EXPECT_EQ(mesh.actor->GetMapper(), mesh.mapper.Get());
    EXPECT_TRUE(mesh.attachments.empty());
    EXPECT_FALSE(mesh.volumeApplied);
}

// Coordinates are compared exactly, which suits deep copies because no arithmetic is involved.
// Cells are compared by number only, not by the points they use. Both arguments must be non-null.
bool samePoints(vtkPolyData* a, vtkPolyData* b)
{
    if (a->GetNumberOfPoints() != b->GetNumberOfPoints() || a->GetNumberOfCells() != b->GetNumberOfCells())
        return false;
    for (vtkIdType i = 0; i < a->GetNumberOfPoints(); ++i) {
        std::array<double, 3> p{}, q{};
        a->GetPoint(i, p.data());
        b->GetPoint(i, q.data());
        if (p != q)
            return false;
    }
    return true;
}

TEST(MeshTest, ConstructorSubstitutesEveryNullArgumentAndWiresThePipeline)
{
    auto pd = MeshFactory::cube();
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    auto actor = vtkSmartPointer<vtkActor>::New();
    struct Case {
        vtkSmartPointer<vtkPolyData> pd;
        vtkSmartPointer<vtkPolyDataMapper> mapper;
        vtkSmartPointer<vtkActor> actor;
    };
    // The same mapper serves the last two cases. In the third it is connected to a new empty poly
    // data, so the fourth also shows that the constructor points a used mapper at the data it is
    // given.
    const Case cases[] = {{nullptr, nullptr, nullptr}, {pd, nullptr, nullptr}, {nullptr, mapper, nullptr},
                          {pd, mapper, actor}};
    for (const Case& c : cases) {
        Mesh mesh(c.pd, c.mapper, c.actor);
        expectWired(mesh);
        // Given objects are used as they are; missing ones are new.
        if (c.pd) {
            EXPECT_EQ(mesh.polyData, c.pd);
        } else {
            // Missing poly data is replaced by an empty object, not left null, so callers can ask
            // for its size.
            EXPECT_EQ(mesh.polyData->GetNumberOfPoints(), 0);
        }
        if (c.mapper) {
            EXPECT_EQ(mesh.mapper, c.mapper);
        }
        if (c.actor) {
            EXPECT_EQ(mesh.actor, c.actor);
        }
    }
}

TEST(MeshTest, CopySharesNoVtkObjectAndKeepsLookAndPose)
{
    Mesh source(MeshFactory::coloredMesh(2000), nullptr, nullptr);
    // These settings and the ones below differ from VTK's defaults, so a copy that merely started
    // fresh would fail the comparisons.
    source.mapper->SetScalarVisibility(0);
    source.mapper->SetScalarModeToUsePointFieldData();
    source.mapper->SetColorModeToDirectScalars();
    source.actor->GetProperty()->SetColor(0.1, 0.2, 0.3);
    source.actor->GetProperty()->SetOpacity(0.4);
    source.actor->SetPosition(1, 2, 3);
    source.actor->SetOrientation(10, 20, 30);
    source.actor->SetScale(2, 2, 2);
    // The user transform and the attachment are the two things set here that the copy is expected
    // to leave behind.
    auto userTransform = vtkSmartPointer<vtkTransform>::New();
    userTransform->Translate(5, 0, 0);
    source.actor->SetUserTransform(userTransform);
    source.attachments.push_back(std::make_shared<TestAttachment>());
    source.volumeApplied = true;

    const Mesh copy(source);

    // New objects all the way down, including the point and scalar arrays.
    EXPECT_NE(copy.polyData, source.polyData);
    EXPECT_NE(copy.mapper, source.mapper);
    EXPECT_NE(copy.actor, source.actor);
    EXPECT_NE(copy.actor->GetProperty(), source.actor->GetProperty());
    // A shallow copy would have its own vtkPolyData but share the arrays inside, so the arrays
    // themselves are compared.
    EXPECT_NE(copy.polyData->GetPoints()->GetData(), source.polyData->GetPoints()->GetData());
    ASSERT_TRUE(copy.polyData->GetPointData()->GetArray("RGB"));
    EXPECT_NE(copy.polyData->GetPointData()->GetArray("RGB"), source.polyData->GetPointData()->GetArray("RGB"));
    EXPECT_EQ(copy.mapper->GetInput(), copy.polyData.Get());
    EXPECT_EQ(copy.actor->GetMapper(), copy.mapper.Get());
    EXPECT_TRUE(samePoints(copy.polyData, source.polyData));

    EXPECT_EQ(copy.mapper->GetScalarVisibility(), 0);
    EXPECT_EQ(copy.mapper->GetScalarMode(), VTK_SCALAR_MODE_USE_POINT_FIELD_DATA);
    EXPECT_EQ(copy.mapper->GetColorMode(), VTK_COLOR_MODE_DIRECT_SCALARS);
    EXPECT_DOUBLE_EQ(copy.actor->GetProperty()->GetOpacity(), 0.4);
    EXPECT_DOUBLE_EQ(copy.actor->GetProperty()->GetColor()[2], 0.3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(copy.actor->GetPosition()[i], source.actor->GetPosition()[i]);
        // Angles get a tolerance because passing through a rotation matrix can leave round-off,
        // while position and scale must match exactly.
        EXPECT_NEAR(copy.actor->GetOrientation()[i], source.actor->GetOrientation()[i], 1e-9);
        EXPECT_DOUBLE_EQ(copy.actor->GetScale()[i], 2.0);
    }
    // Position, orientation and scale carry over but the user transform does not, so the source is
    // shifted by 5 along x relative to its copy.
    EXPECT_EQ(copy.actor->GetUserTransform(), nullptr);
    EXPECT_TRUE(copy.attachments.empty());
    EXPECT_TRUE(copy.volumeApplied);

    // Editing the copy leaves the source alone.
    copy.actor->GetProperty()->SetColor(1, 1, 1);
    // The copy is const, but that protects only its pointers, not the VTK objects behind them, so
    // these edits compile.
    copy.polyData->GetPoints()->SetPoint(0, 999, 999, 999);
    EXPECT_DOUBLE_EQ(source.actor->GetProperty()->GetColor()[0], 0.1);
    EXPECT_NE(source.polyData->GetPoint(0)[0], 999.0);
    EXPECT_EQ(source.attachments.size(), 1u);
}

TEST(MeshTest, CopyOfAStrippedMeshIsCompleteWithDefaults)
{
    Mesh source(MeshFactory::cube(), nullptr, nullptr);
    // Supplies the default mapper settings for comparison, so the test holds no fixed values of
    // its own for them.
    const Mesh reference;
    // The constructor fills in null arguments, so a mesh without these parts can only be made by
    // clearing the members afterwards.
    source.mapper = nullptr;
    source.actor = nullptr;
    const Mesh copy(source);
    expectWired(copy);
    EXPECT_EQ(copy.mapper->GetScalarVisibility(), reference.mapper->GetScalarVisibility());
    EXPECT_EQ(copy.mapper->GetScalarMode(), reference.mapper->GetScalarMode());
    EXPECT_EQ(copy.mapper->GetColorMode(), reference.mapper->GetColorMode());
    EXPECT_EQ(copy.polyData->GetNumberOfCells(), 12);

    // Now the source has none of its three objects left, and the copy must still be complete, with
    // empty geometry.
    source.polyData = nullptr;
    const Mesh empty(source);
    expectWired(empty);
    EXPECT_EQ(empty.polyData->GetNumberOfPoints(), 0);
}

// The actor and mapper must stay the same objects, so a renderer or anyone else holding the actor
// sees the new geometry without being told.
TEST(MeshTest, ReplacePolyDataSwapsInADeepCopyUnderTheSameActor)
{
    Mesh mesh(MeshFactory::cube(), nullptr, nullptr);
    vtkActor* actorBefore = mesh.actor;
    vtkPolyDataMapper* mapperBefore = mesh.mapper;
    // Taken before the swap; a later time stamp on the mapper is how VTK learns that its output is
    // out of date.
    const vtkMTimeType mapperTime = mesh.mapper->GetMTime();

    auto replacement = MeshFactory::ellipsoidHead({.targetTriangles = 500});
    mesh.replacePolyData(replacement);

    EXPECT_EQ(mesh.actor.Get(), actorBefore);
    EXPECT_EQ(mesh.mapper.Get(), mapperBefore);
    EXPECT_NE(mesh.polyData, replacement);
    EXPECT_TRUE(samePoints(mesh.polyData, replacement));
    EXPECT_EQ(mesh.mapper->GetInput(), mesh.polyData.Get());
    EXPECT_GT(mesh.mapper->GetMTime(), mapperTime);

    // Later edits of the argument do not reach the mesh.
    replacement->GetPoints()->SetPoint(0, 999, 999, 999);
    EXPECT_NE(mesh.polyData->GetPoint(0)[0], 999.0);

    // Null leaves the mesh as it is. The address is compared, so even an equal copy in its place
    // would fail.
    vtkPolyData* current = mesh.polyData;
    mesh.replacePolyData(nullptr);
    EXPECT_EQ(mesh.polyData.Get(), current);
}

TEST(MeshTest, DeepCopyPolyDataIsIndependentAndNullSafe)
{
    // Null gives null here, unlike the Mesh constructor, which puts an empty object in its place.
    EXPECT_EQ(deepCopyPolyData(nullptr), nullptr);

    auto source = MeshFactory::cube();
    auto copy = deepCopyPolyData(source);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, source);
    EXPECT_TRUE(samePoints(copy, source));
    copy->GetPoints()->SetPoint(0, 999, 999, 999);
    EXPECT_NE(source->GetPoint(0)[0], 999.0);
}

TEST(MeshHandlerTest, SetMeshStoresACopyAndReplacesTheEntry)
{
    MeshHandler handler;
    const Mesh snapshot(MeshFactory::cube(), nullptr, nullptr);

    // The handler stores a copy, so the snapshot stays unchanged and can be restored repeatedly.
    handler.setMesh("default", snapshot);
    std::shared_ptr<Mesh> first = handler.meshes.at("default");
    ASSERT_TRUE(first);
    EXPECT_NE(first->actor, snapshot.actor);
    EXPECT_NE(first->polyData, snapshot.polyData);

    // Restoring the same snapshot again replaces the entry; the earlier mesh
    // lives on while someone (a command) still holds it.
    std::weak_ptr<Mesh> watch = first;
    handler.setMesh("default", snapshot);
    EXPECT_EQ(handler.meshes.size(), 1u);
    EXPECT_NE(handler.meshes.at("default"), first);
    EXPECT_FALSE(watch.expired());
    // Gives up the last share in the earlier mesh. That it expires at once shows the handler kept
    // no hidden reference after replacing the entry.
    first.reset();
    EXPECT_TRUE(watch.expired());

    EXPECT_TRUE(samePoints(handler.meshes.at("default")->polyData, snapshot.polyData));
    EXPECT_EQ(handler.meshes.count("other"), 0u);
}

} // namespace

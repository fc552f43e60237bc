// Report pictures from a real viewport: four helmet views, four clearance
// views while the rail measurement holds for the shown product, and the
// viewport left as it was.

#include "tools/helmet/HelmetShellPipelineHandler.h"

#include "core/EventBus.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/MeshFactory.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QOpenGLContext>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPoints.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using testsupport::MeshFactory;

/// Pixels whose blue clearly beats red, and the other way round.
std::pair<int, int> blueAndRedPixels(const QImage& image)
{
    int blue = 0;
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each comparison adds 0 or 1. A pixel with blue 200 and red 100 counts; blue 150 with
            // red 100 does not.
            blue += c.blue() > c.red() + 60;
            // Red must also beat green by more than 40, which keeps yellow tones out: red 200,
            // green 180, blue 50 is not counted.
            red += c.red() > c.blue() + 60 && c.red() > c.green() + 40;
        }
    return {blue, red};
}

/// Near-neutral pixels darker than the white background.
int greyPixels(const QImage& image)
{
    int grey = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int lo = std::min({c.red(), c.green(), c.blue()});
            const int hi = std::max({c.red(), c.green(), c.blue()});
            // The three channels must lie within 20 of each other. A mid grey of 128 counts, white
            // at 255 fails the upper limit and near-black fails the lower one.
            grey += hi - lo < 20 && hi > 60 && hi < 235;
        }
    return grey;
}

// The picture names in capture order, so one comparison checks the set, its order and its size.
std::vector<std::string> names(const std::vector<helmet::report::HelmetReportImage>& images)
{
    std::vector<std::string> out;
    for (const auto& image : images)
        out.push_back(image.name);
    return out;
}

// Runs the handler against a real VtkWidget with a head as the product. The command manager is
// null, since taking pictures is not an undoable step.
class HelmetReportViewsGlTest : public testing::Test {
protected:
    void SetUp() override
    {
        widget.resize(400, 320);
        widget.show();
        // Showing the widget only queues the work; the events have to run before the context can
        // be checked.
        QCoreApplication::processEvents();
        if (!widget.context() || !widget.context()->isValid())
            GTEST_SKIP() << "no OpenGL context: the report pictures need a framebuffer";
        HelmetSession::instance().reset();
        handler.subscribeToEvents();
        module.getMeshHandler()->setMesh("default", Mesh(MeshFactory::ellipsoidHead({.targetTriangles = 4000})));
        // Neutral grey keeps the product itself out of the blue and red counts.
        product()->actor->GetProperty()->SetColor(0.5, 0.5, 0.5);
        renderer()->AddActor(product()->actor);
        // An oblique pose with a shifted focal point, so a camera left in one of the straight
        // report views would be noticed.
        camera()->SetPosition(300.0, -200.0, 100.0);
        camera()->SetFocalPoint(5.0, 0.0, 0.0);
        camera()->SetViewUp(0.0, 0.0, 1.0);
        // The camera was moved by hand, so the clipping planes must be fitted again or the head
        // could be cut off.
        renderer()->ResetCameraClippingRange();
    }
    void TearDown() override { HelmetSession::instance().reset(); }

    Mesh* product() { return module.getMeshHandler()->meshes.at("default").get(); }
    vtkRenderer* renderer() { return widget.sceneLayer()->renderer(); }
    vtkCamera* camera() { return renderer()->GetActiveCamera(); }

    /// As a successful rail measurement leaves it: the head with "Clearance"
    /// −1 mm on the left (x < 0), 8 mm on the right, unmeasured at the crown.
    void measure()
    {
        auto head = vtkSmartPointer<vtkPolyData>::New();
        // A deep copy, so that the clearance scalars do not end up on the product.
        head->DeepCopy(product()->polyData);
        auto clearance = vtkSmartPointer<vtkFloatArray>::New();
        clearance->SetName("Clearance");
        clearance->SetNumberOfTuples(head->GetNumberOfPoints());
        for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
            double p[3];
            head->GetPoint(i, p);
            // The height test comes first: a point at z = 70 is unmeasured on either side, while
            // at z = 10 an x of -20 gives -1 and an x of 20 gives 8.
            const float value = p[2] > 60.0 ? std::numeric_limits<float>::quiet_NaN() : (p[0] < 0.0 ? -1.0f : 8.0f);
            clearance->SetValue(i, value);
        }
        head->GetPointData()->SetScalars(clearance);
        handler.railClearanceMesh() = head;
        // The fingerprint ties the map to the product as it is now; a later change of the product
        // makes the two differ.
        handler.railHeadFingerprint() = meshFingerprint(product()->polyData);
    }

    // Returns the holder straight after publishing, so the handler must fill it during the call.
    std::shared_ptr<helmet::report::CapturedViews> request()
    {
        auto views = std::make_shared<helmet::report::CapturedViews>();
        bus.publish(HelmetReportViewsRequestedEvent {views});
        return views;
    }

    // The order of these members matters: the widget and the handler take pointers to the ones
    // above them, and destruction runs in reverse, so the handler goes first.
    EventBus bus;
    VtkWidget widget {nullptr, &bus, false};
    MeshModule module;
    HelmetShellPipelineHandler handler {&bus, &module, &widget, nullptr};
};

TEST_F(HelmetReportViewsGlTest, HelmetAndClearancePicturesLeaveTheViewportAsItWas)
{
    measure();
    product()->actor->SetVisibility(0); // hidden by the user: pictured, then hidden again
    double position[3];
    double up[3];
    camera()->GetPosition(position);
    camera()->GetViewUp(up);
    const double angle = camera()->GetViewAngle();
    // Counted beforehand, so an actor added for the clearance map and not removed shows up at the
    // end.
    const int actors = renderer()->GetActors()->GetNumberOfItems();

    const auto views = request();
    EXPECT_EQ(names(views->shellViews), (std::vector<std::string> {"front", "back", "right", "left"}));
    // The clearance set has a top view in place of the front one. The pixel checks below rely on
    // this order: 0 is top, 2 is right, 3 is left.
    EXPECT_EQ(names(views->clearanceViews), (std::vector<std::string> {"top", "back", "right", "left"}));
    for (const auto& image : views->shellViews)
        EXPECT_FALSE(image.image.isNull());

    // Collisions in the red range on the left, growth room in blue on the right.
    const auto [rightBlue, rightRed] = blueAndRedPixels(views->clearanceViews[2].image);
    const auto [leftBlue, leftRed] = blueAndRedPixels(views->clearanceViews[3].image);
    // The + 1 keeps the limit meaningful when no red is found: more than 10 blue pixels are still
    // required.
    EXPECT_GT(rightBlue, 10 * (rightRed + 1));
    EXPECT_GT(leftRed, 10 * (leftBlue + 1));
    EXPECT_GT(greyPixels(views->clearanceViews[0].image), 500); // the unmeasured crown from above

    double positionAfter[3];
    double upAfter[3];
    camera()->GetPosition(positionAfter);
    camera()->GetViewUp(upAfter);
    for (int k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(positionAfter[k], position[k]);
        EXPECT_DOUBLE_EQ(upAfter[k], up[k]);
    }
    EXPECT_DOUBLE_EQ(camera()->GetViewAngle(), angle);
    EXPECT_EQ(product()->actor->GetVisibility(), 0);
    EXPECT_EQ(renderer()->GetActors()->GetNumberOfItems(), actors); // the map's actor is gone
}

TEST_F(HelmetReportViewsGlTest, AnEditAfterTheMeasurementLeavesHelmetPicturesOnly)
{
    measure();
    vtkPoints* points = product()->polyData->GetPoints();
    double p[3];
    points->GetPoint(0, p);
    // One point moves by 1 mm and the point count stays the same, so the change shows only in the
    // coordinates.
    points->SetPoint(0, p[0], p[1], p[2] + 1.0);
    // SetPoint does not raise the modification time by itself.
    points->Modified();

    const auto views = request();
    // The helmet pictures do not depend on the measurement and are still taken.
    EXPECT_EQ(views->shellViews.size(), 4u);
    EXPECT_TRUE(views->clearanceViews.empty());
}

TEST_F(HelmetReportViewsGlTest, NoProductMeansNoPictures)
{
    measure();
    // The measurement stays in the handler; without a product, that is not enough for clearance
    // pictures either.
    module.getMeshHandler()->meshes.erase("default");
    const auto views = request();
    EXPECT_TRUE(views->shellViews.empty());
    EXPECT_TRUE(views->clearanceViews.empty());
    bus.publish(HelmetReportViewsRequestedEvent {nullptr}); // a request without a holder is ignored
}

} // namespace

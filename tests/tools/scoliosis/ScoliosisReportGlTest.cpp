// The report's rendered views from a real viewport on the synthetic torso:
// which views are taken, that each shows its object, and that the camera,
// the preview colouring and every visibility come back as they were.

#include "ScoliosisHandlerGlFixture.h"
#include "ScoliosisReportCase.h"

#include "tools/scoliosis/ScoliosisReportData.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QOpenGLContext>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkPolyDataMapper.h>
#include <vtkProp.h>
#include <vtkPropCollection.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace scoliosis_report_gl_test {

using scoliosis::ReportView;
using scoliosis::ScoliosisReportDataReadyEvent;
using scoliosis::ScoliosisReportDataRequestedEvent;
using scoliosis_test::ReportCase;

/// Share of pixels that are not the white capture background.
double contentShare(const QImage& image)
{
    if (image.isNull())
        return 0.0;
    long content = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            content += c.red() < 240 || c.green() < 240 || c.blue() < 240;
        }
    return double(content) / (double(image.width()) * image.height());
}

std::vector<std::string> idsOf(const std::vector<ReportView>& views)
{
    std::vector<std::string> ids;
    for (const ReportView& v : views)
        ids.push_back(v.id);
    return ids;
}

/// Pixels of the deviation map's pressure red (the design colour is a blue).
int pressureRedPixels(const QImage& image)
{
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > c.green() + 60 && c.red() > c.blue() + 60;
        }
    return red;
}

class ScoliosisReportGlTest : public scoliosis_test::ScoliosisHandlerGlFixture {
protected:
    void SetUp() override
    {
        ScoliosisHandlerGlFixture::SetUp();
        QCoreApplication::processEvents();
        if (!widget->context() || !widget->context()->isValid())
            GTEST_SKIP() << "no OpenGL context: the captures need a framebuffer";
        events.watch<ScoliosisReportDataReadyEvent>("report");

        const ReportCase& c = ReportCase::shared();
        ASSERT_TRUE(c.rectified.error.empty()) << c.rectified.error;
        c.install(*handler);
        auto scan = vtkSmartPointer<vtkPolyData>::New();
        scan->DeepCopy(c.scan);
        // A scan face seen head-on must not render as near-white as the background.
        loadTorso(scan)->actor->GetProperty()->SetColor(0.6, 0.6, 0.6);
        // The design steps' overlays: the coloured brace preview, the scan's ghost, the feature outlines.
        Access::currentStep(*handler) = "scoliosis_design";
        Access::updateBracePreview(*handler);
        ASSERT_TRUE(Access::bracePreviewActor(*handler));
        ASSERT_TRUE(Access::torsoGhostActor(*handler));
    }

    vtkRenderer* renderer() { return sceneRenderer(); }

    std::vector<ReportView> reportViews()
    {
        bus->publish(ScoliosisReportDataRequestedEvent {});
        const auto reports = events.all<ScoliosisReportDataReadyEvent>();
        EXPECT_FALSE(reports.empty());
        if (reports.empty() || !reports.back().data)
            return {};
        EXPECT_TRUE(reports.back().data->ready);
        return reports.back().data->views;
    }

    std::map<vtkProp*, int> visibilities()
    {
        std::map<vtkProp*, int> out;
        vtkPropCollection* props = renderer()->GetViewProps();
        props->InitTraversal();
        while (vtkProp* p = props->GetNextProp())
            out[p] = p->GetVisibility();
        return out;
    }
};

TEST_F(ScoliosisReportGlTest, SixViewsOfTheBracePreviewAndTheSceneComesBack)
{
    // The user's view and overlays as they were before the request.
    vtkCamera* camera = renderer()->GetActiveCamera();
    camera->SetFocalPoint(20.0, 10.0, 150.0);
    camera->SetPosition(900.0, -400.0, 600.0);
    camera->SetViewUp(0.0, 0.0, 1.0);
    renderer()->ResetCameraClippingRange();
    std::array<double, 3> position {}, focal {}, up {};
    camera->GetPosition(position.data());
    camera->GetFocalPoint(focal.data());
    camera->GetViewUp(up.data());
    Access::previewColourMode(*handler) = 1; // the clearance map
    Access::applyPreviewColouring(*handler);
    Access::torsoGhostActor(*handler)->VisibilityOn();
    if (vtkActor* features = Access::featureActor(*handler))
        features->VisibilityOff();
    workingMesh()->actor->VisibilityOff(); // the preview takes the scan's place
    auto* previewMapper = Access::bracePreviewActor(*handler)->GetMapper();
    const int scalarsBefore = previewMapper->GetScalarVisibility();
    const std::map<vtkProp*, int> before = visibilities();

    const std::vector<ReportView> views = reportViews();
    EXPECT_EQ(idsOf(views),
        (std::vector<std::string> {"front", "back", "right", "left", "pressure_back", "pressure_front"}));
    for (const ReportView& v : views) {
        ASSERT_FALSE(v.image.isNull()) << v.id;
        EXPECT_GT(v.image.width(), 40) << v.id;
        EXPECT_GT(v.image.height(), 40) << v.id;
        EXPECT_GT(contentShare(v.image), 0.2) << v.id; // cropped to the torso: mostly the torso
        EXPECT_FALSE(v.label.empty()) << v.id;
    }
    ASSERT_EQ(views.size(), 6u);
    EXPECT_EQ(views[0].label, scoliosis::ScoliosisHandler::trStd("scs_view_front"));
    EXPECT_EQ(views[5].label, scoliosis::ScoliosisHandler::trStd("scs_view_pressure_front"));
    // The four plain views in the design's solid colour, the two pressure views coloured by the deviation
    // map.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(pressureRedPixels(views[i].image), 0) << views[i].id;
    EXPECT_GT(pressureRedPixels(views[4].image) + pressureRedPixels(views[5].image), 50);
    // The trunk is wider than deep: the front picture is wider than the lateral one.
    EXPECT_GT(double(views[0].image.width()) / views[0].image.height(),
        1.15 * double(views[2].image.width()) / views[2].image.height());

    std::array<double, 3> position2 {}, focal2 {}, up2 {};
    camera->GetPosition(position2.data());
    camera->GetFocalPoint(focal2.data());
    camera->GetViewUp(up2.data());
    for (int k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(position2[k], position[k]);
        EXPECT_DOUBLE_EQ(focal2[k], focal[k]);
        EXPECT_NEAR(up2[k], up[k], 1e-12);
    }
    EXPECT_EQ(Access::previewColourMode(*handler), 1);
    EXPECT_EQ(previewMapper->GetScalarVisibility(), scalarsBefore);
    EXPECT_EQ(visibilities(), before);
}

TEST_F(ScoliosisReportGlTest, ACurrentShellAloneGivesFourViewsAsBuilt)
{
    // The shell is the working mesh, built from the current design, and no
    // rectified torso is usable (its job failed).
    Access::shellMesh(*handler) = workingMesh()->polyData;
    Access::shellDesign(*handler) = Access::design(*handler);
    Access::rectified(*handler).error = scoliosis::kDerotationFailed;
    const std::map<vtkProp*, int> before = visibilities();

    const std::vector<ReportView> views = reportViews();
    EXPECT_EQ(idsOf(views), (std::vector<std::string> {"front", "back", "right", "left"}));
    for (const ReportView& v : views)
        EXPECT_GT(contentShare(v.image), 0.2) << v.id;
    EXPECT_EQ(visibilities(), before);

    // Neither a current shell nor a usable preview: no pictures, the record still ready.
    Access::shellDesign(*handler).shell.wall += 1.0;
    EXPECT_TRUE(reportViews().empty());
}

TEST_F(ScoliosisReportGlTest, AShellThatIsNotCurrentLeavesTheSixPreviewViews)
{
    Access::shellMesh(*handler) = workingMesh()->polyData;
    Access::shellDesign(*handler) = Access::design(*handler);
    Access::shellDesign(*handler).shell.wall += 1.0;
    EXPECT_EQ(reportViews().size(), 6u);
}

} // namespace scoliosis_report_gl_test

// The helmet design workspace end to end, in the program started as main()
// starts it and worked only through its own widgets: an aligned synthetic head
// is opened from the import page and closed, the target (CVAI, CI, growth
// allowance) is set with the keyboard on the cranial step, built and
// confirmed, undone and redone from the step rail; every later step's page is
// reached (crop, lid, volume, inner surface unwrap, validate/export), the
// validate page's rail measurement says what still blocks manufacturing, and
// Export Helmet STL refuses behind the closed gate without writing a file.
//
// The helmet cannot yet be finished through the interface: the crop step's
// "Generate helmet lines" request has no handler, so the head cannot be cut
// below the ears, and volume, lid, unwrap and the rail measurement all need
// that open surface. The exported-shell checks join this test once it can.
//
// Screenshots of every step land beside the test binary ("helmet-e2e-screens");
// the longest pause of the main thread per step is printed at the end.
#include "support/ProgramHarness.h"
#include "support/ScriptedDialogProvider.h"
#include "support/SyntheticHead.h"

#include "app/WorkspaceRuntime.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "ui/components/cranial/CrossSectionPanel.h"
#include "ui/components/tools/CropTool.h"
#include "ui/components/tools/HelmetValidateExportTool.h"
#include "ui/components/tools/HsdFlattenTool.h"
#include "ui/components/tools/HsdLidTool.h"
#include "ui/components/tools/VolumeTool.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspaces/WorkspaceModel.h"
#include "workspaces/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPLYWriter.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <cstdio>
#include <map>
#include <string>
#include <tuple>

namespace helmet_e2e {

using testsupport::ProgramHarness;
using testsupport::SyntheticHead;

/// The longest pause of the main thread's event loop per step, seen by a 5 ms
/// heartbeat. Printed, never asserted (speed goals live in benchmarks).
class HelmetStallWatch : public QObject {
public:
    HelmetStallWatch()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 gap = clock_.restart();
            longest_[step_] = std::max(longest_[step_], gap);
        });
        clock_.start();
        timer_.start();
    }
    void step(const std::string& name)
    {
        step_ = name;
        clock_.restart();
    }
    void report() const
    {
        std::string worst;
        qint64 worstMs = -1;
        for (const auto& [name, ms] : longest_) {
            std::printf("[stall] %-24s longest main-thread pause %lld ms\n", name.c_str(),
                static_cast<long long>(ms));
            if (ms > worstMs) {
                worstMs = ms;
                worst = name;
            }
        }
        std::printf("[stall] longest of the run: %lld ms during \"%s\"\n", static_cast<long long>(worstMs),
            worst.c_str());
        ::testing::Test::RecordProperty("longest_stall_ms", std::to_string(worstMs));
        ::testing::Test::RecordProperty("longest_stall_step", worst);
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    std::string step_ = "start";
    std::map<std::string, qint64> longest_;
};

/// The program, the head and what a user's hands need.
class HelmetFlow {
public:
    HelmetFlow(ProgramHarness& program, const SyntheticHead& head, HelmetStallWatch& stalls)
        : program_(program)
        , head_(head)
        , stalls_(stalls)
    {
        since_.start();
    }

    void step(const std::string& name)
    {
        stalls_.step(name);
        current_ = name;
        std::printf("[step] %s at %.1f s\n", name.c_str(), since_.elapsed() / 1000.0);
    }

    /// Saves the screen as <build>/helmet-e2e-screens/<test>-<n>-<step>.png.
    void screenshot()
    {
        program_.settle(300);
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/helmet-e2e-screens");
        QDir().mkpath(dir);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const QString name = QStringLiteral("%1/%2-%3-%4.png")
                                 .arg(dir, QString::fromUtf8(info->name()))
                                 .arg(++shots_, 2, 10, QLatin1Char('0'))
                                 .arg(QString::fromStdString(current_));
        if (QScreen* screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0).save(name);
    }

    vtkPolyData* meshNamed(const std::string& name) const
    {
        Mesh* mesh
            = program_.runtime().meshModule ? scene::findMesh(program_.runtime().meshModule, name) : nullptr;
        return mesh ? mesh->polyData.Get() : nullptr;
    }
    vtkPolyData* scan() const { return meshNamed("default"); }

    /// The head in its own frame (aligned), millimetres, binary PLY.
    QString writeAlignedHead(const QString& name) const
    {
        const QString path = QDir::temp().filePath(name);
        vtkNew<vtkPLYWriter> writer;
        writer->SetFileName(path.toUtf8().constData());
        writer->SetInputData(head_.mesh());
        writer->SetFileTypeToBinary();
        return writer->Write() == 1 ? path : QString();
    }

    /// Presses the step rail's button `action` ("next", "prev", "undo", "redo") as a user does.
    bool pressRail(const QString& action)
    {
        // The rail lives in whichever visible chrome holds it (the workspace's
        // or the shell's), so look for the button itself.
        QQuickWidget* chrome = nullptr;
        QQuickItem* button = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            for (auto* quick : top->findChildren<QQuickWidget*>())
                if (quick->isVisible() && quick->rootObject() && !button)
                    if (QQuickItem* item
                        = itemNamed(quick->rootObject(), QStringLiteral("stepRail_") + action);
                        item && item->isVisible()) {
                        chrome = quick;
                        button = item;
                    }
        if (!button)
            return false;
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        const bool clicked = program_.clickOn(chrome, centre.toPoint());
        if (!clicked) {
            QWidget* top = chrome->window();
            QWidget* hit = top->childAt(chrome->mapTo(top, centre.toPoint()));
            std::printf("rail: covered by %s %s\n", hit ? hit->metaObject()->className() : "-",
                hit ? qPrintable(hit->objectName()) : "");
        }
        return clicked;
    }

    static QQuickItem* itemNamed(QQuickItem* item, const QString& name)
    {
        if (item->objectName() == name)
            return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = itemNamed(child, name))
                return found;
        return nullptr;
    }

    WorkspaceModel* model() const { return program_.workspace()->workspaceModel(); }
    QString stepKey() const { return model()->currentStepKey(); }

    /// Next on the step rail until the step `key` shows.
    bool goToStep(const QString& key)
    {
        for (int guard = 0; guard < 10 && stepKey() != key; ++guard) {
            const int before = model()->currentStep();
            if (!pressRail(QStringLiteral("next"))) {
                std::printf("the step rail's Next is not there\n");
                return false;
            }
            if (!program_.waitUntil([&] { return model()->currentStep() == before + 1; }, 5000)) {
                std::printf("Next did not leave step %s\n", qPrintable(stepKey()));
                return false;
            }
        }
        program_.settle(300);
        return stepKey() == key;
    }

    /// Clicks a button as a user does, once it is shown and enabled.
    bool click(QAbstractButton* button, int timeoutMs = 10000)
    {
        if (!button
            || !program_.waitUntil([&] { return button->isVisible() && button->isEnabled(); }, timeoutMs))
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }

    /// Waits until `label` shows a text that is none of `passing` (the texts before and during the work).
    bool waitForNewStatus(QLabel* label, const QStringList& passing, int timeoutMs = 60000)
    {
        return program_.waitUntil([&] { return !passing.contains(label->text()); }, timeoutMs);
    }

    /// Moves a slider with the keyboard until it shows `value` (or cannot move further).
    void slideTo(QSlider* slider, int value)
    {
        slider->setFocus(Qt::TabFocusReason);
        QTest::mouseClick(slider, Qt::LeftButton, {}, slider->rect().center()); // gives it the keyboard
        for (int guard = 0; guard < 2000 && slider->value() != value; ++guard) {
            const int before = slider->value();
            QTest::keyClick(slider, slider->value() < value ? Qt::Key_Right : Qt::Key_Left);
            if (slider->value() == before)
                break;
        }
    }

    /// Fill holes, then accept the patch, on the import page.
    bool fillHoles()
    {
        if (!click(program_.find<QPushButton>(QStringLiteral("tutorial.import.fillHolesButton"))))
            return false;
        auto* acceptAll
            = program_.find<QPushButton>(QStringLiteral("tutorial.import.fillHolesAcceptAllButton"));
        if (!acceptAll
            || !program_.waitUntil([&] { return acceptAll->isVisible() && acceptAll->isEnabled(); }, 60000))
            return false;
        program_.settle(300);
        QTest::mouseClick(acceptAll, Qt::LeftButton);
        return program_.waitUntil([&] { return scan() && boundaryEdges(scan()) == 0; }, 60000);
    }

    /// Edges of `mesh` used by one polygon only.
    static vtkIdType boundaryEdges(vtkPolyData* mesh)
    {
        std::map<std::pair<vtkIdType, vtkIdType>, int> uses;
        vtkCellArray* polys = mesh->GetPolys();
        for (vtkIdType c = 0; c < polys->GetNumberOfCells(); ++c) {
            vtkIdType n = 0;
            const vtkIdType* ids = nullptr;
            polys->GetCellAtId(c, n, ids);
            for (vtkIdType k = 0; k < n; ++k) {
                const vtkIdType a = ids[k];
                const vtkIdType b = ids[(k + 1) % n];
                ++uses[{std::min(a, b), std::max(a, b)}];
            }
        }
        vtkIdType count = 0;
        for (const auto& [edge, n] : uses)
            count += n == 1;
        return count;
    }

private:
    ProgramHarness& program_;
    const SyntheticHead& head_;
    HelmetStallWatch& stalls_;
    std::string current_ = "start";
    int shots_ = 0;
    QElapsedTimer since_;
};

} // namespace helmet_e2e

using namespace helmet_e2e;

namespace {
constexpr int kGrowthMm = 4;
}

TEST(CranialWorkflowEndToEndHelmet, AlignedHeadThroughTheTargetToTheManufacturingGate)
{
    ProgramHarness program;
    HelmetStallWatch stalls;
    testsupport::SyntheticHeadParams params = SyntheticHead::plagiocephalic();
    params.targetTriangles = 60000;
    const SyntheticHead head(params);
    HelmetFlow flow(program, head, stalls);

    flow.step("open-workspace");
    ASSERT_TRUE(program.started()) << "the welcome page did not come up";
    WorkspaceTemplate* workspace = program.openWorkspace(QStringLiteral("Head Socket Design"));
    ASSERT_NE(workspace, nullptr);
    workspace->window()->resize(1600, 1000);
    flow.screenshot();

    flow.step("import");
    const QString path = flow.writeAlignedHead(QStringLiteral("aligned-head.ply"));
    ASSERT_FALSE(path.isEmpty());
    ASSERT_TRUE(program.openScanFromImportPage(path)) << "the head did not load";
    flow.screenshot();
    flow.step("fill-holes");
    ASSERT_TRUE(flow.fillHoles()) << "Fill holes did not close the head";
    flow.screenshot();

    flow.step("head-align");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("head_align")));
    // The ear and orbitale landmarks, clicked with the page's landmark
    // buttons (the ears a little in front of themselves: from the front they
    // lie on the outline).
    HeadMarkerHandler* headMarkers = program.runtime().meshModule->getHeadMarkerHandler();
    ASSERT_NE(headMarkers, nullptr);
    const auto onScreen = [&](const std::array<double, 3>& p) {
        VtkWidget* view = program.viewport();
        vtkRenderer* renderer = view->sceneLayer()->renderer();
        renderer->SetWorldPoint(p[0], p[1], p[2], 1.0);
        renderer->WorldToDisplay();
        const double* display = renderer->GetDisplayPoint();
        const double ratio = view->devicePixelRatioF();
        return QPoint(int(display[0] / ratio), view->height() - 1 - int(display[1] / ratio));
    };
    const auto nearEar = [](std::array<double, 3> ear) {
        return std::array<double, 3> {ear[0] * 0.92, ear[1] + 12.0, ear[2]};
    };
    for (const auto& [suffix, type, at] : {std::tuple {"LeftEar", 3, nearEar(head.leftEar())},
             std::tuple {"RightEar", 4, nearEar(head.rightEar())},
             std::tuple {"Orbitale", 5, head.orbitale()}}) {
        ASSERT_TRUE(flow.click(program.find<QAbstractButton>(
            QStringLiteral("tutorial.headAlign.markerRadio.") + QLatin1String(suffix))));
        program.settle(200);
        program.clickOn(program.viewport(), onScreen(at));
        EXPECT_TRUE(program.waitUntil([&] { return headMarkers->firstMarkerOfType(type) != nullptr; }, 5000))
            << suffix << " was not placed";
    }
    flow.screenshot();

    flow.step("cranial-target");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("hsd_cranial")));
    auto* panel = program.find<CrossSectionPanel>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(program.waitUntil([&] { return panel->isPrepReady(); }, 60000))
        << "the cranial step did not prepare";
    flow.screenshot();
    std::printf("measured CVAI %s CI %s\n", qPrintable(panel->cvaiValueLabel()->text()),
        qPrintable(panel->ciValueLabel()->text()));
    flow.slideTo(panel->targetCvaiSlider(), 20); // 2.0 %
    flow.slideTo(panel->targetCiSlider(), 850); // 85 %
    flow.slideTo(panel->growthSlider(), kGrowthMm);
    EXPECT_EQ(panel->growthSlider()->value(), kGrowthMm);
    const vtkIdType scanPoints = flow.scan()->GetNumberOfPoints();
    double scanPoint[3];
    flow.scan()->GetPoint(0, scanPoint);
    ASSERT_TRUE(flow.click(panel->applyButton()));
    ASSERT_TRUE(program.waitUntil([&] { return panel->commitButton()->isEnabled(); }, 120000))
        << "no target came back: " << panel->resultLabel()->text().toStdString();
    flow.screenshot();
    std::printf("target result: %s\n", qPrintable(panel->resultLabel()->text()));
    ASSERT_TRUE(flow.click(panel->commitButton()));
    ASSERT_TRUE(program.waitUntil(
        [&] {
            double p[3];
            flow.scan()->GetPoint(0, p);
            return p[0] != scanPoint[0] || p[1] != scanPoint[1] || p[2] != scanPoint[2]
                || flow.scan()->GetNumberOfPoints() != scanPoints;
        },
        30000))
        << "committing did not make the target the design surface";
    flow.screenshot();
    double targetPoint[3];
    flow.scan()->GetPoint(0, targetPoint);
    const auto showsPoint = [&](const double* expected) {
        double p[3];
        flow.scan()->GetPoint(0, p);
        return p[0] == expected[0] && p[1] == expected[1] && p[2] == expected[2];
    };
    ASSERT_TRUE(flow.pressRail(QStringLiteral("undo")));
    EXPECT_TRUE(program.waitUntil([&] { return showsPoint(scanPoint); }, 10000))
        << "undo did not give back the head as it was before the target";
    EXPECT_EQ(flow.scan()->GetNumberOfPoints(), scanPoints);
    ASSERT_TRUE(flow.pressRail(QStringLiteral("redo")));
    ASSERT_TRUE(program.waitUntil([&] { return showsPoint(targetPoint); }, 10000))
        << "redo did not bring the committed target back";

    flow.step("crop");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("crop")));
    auto* crop = program.find<CropTool>();
    ASSERT_NE(crop, nullptr);
    ASSERT_TRUE(flow.click(program.find<QPushButton>(QStringLiteral("cropLinesToggle"))));
    program.settle(1000);
    flow.screenshot();
    // The generated loop goes to the crop tool; Apply Crop cuts the target
    // shape (the crop's design surface) along it, above the neck.
    const std::string cropLayer = flow.meshNamed("helmetTarget") ? "helmetTarget" : "default";
    const auto target = [&] { return flow.meshNamed(cropLayer); };
    ASSERT_NE(target(), nullptr);
    const vtkIdType edgesBeforeCrop = HelmetFlow::boundaryEdges(target());
    auto* applyCrop = program.find<QPushButton>(QStringLiteral("tutorial.insoles.crop.applyButton"));
    ASSERT_TRUE(flow.click(applyCrop)) << "Apply Crop is not offered after generating the helmet lines";
    auto* confirmCrop = program.find<QPushButton>(QStringLiteral("tutorial.insoles.crop.confirmButton"));
    if (program.waitUntil(
            [&] { return confirmCrop && confirmCrop->isVisible() && confirmCrop->isEnabled(); }, 60000)) {
        ASSERT_TRUE(flow.click(confirmCrop));
    }
    ASSERT_TRUE(program.waitUntil(
        [&] { return target() && HelmetFlow::boundaryEdges(target()) > edgesBeforeCrop; }, 60000))
        << "Apply Crop did not cut the target along the generated line";
    double cropBounds[6];
    target()->GetBounds(cropBounds);
    std::printf("crop: boundary edges %lld, z from %.1f to %.1f\n",
        static_cast<long long>(HelmetFlow::boundaryEdges(target())), cropBounds[4], cropBounds[5]);
    EXPECT_GT(cropBounds[4], -35.0) << "the cut left the neck on the helmet surface";
    flow.screenshot();

    flow.step("lid");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("hsd_lid")));
    auto* lid = program.find<HsdLidTool>();
    ASSERT_NE(lid, nullptr);
    if (flow.click(lid->previewButton()))
        program.waitUntil(
            [&] { return lid->isPreviewReady() || (!lid->isComputing() && !lid->isBusy()); }, 60000);
    program.settle(500);
    flow.screenshot();
    std::printf("lid: %s\n", qPrintable(lid->statusLabel()->text()));

    flow.step("volume");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("volume")));
    auto* volume = program.find<VolumeTool>();
    ASSERT_NE(volume, nullptr);
    std::printf("volume: wall %.2f mm\n", volume->thicknessBox()->value());
    const QString volumeStatus = volume->statusLabel()->text();
    ASSERT_TRUE(flow.click(volume->applyButton()));
    // On the closed (uncropped) head the volume step does not answer; it is
    // only looked at here.
    flow.waitForNewStatus(volume->statusLabel(), {volumeStatus, Lang::tr("volume_status_busy")}, 20000);
    flow.screenshot();
    std::printf("volume: %s; boundary edges %lld\n", qPrintable(volume->statusLabel()->text()),
        static_cast<long long>(HelmetFlow::boundaryEdges(flow.scan())));

    flow.step("flatten");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("hsd_flatten")));
    auto* flatten = program.find<HsdFlattenTool>();
    ASSERT_NE(flatten, nullptr);
    ASSERT_TRUE(flow.click(flatten->generateButton()));
    // On the cropped (open) head the template is computed: wait for it, so
    // no flatten worker is left running.
    program.waitUntil([&] { return !flatten->image().isNull(); }, 120000);
    program.settle(500);
    flow.screenshot();
    std::printf("flatten: %s / %s\n", qPrintable(flatten->statusLabel()->text()),
        qPrintable(flatten->infoLabel()->text()));

    flow.step("validate");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("hsd_validate_export")));
    auto* gate = program.find<HelmetValidateExportTool>();
    ASSERT_NE(gate, nullptr);
    const QString gateStatus = gate->statusLabel()->text();
    ASSERT_TRUE(flow.click(gate->measureButton()));
    flow.waitForNewStatus(gate->statusLabel(), {gateStatus}, 120000);
    program.settle(500);
    flow.screenshot();
    std::printf("validate: %s | blockers: %s\n", qPrintable(gate->statusLabel()->text()),
        qPrintable(gate->blockersLabel()->text()));
    EXPECT_FALSE(gate->blockersLabel()->text().isEmpty()) << "the gate names no blocker";

    // The gate is closed: Export says why and writes nothing.
    flow.step("export-gate");
    const QString stlPath = QDir::temp().filePath(QStringLiteral("helmet-e2e.stl"));
    QFile::remove(stlPath);
    program.dialogs().fileAnswers.push_back(stlPath);
    program.dialogs().asked.clear();
    ASSERT_TRUE(flow.click(gate->exportHelmetButton()));
    program.settle(300);
    flow.screenshot();
    bool warned = false;
    for (const auto& asked : program.dialogs().asked)
        warned = warned || asked.caption == Lang::tr("hsd_validate_status_export_blocked");
    EXPECT_TRUE(warned) << "the closed gate did not say why";
    EXPECT_EQ(gate->statusLabel()->text(), Lang::tr("hsd_validate_status_export_blocked"));
    EXPECT_FALSE(QFile::exists(stlPath)) << "a helmet was written behind a closed gate";

    stalls.report();
}

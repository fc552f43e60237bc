// The head analysis workspace end to end, in the program started as main()
// starts it and worked only through its own widgets: a synthetic head scan
// written in metres is opened from the import page, its holes filled, aligned
// on three landmarks clicked on the head, its alignment history saved and
// replayed onto the scan opened again, sliced, photographed and reported. The
// measurements read from the slicer page's cells are compared with the closed
// forms of the synthetic head.
//
// Each test starts the program once (one program per process: ctest runs each
// test alone). Screenshots of every step land in the build folder
// ("cranial-e2e-screens" beside the test binary); the longest pause of the
// main thread per step is printed at the end of each test.
#include "support/ProgramFlow.h"
#include "support/ProgramHarness.h"
#include "support/ScriptedDialogProvider.h"
#include "support/SyntheticHead.h"

#include "app/WorkspaceRuntime.h"
#include "compare/ModelCompareWorkspace.h"
#include "core/CommandManager.h"
#include "reports/common/ReportText.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "shell/AppShellWindow.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/tools/CompareWorkspaceView.h"
#include "ui/components/tools/CranialPhotoCaptureTool.h"
#include "ui/components/tools/FocusedPhotoCard.h"
#include "ui/components/tools/HeadAlignmentTool.h"
#include "ui/components/tools/HeadCompareStepTool.h"
#include "ui/components/tools/HeadSlicerTool.h"
#include "ui/components/tools/ImportTool.h"
#include "ui/components/tools/PhotoListWidget.h"
#include "ui/dialogs/CranialPatientRecordDialog.h"
#include "ui/dialogs/CranialReportProgressDialog.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspaces/WorkspaceModel.h"
#include "workspaces/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScreen>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <vtkCamera.h>
#include <vtkFeatureEdges.h>
#include <vtkNew.h>
#include <vtkPLYWriter.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace cranial_e2e {

using testsupport::ProgramHarness;
using testsupport::SyntheticHead;
using Vec3 = std::array<double, 3>;

/// Marker types of the head alignment page.
constexpr int kLeftEar = 3;
constexpr int kRightEar = 4;
constexpr int kOrbitale = 5;

/// The longest pause of the main thread per step (printed, never asserted).
using StallWatch = testsupport::StallWatch;

/// The program, the head and the helpers a user's hands need.
class Workflow {
public:
    Workflow(ProgramHarness& program, const SyntheticHead& head, StallWatch& stalls)
        : program_(program)
        , head_(head)
        , stalls_(stalls)
    {
    }

    ProgramHarness& program() { return program_; }

    void step(const std::string& name)
    {
        stalls_.step(name);
        current_ = name;
    }

    /// Saves what the screen shows as <build>/cranial-e2e-screens/<test>-<n>-<step>.png.
    void screenshot()
    {
        program_.settle(300);
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/cranial-e2e-screens");
        QDir().mkpath(dir);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const QString name = QStringLiteral("%1/%2-%3-%4.png")
                                 .arg(dir, QString::fromUtf8(info->name()))
                                 .arg(++shots_, 2, 10, QLatin1Char('0'))
                                 .arg(QString::fromStdString(current_));
        if (QScreen* screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0).save(name);
    }

    vtkPolyData* scan() const
    {
        Mesh* mesh
            = program_.runtime().meshModule ? scene::defaultMesh(program_.runtime().meshModule) : nullptr;
        return mesh ? mesh->polyData.Get() : nullptr;
    }

    /// Writes the head in its scanner pose, in metres, as binary PLY.
    QString writeScanInMetres(const QString& name) const
    {
        const QString path = QDir::temp().filePath(name);
        vtkNew<vtkPLYWriter> writer;
        writer->SetFileName(path.toUtf8().constData());
        writer->SetInputData(head_.scan(0.001));
        writer->SetFileTypeToBinary();
        return writer->Write() == 1 ? path : QString();
    }

    /// Opens the scan from the import page and remembers where the program put
    /// it: the scanner pose in millimetres, moved by the import's centring.
    bool openScan(const QString& path)
    {
        if (!program_.openScanFromImportPage(path))
            return false;
        vtkPolyData* loaded = scan();
        if (!loaded || loaded->GetNumberOfPoints() != head_.mesh()->GetNumberOfPoints())
            return false;
        // The points keep their order: the centring is the shift of any of them.
        double p[3];
        head_.mesh()->GetPoint(0, p);
        const Vec3 expected = head_.toScan({p[0], p[1], p[2]});
        const double* got = loaded->GetPoint(0);
        centring_ = {got[0] - expected[0], got[1] - expected[1], got[2] - expected[2]};
        return true;
    }

    /// A head-frame point where the unaligned scan shows it.
    Vec3 onUnalignedScan(const Vec3& p) const
    {
        const Vec3 s = head_.toScan(p);
        return {s[0] + centring_[0], s[1] + centring_[1], s[2] + centring_[2]};
    }
    Vec3 directionOnUnalignedScan(const Vec3& n) const
    {
        const Vec3 a = head_.toScan(n);
        const Vec3 o = head_.toScan({0, 0, 0});
        return {a[0] - o[0], a[1] - o[1], a[2] - o[2]};
    }

    /// Widget pixels of a world point in the viewport.
    QPoint onScreen(const Vec3& world) const
    {
        VtkWidget* view = program_.viewport();
        vtkRenderer* renderer = view->sceneLayer()->renderer();
        renderer->SetWorldPoint(world[0], world[1], world[2], 1.0);
        renderer->WorldToDisplay();
        const double* display = renderer->GetDisplayPoint();
        const double ratio = view->devicePixelRatioF();
        return {static_cast<int>(std::lround(display[0] / ratio)),
            view->height() - 1 - static_cast<int>(std::lround(display[1] / ratio))};
    }

    double facing(const Vec3& p, const Vec3& n) const { return testsupport::cameraFacing(program_, p, n); }
    bool orbitToFace(const Vec3& p, const Vec3& n) { return testsupport::orbitViewToFace(program_, p, n); }

    /// Centre of the placed marker of `type` (world mm); NaN when there is none.
    Vec3 markerCentre(int type) const
    {
        MeshModule* module = program_.runtime().meshModule;
        HeadMarkerHandler* markers = module ? module->getHeadMarkerHandler() : nullptr;
        if (markers)
            for (const auto& marker : markers->markers)
                if (marker && static_cast<int>(marker->type) == type && marker->mesh
                    && marker->mesh->polyData) {
                    double b[6];
                    marker->mesh->polyData->GetBounds(b);
                    return {(b[0] + b[1]) / 2, (b[2] + b[3]) / 2, (b[4] + b[5]) / 2};
                }
        return {NAN, NAN, NAN};
    }

    /// Ticks the landmark's radio on the alignment page and clicks the head
    /// where the landmark is; the marker's position as the program placed it.
    bool placeLandmark(int type, const Vec3& headFramePoint)
    {
        const Vec3 p = onUnalignedScan(headFramePoint);
        const Vec3 n = directionOnUnalignedScan(head_.skullNormal(headFramePoint));
        if (!orbitToFace(p, n)) {
            ADD_FAILURE() << "could not turn the view towards landmark " << type;
            return false;
        }
        auto* panel = program_.find<HeadAlignmentTool>();
        QAbstractButton* radio = panel ? panel->landmarkButton(type) : nullptr;
        if (!radio || !radio->isVisible())
            return false;
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
        if (!radio->isChecked())
            return false;
        const std::size_t before = markerCount();
        if (!program_.clickOn(program_.viewport(), onScreen(p)))
            return false;
        const bool placed = program_.waitUntil([&] { return markerCount() > before; }, 5000);
        const Vec3 got = markerCentre(type);
        std::printf("[landmark %d] facing %.2f, expected (%.2f, %.2f, %.2f), placed (%.2f, %.2f, %.2f)\n",
            type, facing(p, n), p[0], p[1], p[2], got[0], got[1], got[2]);
        return placed;
    }

    std::size_t markerCount() const
    {
        MeshModule* module = program_.runtime().meshModule;
        return module && module->getHeadMarkerHandler() ? module->getHeadMarkerHandler()->markers.size() : 0;
    }

    /// Presses a button of the step rail drawn over the viewport ("next",
    /// "prev", "undo", "redo").
    bool pressRail(const QString& action)
    {
        QQuickWidget* chrome = program_.viewport() ? program_.viewport()->chromeView() : nullptr;
        QQuickItem* root = chrome ? chrome->rootObject() : nullptr;
        QQuickItem* button = root ? itemNamed(root, QStringLiteral("stepRail_") + action) : nullptr;
        if (!button || !button->isVisible())
            return false;
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        return program_.clickOn(chrome, centre.toPoint());
    }

    /// The item of that name among the visual children of `item` (repeated
    /// items have no object parent, so findChild does not see them).
    static QQuickItem* itemNamed(QQuickItem* item, const QString& name)
    {
        if (item->objectName() == name)
            return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = itemNamed(child, name))
                return found;
        return nullptr;
    }

    bool nextStep()
    {
        WorkspaceModel* model = program_.workspace()->workspaceModel();
        const int before = model->currentStep();
        if (!pressRail(QStringLiteral("next")))
            return false;
        const bool moved = program_.waitUntil([&] { return model->currentStep() == before + 1; }, 5000);
        program_.settle(300);
        return moved;
    }

    bool previousStep()
    {
        WorkspaceModel* model = program_.workspace()->workspaceModel();
        const int before = model->currentStep();
        if (!pressRail(QStringLiteral("prev")))
            return false;
        const bool moved = program_.waitUntil([&] { return model->currentStep() == before - 1; }, 5000);
        program_.settle(300);
        return moved;
    }

    QString stepKey() const { return program_.workspace()->workspaceModel()->currentStepKey(); }

    /// Fill holes, then accept the patch, on the import page.
    bool fillHoles()
    {
        auto* fill = program_.find<QPushButton>(QStringLiteral("tutorial.import.fillHolesButton"));
        if (!fill || !fill->isVisible())
            return false;
        QTest::mouseClick(fill, Qt::LeftButton);
        auto* acceptAll
            = program_.find<QPushButton>(QStringLiteral("tutorial.import.fillHolesAcceptAllButton"));
        if (!acceptAll
            || !program_.waitUntil([&] { return acceptAll->isVisible() && acceptAll->isEnabled(); }, 60000))
            return false;
        program_.settle(500); // the patch preview is drawn
        QTest::mouseClick(acceptAll, Qt::LeftButton);
        return program_.waitUntil([&] { return openEdges() == 0; }, 60000);
    }

    /// Open edges of the scan on screen, counted again only when the scan
    /// changed (the waits poll it; a count of 300k triangles is not free).
    vtkIdType openEdges()
    {
        vtkPolyData* mesh = scan();
        if (!mesh)
            return -1;
        if (mesh != countedMesh_ || mesh->GetMTime() != countedTime_) {
            vtkNew<vtkFeatureEdges> edges;
            edges->SetInputData(mesh);
            edges->BoundaryEdgesOn();
            edges->NonManifoldEdgesOff();
            edges->FeatureEdgesOff();
            edges->ManifoldEdgesOff();
            edges->Update();
            countedMesh_ = mesh;
            countedTime_ = mesh->GetMTime();
            countedEdges_ = edges->GetOutput()->GetNumberOfLines();
        }
        return countedEdges_;
    }

    /// Whether the scan sits in the head frame: its landmarks where the head
    /// frame has them and the skull's extents along x and y where the closed
    /// form puts them (the landmarks are picked to a pixel: 1 mm).
    bool inHeadFrame() const
    {
        vtkPolyData* mesh = scan();
        if (!mesh)
            return false;
        const auto near = [](const Vec3& a, const Vec3& b) {
            return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]) < 1.0;
        };
        if (!near(markerCentre(kRightEar), head_.rightEar()) || !near(markerCentre(kLeftEar), head_.leftEar())
            || !near(markerCentre(kOrbitale), head_.orbitale()))
            return false;
        double b[6];
        mesh->GetBounds(b);
        const auto& p = head_.params();
        const double halfX = p.halfWidthMm;
        const double halfY = std::hypot(p.halfLengthMm, p.skew * p.halfWidthMm);
        return std::abs(b[0] + halfX) < 1.0 && std::abs(b[1] - halfX) < 1.0 && std::abs(b[2] + halfY) < 1.0
            && std::abs(b[3] - halfY) < 1.0;
    }

    /// The three landmarks clicked, then Align: the scan moves into the head frame.
    void alignOnLandmarks()
    {
        ASSERT_TRUE(placeLandmark(kRightEar, head_.rightEar())) << "right ear";
        ASSERT_TRUE(placeLandmark(kLeftEar, head_.leftEar())) << "left ear";
        ASSERT_TRUE(placeLandmark(kOrbitale, head_.orbitale())) << "orbitale";
        auto* panel = program_.find<HeadAlignmentTool>();
        ASSERT_NE(panel, nullptr);
        QTest::mouseClick(panel->alignButton(), Qt::LeftButton);
        const bool aligned = program_.waitUntil([&] { return inHeadFrame(); }, 10000);
        if (!aligned) {
            double b[6] = {0, 0, 0, 0, 0, 0};
            if (scan())
                scan()->GetBounds(b);
            std::printf("[align] bounds x %.2f..%.2f y %.2f..%.2f z %.2f..%.2f\n", b[0], b[1], b[2], b[3],
                b[4], b[5]);
            for (const auto& asked : program_.dialogs().asked)
                std::printf("[align] dialog %s: %s\n", qPrintable(asked.caption), qPrintable(asked.text));
        }
        ASSERT_TRUE(aligned) << "Align did not put the scan into the frame of its landmarks";
    }

    /// The slicer page's row of height z: the value behind each cell, by column.
    std::map<int, double> sliceRow(double z) const
    {
        std::map<int, double> cells;
        auto* slicer = program_.find<HeadSlicerTool>();
        if (!slicer)
            return cells;
        QStandardItemModel* model = slicer->sliceModel;
        for (int r = 0; r < model->rowCount(); ++r) {
            if (std::abs(model->item(r, 0)->data(Qt::UserRole + 1).toDouble() - z) > 1e-3)
                continue;
            for (int c = 1; c < model->columnCount(); ++c) {
                const QVariant value = model->item(r, c)->data(Qt::UserRole + 2);
                if (value.isValid())
                    cells[c] = value.toDouble();
            }
        }
        return cells;
    }

    /// Waits for the slicer page's row of height z with all its values.
    std::map<int, double> waitForSliceRow(double z)
    {
        std::map<int, double> row;
        program_.waitUntil(
            [&] {
                row = sliceRow(z);
                return row.size() >= 7;
            },
            20000);
        return row;
    }

    /// The row of height z against the closed forms: AP, ML, D1 (60°), D2
    /// (120°) and perimeter within `toleranceMm`.
    void expectSliceMatches(const std::map<int, double>& row, double z, double toleranceMm) const
    {
        ASSERT_GE(row.size(), 7u) << "the slicer page has no complete row at " << z << " mm";
        EXPECT_NEAR(row.at(1), head_.apMm(z), toleranceMm) << "AP at " << z;
        EXPECT_NEAR(row.at(2), head_.mlMm(z), toleranceMm) << "ML at " << z;
        EXPECT_NEAR(row.at(3), head_.widthMm(z, 60.0), toleranceMm) << "D1 at " << z;
        EXPECT_NEAR(row.at(4), head_.widthMm(z, 120.0), toleranceMm) << "D2 at " << z;
        EXPECT_NEAR(row.at(7), head_.perimeterMm(z), toleranceMm) << "perimeter at " << z;
    }

    /// Whether any label of the import page shows `text`.
    bool importPageShows(const QString& text) const
    {
        auto* page = program_.find<ImportTool>();
        if (!page)
            return false;
        for (const QLabel* label : page->findChildren<QLabel*>())
            if (label->isVisible() && label->text().contains(text))
                return true;
        return false;
    }

    /// Every standard view captured with the page's own list and buttons.
    /// Showing the page takes each missing picture from its own preset
    /// camera; then each view is chosen in the list, its camera positioned
    /// and the picture taken again from there. Every picture is cropped on
    /// opaque white, and the five show three different outlines (front and
    /// back, the sides, the top).
    void captureStandardViews()
    {
        const QStringList views {"front", "right", "left", "back", "top"};
        auto* capture = program_.find<CranialPhotoCaptureTool>();
        ASSERT_NE(capture, nullptr);
        ASSERT_TRUE(program_.waitUntil(
            [&] {
                return std::all_of(
                    views.cbegin(), views.cend(), [&](const QString& v) { return capture->hasImage(v); });
            },
            15000))
            << "showing the page did not take the missing pictures";
        const QMap<QString, QImage> automatic = capture->capturedImages();
        for (const QString& view : views) {
            SCOPED_TRACE(view.toStdString());
            PhotoListItem* row = capture->photoList ? capture->photoList->rowForKey(view) : nullptr;
            ASSERT_NE(row, nullptr);
            ASSERT_TRUE(program_.waitUntil([&] { return row->isVisible(); }));
            ASSERT_TRUE(program_.clickOn(row, QPoint(row->width() / 2, row->height() / 2)))
                << "something covers the view's row in the list";
            ASSERT_TRUE(program_.waitUntil([&] { return capture->focusedSlotKey() == view; }, 3000))
                << "the list did not focus the view";
            FocusedPhotoCard* card = capture->focusedCard;
            ASSERT_NE(card, nullptr);
            ASSERT_TRUE(program_.waitUntil([&] { return card->positionButton->isVisible(); }));
            QTest::mouseClick(card->positionButton, Qt::LeftButton);
            QPushButton* button = card->captureButton;
            ASSERT_TRUE(program_.waitUntil([&] { return button->isVisible() && button->isEnabled(); }));
            const QImage before = capture->capturedImages().value(view);
            QTest::mouseClick(button, Qt::LeftButton); // a retake: from the positioned camera
            ASSERT_TRUE(program_.waitUntil(
                [&] { return capture->capturedImages().value(view).cacheKey() != before.cacheKey(); }, 15000))
                << "no picture arrived";
            EXPECT_TRUE(row->isCaptured());
            const QImage picture = capture->capturedImages().value(view);
            // The same outline as the automatic picture (the viewport may have settled by a pixel or two
            // since).
            const QSize automaticSize = automatic.value(view).size();
            EXPECT_NEAR(picture.width(), automaticSize.width(), 0.02 * automaticSize.width());
            EXPECT_NEAR(picture.height(), automaticSize.height(), 0.02 * automaticSize.height());
            EXPECT_EQ(picture.pixelColor(1, 1), QColor(Qt::white)) << "not cropped on opaque white";
        }
        const QMap<QString, QImage> pictures = capture->capturedImages();
        EXPECT_NE(pictures.value("front"), pictures.value("left"));
        EXPECT_NE(pictures.value("front"), pictures.value("top"));
        EXPECT_NE(pictures.value("left"), pictures.value("top"));
    }

    /// Up to the slicer: workspace open, scan opened and closed, aligned on its landmarks.
    void openAlignedHead(const QString& scanName)
    {
        step("open-workspace");
        ASSERT_TRUE(program_.started()) << "the welcome page did not come up";
        ASSERT_NE(program_.openWorkspace(QStringLiteral("Head Socket Analyses")), nullptr);
        screenshot();

        scanPath_ = writeScanInMetres(scanName);
        ASSERT_FALSE(scanPath_.isEmpty());
        step("open-scan");
        ASSERT_TRUE(openScan(scanPath_)) << "the scan did not load as the head";
        screenshot();

        step("fill-holes");
        ASSERT_EQ(openEdges() > 0, true) << "the synthetic scan has no holes";
        ASSERT_TRUE(fillHoles()) << "Fill holes did not close the scan";
        screenshot();

        step("landmarks");
        ASSERT_TRUE(nextStep());
        ASSERT_EQ(stepKey(), QStringLiteral("head_align"));
        alignOnLandmarks();
        screenshot();
    }

    const QString& scanPath() const { return scanPath_; }

private:
    ProgramHarness& program_;
    const SyntheticHead& head_;
    StallWatch& stalls_;
    std::string current_ = "start";
    int shots_ = 0;
    Vec3 centring_ {0, 0, 0};
    QString scanPath_;
    vtkPolyData* countedMesh_ = nullptr;
    vtkMTimeType countedTime_ = 0;
    vtkIdType countedEdges_ = -1;
};

} // namespace cranial_e2e

using namespace cranial_e2e;

// A brachycephalic head from the raw scan to its slice measurements and
// photos: unit correction and load notes, hole filling with undo and redo,
// landmark alignment with undo and redo, the alignment history saved and
// replayed onto the scan opened again, the slicer's cells against the closed
// forms, a layer added by hand, the five standard photos.
TEST(CranialWorkflowEndToEnd, BrachycephalicHeadFromRawScanToSlicesAndPhotos)
{
    ProgramHarness program;
    StallWatch stalls;
    const SyntheticHead head(SyntheticHead::brachycephalic());
    Workflow flow(program, head, stalls);

    flow.step("open-workspace");
    ASSERT_TRUE(program.started()) << "the welcome page did not come up";
    ASSERT_NE(program.openWorkspace(QStringLiteral("Head Socket Analyses")), nullptr);
    flow.screenshot();

    const QString path = flow.writeScanInMetres(QStringLiteral("brachy-head-metres.ply"));
    ASSERT_FALSE(path.isEmpty());
    flow.step("open-scan");
    ASSERT_TRUE(flow.openScan(path)) << "the scan did not load as the head";
    // The file is in metres: the program scaled it and says so on the page and in the view.
    double bounds[6];
    flow.scan()->GetBounds(bounds);
    EXPECT_NEAR(bounds[1] - bounds[0], 2.0 * head.params().halfWidthMm, 1.0) << "not scaled to millimetres";
    EXPECT_TRUE(program.waitUntil(
        [&] { return flow.importPageShows(Lang::tr("import_unit_auto_fmt").arg(QStringLiteral("1000"))); },
        5000))
        << "the import page does not show the unit correction";
    const QString scaledNote = Lang::tr("sys_mesh_load_note_scaled").arg(QStringLiteral("1000"));
    EXPECT_TRUE(
        program.waitUntil([&] { return program.viewport()->hudInfoText().contains(scaledNote); }, 5000))
        << "the view's notes do not tell that the scan was scaled: "
        << program.viewport()->hudInfoText().toStdString();
    flow.screenshot();

    flow.step("fill-holes");
    const vtkIdType holesBefore = flow.openEdges();
    ASSERT_GT(holesBefore, 0) << "the synthetic scan has no holes";
    const vtkIdType pointsBefore = flow.scan()->GetNumberOfPoints();
    ASSERT_TRUE(flow.fillHoles()) << "Fill holes did not close the scan";
    flow.screenshot();
    // Undo gives the holes back, redo closes them again.
    ASSERT_TRUE(flow.pressRail(QStringLiteral("undo")));
    EXPECT_TRUE(program.waitUntil([&] { return flow.openEdges() == holesBefore; }, 10000))
        << "undo did not give back the open scan";
    EXPECT_EQ(flow.scan()->GetNumberOfPoints(), pointsBefore);
    ASSERT_TRUE(flow.pressRail(QStringLiteral("redo")));
    ASSERT_TRUE(program.waitUntil([&] { return flow.openEdges() == 0; }, 10000))
        << "redo did not close the scan again";

    flow.step("landmarks-align");
    ASSERT_TRUE(flow.nextStep());
    ASSERT_EQ(flow.stepKey(), QStringLiteral("head_align"));
    flow.alignOnLandmarks();
    ASSERT_FALSE(HasFatalFailure());
    flow.screenshot();
    ASSERT_TRUE(flow.pressRail(QStringLiteral("undo")));
    EXPECT_TRUE(program.waitUntil([&] { return !flow.inHeadFrame(); }, 10000))
        << "undo left the head aligned";
    ASSERT_TRUE(flow.pressRail(QStringLiteral("redo")));
    ASSERT_TRUE(program.waitUntil([&] { return flow.inHeadFrame(); }, 10000)) << "redo did not align again";

    flow.step("save-history");
    auto* alignPage = program.find<HeadAlignmentTool>();
    ASSERT_NE(alignPage, nullptr);
    const QString history = QDir::temp().filePath(QStringLiteral("brachy-alignment.json"));
    QFile::remove(history);
    program.dialogs().fileAnswers.push_back(history);
    QTest::mouseClick(alignPage->saveHistoryButton(), Qt::LeftButton);
    ASSERT_TRUE(program.waitUntil([&] { return QFile::exists(history); }, 5000)) << "no history was written";
    {
        QFile file(history);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray json = file.readAll();
        EXPECT_TRUE(json.contains("PLACE_HEAD_MARKER") && json.contains("APPLY_HEAD_ALIGNMENT"))
            << json.left(400).toStdString();
    }
    flow.screenshot();

    flow.step("reload-history");
    // The same scan opened again comes in unaligned; its saved history aligns it.
    ASSERT_TRUE(flow.previousStep());
    ASSERT_TRUE(flow.openScan(path));
    ASSERT_TRUE(flow.fillHoles());
    ASSERT_TRUE(flow.nextStep());
    // The workspace may already have put the known scan back into its stored
    // alignment (one undo step): undo that, so the file is what aligns it.
    for (int i = 0; i < 3 && program.waitUntil([&] { return flow.inHeadFrame(); }, 1500); ++i) {
        ASSERT_TRUE(flow.pressRail(QStringLiteral("undo")));
        program.settle(300);
    }
    ASSERT_FALSE(flow.inHeadFrame());
    alignPage = program.find<HeadAlignmentTool>();
    ASSERT_NE(alignPage, nullptr);
    program.dialogs().fileAnswers.push_back(history);
    QTest::mouseClick(alignPage->loadHistoryButton(), Qt::LeftButton);
    ASSERT_TRUE(program.waitUntil([&] { return flow.inHeadFrame(); }, 15000))
        << "the loaded history did not align the scan";
    flow.screenshot();

    flow.step("slices");
    ASSERT_TRUE(flow.nextStep());
    ASSERT_EQ(flow.stepKey(), QStringLiteral("head_slicer"));
    // The page places its automatic slices, 20 mm above the ear plane among
    // them: there the section is the skull's widest and does not change to
    // first order with the small height and tilt errors of clicked landmarks
    // (0.1 mm of pick error moves it by far less than 0.01 mm).
    const auto equator = flow.waitForSliceRow(head.params().centreHeightMm);
    flow.expectSliceMatches(equator, head.params().centreHeightMm, 0.1);
    flow.screenshot();

    flow.step("add-layer");
    auto* slicer = program.find<HeadSlicerTool>();
    ASSERT_NE(slicer, nullptr);
    QTest::mouseClick(slicer->zSpin, Qt::LeftButton, {}, QPoint(10, slicer->zSpin->height() / 2));
    QTest::keyClick(slicer->zSpin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(slicer->zSpin, QStringLiteral("25"));
    QTest::keyClick(slicer->zSpin, Qt::Key_Tab);
    QTest::mouseClick(slicer->addButton, Qt::LeftButton);
    const auto layer = flow.waitForSliceRow(25.0);
    // 5 mm above the widest section a height error of the clicked ears moves
    // the section by 0.17 mm per mm: well inside 0.1 mm for 0.1 mm picks.
    flow.expectSliceMatches(layer, 25.0, 0.1);
    flow.screenshot();

    flow.step("photos");
    ASSERT_TRUE(flow.nextStep());
    ASSERT_EQ(flow.stepKey(), QStringLiteral("cranial_capture"));
    flow.captureStandardViews();
    ASSERT_FALSE(HasFatalFailure());
    flow.screenshot();

    // The comparison step takes the head the flow worked on as its first scan.
    flow.step("compare");
    ASSERT_TRUE(flow.nextStep());
    ASSERT_EQ(flow.stepKey(), QStringLiteral("head_compare"));
    auto* compare = program.find<HeadCompareStepTool>();
    ASSERT_NE(compare, nullptr);
    ASSERT_NE(compare->compareWorkspace(), nullptr);
    EXPECT_TRUE(compare->compareWorkspace()->isShowingMesh(flow.scan()));
    EXPECT_EQ(compare->compareWorkspace()->loadedScanCount(), 1);
    flow.screenshot();

    stalls.report();
}

// A plagiocephalic head: one diagonal about 12 mm longer than the other. The
// slicer's diagonals and chords follow the skewed section.
TEST(CranialWorkflowEndToEnd, PlagiocephalicHeadDiagonalsFollowTheSkewedSection)
{
    ProgramHarness program;
    StallWatch stalls;
    const SyntheticHead head(SyntheticHead::plagiocephalic());
    Workflow flow(program, head, stalls);
    flow.openAlignedHead(QStringLiteral("plagio-head-metres.ply"));
    ASSERT_FALSE(HasFatalFailure());

    flow.step("slices");
    ASSERT_TRUE(flow.nextStep());
    const auto equator = flow.waitForSliceRow(head.params().centreHeightMm);
    flow.expectSliceMatches(equator, head.params().centreHeightMm, 0.1);
    ASSERT_GE(equator.size(), 7u);
    EXPECT_GT(equator.at(3) - equator.at(4), 10.0) << "the diagonals do not show the skew";
    flow.screenshot();
    stalls.report();
}

// Without a head the alignment page's report button refuses and says why.
TEST(CranialWorkflowEndToEndReport, WithoutAHeadTheReportSaysToLoadOneFirst)
{
    ProgramHarness program;
    StallWatch stalls;
    const SyntheticHead head(SyntheticHead::brachycephalic());
    Workflow flow(program, head, stalls);
    flow.step("no-head");
    ASSERT_TRUE(program.started()) << "the welcome page did not come up";
    ASSERT_NE(program.openWorkspace(QStringLiteral("Head Socket Analyses")), nullptr);
    ASSERT_TRUE(flow.nextStep()) << "the step rail does not go on to the alignment page without a scan";
    ASSERT_EQ(flow.stepKey(), QStringLiteral("head_align"));
    auto* alignPage = program.find<HeadAlignmentTool>();
    ASSERT_NE(alignPage, nullptr);
    program.dialogs().asked.clear();
    QTest::mouseClick(alignPage->singlePdfButton(), Qt::LeftButton);
    const auto refused = [&] {
        for (const auto& asked : program.dialogs().asked)
            if (asked.text == Lang::tr("hel_report_load_head_first"))
                return true;
        return false;
    };
    EXPECT_TRUE(program.waitUntil(refused, 5000)) << "the report did not say that a head is needed";
    flow.screenshot();
    EXPECT_TRUE(program.dialogs().fileAnswers.empty());
}

// The single-scan report of an aligned, sliced and photographed head, written
// from the alignment page's PDF button: its pages show the measured values.
TEST(CranialWorkflowEndToEndReport, SingleScanPdfShowsTheMeasuredValues)
{
    ProgramHarness program;
    StallWatch stalls;
    const SyntheticHead head(SyntheticHead::brachycephalic());
    Workflow flow(program, head, stalls);
    flow.openAlignedHead(QStringLiteral("brachy-head-report.ply"));
    ASSERT_FALSE(HasFatalFailure());

    flow.step("slices");
    ASSERT_TRUE(flow.nextStep());
    const auto equator = flow.waitForSliceRow(head.params().centreHeightMm);
    ASSERT_GE(equator.size(), 7u);
    flow.step("photos");
    ASSERT_TRUE(flow.nextStep());
    flow.captureStandardViews();
    ASSERT_FALSE(HasFatalFailure());

    flow.step("single-pdf");
    ASSERT_TRUE(flow.previousStep());
    ASSERT_TRUE(flow.previousStep());
    auto* alignPage = program.find<HeadAlignmentTool>();
    ASSERT_NE(alignPage, nullptr);
    const QString folder = QDir::temp().filePath(QStringLiteral("cranial-e2e-report"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (int i = 0; i < 4; ++i) // the report's target (file or folder), whichever it asks
        program.dialogs().fileAnswers.push_back(folder + QStringLiteral("/single-scan.pdf"));
    program.dialogs().asked.clear();
    // The report's own modal dialogs: the patient record is accepted with a
    // name and a sex; the pre-check (a missing birth date warns) goes on.
    QStringList reportDialogs;
    QTimer answerReportDialogs;
    QObject::connect(&answerReportDialogs, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* record = qobject_cast<CranialPatientRecordDialog*>(modal)) {
            reportDialogs << QStringLiteral("patient record");
            record->doAccept(QStringLiteral("Ada Test"), QString(), QStringLiteral("Erkek"), QString(),
                QString(), QString(), QString(), QString(), QString());
        } else if (auto* goOn
            = modal ? modal->findChild<QPushButton*>(QStringLiteral("pfPrimary")) : nullptr) {
            reportDialogs << QStringLiteral("pre-check");
            goOn->click();
        }
    });
    answerReportDialogs.start(100);
    QTest::mouseClick(alignPage->singlePdfButton(), Qt::LeftButton);
    const auto pdfs = [&] { return QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files); };
    const auto unavailable = [&] {
        for (const auto& asked : program.dialogs().asked)
            if (asked.text == Lang::tr("hel_report_single_pdf_unavailable"))
                return true;
        return false;
    };
    program.waitUntil([&] { return !pdfs().isEmpty() || unavailable(); }, 120000);
    flow.screenshot();
    stalls.report();
    ASSERT_FALSE(unavailable()) << "the program installs no single-scan report writer";
    ASSERT_EQ(pdfs().size(), 2) << "the clinician report and the parent summary were not both written";
    EXPECT_TRUE(reportDialogs.contains(QStringLiteral("patient record")));
    auto* progress = program.find<CranialReportProgressDialog>();
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->showsFinalState());
    EXPECT_TRUE(QFileInfo::exists(progress->lastPdfPath())) << progress->statusText().toStdString();
    progress->close();
    for (const QString& name : pdfs()) {
        SCOPED_TRACE(name.toStdString());
        QProcess text;
        text.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-layout"), QDir(folder).filePath(name), QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished(30000));
        const QString content = QString::fromUtf8(text.readAllStandardOutput());
        EXPECT_GE(content.count(QLatin1Char('\f')), 2) << "fewer than two pages";
        EXPECT_TRUE(content.contains(QStringLiteral("Ada Test"))) << "the patient record is not printed";
        if (!name.contains(QStringLiteral("_parent"))) { // the family summary prints no chord lengths
            EXPECT_TRUE(content.contains(QString::number(equator.at(1), 'f', 1)))
                << "the AP of the ear-plane slice is not in the clinician report";
            // The record form's "Erkek" is printed in the report's language.
            const QString male = cranialreport::reportText(cranialreport::uiLang(), "csr_sex_male");
            EXPECT_TRUE(content.contains(male)) << male.toStdString();
            if (cranialreport::uiLang() != cranialreport::Lang::Tr)
                EXPECT_FALSE(content.contains(QStringLiteral("Erkek")));
        }
    }
}

namespace cranial_e2e {

constexpr std::array<const char*, 5> kStandardViews {"front", "right", "left", "back", "top"};

/// What the comparison keeps and prints of the workflow's scan.
struct ComparisonViews {
    QMap<QString, QImage> cached; ///< the scan's cached pictures, which every report route reads
    QMap<QString, QImage> printed; ///< the views its reports print
};

ComparisonViews comparisonViews(ProgramHarness& program, const char* when)
{
    auto* step = program.find<HeadCompareStepTool>();
    auto* compare = step ? dynamic_cast<ModelCompareWorkspace*>(step->compareWorkspace()) : nullptr;
    if (!compare)
        return {};
    const QString key = compare->slotKey(0);
    const ScanDerivedData* data = compare->scanDataById().findScanData(key);
    std::printf("[%s] slot 0 key %s, cached views %s\n", when, qPrintable(key),
        data ? qPrintable(data->images.keys().join(QLatin1Char(','))) : "none");
    return {data ? data->images : QMap<QString, QImage> {}, compare->reportViewsOf(key, data)};
}

/// Whether every standard view of `views` is the picture the capture page holds.
bool theCapturePagesViews(const QMap<QString, QImage>& views, const CranialPhotoCaptureTool& capture)
{
    for (const QString view : {"front", "right", "left", "back", "top"})
        if (views.value(view).isNull()
            || views.value(view).cacheKey() != capture.capturedImages().value(view).cacheKey())
            return false;
    return true;
}

} // namespace cranial_e2e

// The second scan of a session, opened in the same workspace after the first
// went through to the comparison: its capture page starts without the first
// head's pictures, and the comparison's reports print the views taken of it.
TEST(CranialWorkflowEndToEndReport, ASecondScanOfTheSessionIsReportedWithItsOwnViews)
{
    ProgramHarness program;
    StallWatch stalls;
    const SyntheticHead head(SyntheticHead::brachycephalic());
    Workflow flow(program, head, stalls);
    flow.openAlignedHead(QStringLiteral("first-head-of-session.ply"));
    ASSERT_FALSE(HasFatalFailure());
    auto* capture = program.find<CranialPhotoCaptureTool>();
    ASSERT_NE(capture, nullptr);
    const auto throughToTheComparison = [&](const char* when) {
        flow.step(std::string("slices-") + when);
        ASSERT_TRUE(flow.nextStep());
        ASSERT_GE(flow.waitForSliceRow(head.params().centreHeightMm).size(), 7u);
        flow.step(std::string("photos-") + when);
        ASSERT_TRUE(flow.nextStep());
        ASSERT_EQ(flow.stepKey(), QStringLiteral("cranial_capture"));
        // The page takes the pictures it lacks when it is shown; the user
        // takes none by hand.
        ASSERT_TRUE(program.waitUntil(
            [&] {
                return std::all_of(kStandardViews.cbegin(), kStandardViews.cend(),
                    [&](const char* v) { return capture->hasImage(QLatin1String(v)); });
            },
            15000))
            << "showing the page did not take the missing pictures";
        flow.screenshot();
        flow.step(std::string("compare-") + when);
        ASSERT_TRUE(flow.nextStep());
        ASSERT_EQ(flow.stepKey(), QStringLiteral("head_compare"));
        program.settle(500);
        flow.screenshot();
    };
    throughToTheComparison("first");
    ASSERT_FALSE(HasFatalFailure());
    const ComparisonViews first = comparisonViews(program, "first scan");
    EXPECT_TRUE(theCapturePagesViews(first.cached, *capture));
    EXPECT_TRUE(theCapturePagesViews(first.printed, *capture));

    // Back to the import page, where the second scan is opened.
    flow.step("second-scan");
    WorkspaceModel* model = program.workspace()->workspaceModel();
    model->gotoStep(0); // the import step of the step rail
    ASSERT_TRUE(program.waitUntil([&] { return model->currentStep() == 0; }, 5000));
    program.settle(300);
    const QString secondPath = flow.writeScanInMetres(QStringLiteral("second-head-of-session.ply"));
    ASSERT_TRUE(flow.openScan(secondPath)) << "the second scan did not load as the head";
    ASSERT_TRUE(flow.fillHoles());
    ASSERT_TRUE(flow.nextStep());
    ASSERT_EQ(flow.stepKey(), QStringLiteral("head_align"));
    flow.alignOnLandmarks();
    ASSERT_FALSE(HasFatalFailure());
    // The page kept the first head's pictures, so it took none of the second
    // head and the comparison had nothing of it to print.
    for (const QString view : {"front", "right", "left", "back", "top"})
        EXPECT_FALSE(capture->hasImage(view))
            << "the capture page still shows the first head's " << view.toStdString();
    throughToTheComparison("second");
    ASSERT_FALSE(HasFatalFailure());
    const ComparisonViews second = comparisonViews(program, "second scan");
    EXPECT_TRUE(theCapturePagesViews(second.cached, *capture))
        << "the comparison keeps no views of the second scan";
    EXPECT_TRUE(theCapturePagesViews(second.printed, *capture))
        << "the second scan's report views are not its own";
    for (const QString view : {"front", "right", "left", "back", "top"})
        EXPECT_NE(second.printed.value(view).cacheKey(), first.printed.value(view).cacheKey())
            << view.toStdString();
    stalls.report();
}

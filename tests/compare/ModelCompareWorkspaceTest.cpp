// The comparison workspace with real scan files, without showing it (its 3D
// views render nothing until painted).

#include "compare/ModelCompareWorkspace.h"

#include "compare/ComparePairRules.h"
#include "compare/EventLoopWait.h"
#include "compare/FollowUpReportExport.h"
#include "compare/TimelineStrip.h"
#include "ui/dialogs/CranialReportProgressDialog.h"
#include "ui/dialogs/CranialReportRunner.h"

#include "core/EventBus.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "scene/SettingsStore.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "support/ScriptedDialogProvider.h"
#include "tools/headanalysis/HeadAnalysisEvents.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSTLWriter.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

namespace {

/// A folder of small scan files.
struct ScanFiles {
    QTemporaryDir dir;
    QString stl(const QString& name, double edge = 100.0)
    {
        return stl(name, testsupport::MeshFactory::cube(edge, 2));
    }
    QString stl(const QString& name, vtkPolyData* mesh)
    {
        const QString path = dir.filePath(name);
        vtkNew<vtkSTLWriter> writer;
        writer->SetInputData(mesh);
        writer->SetFileName(path.toUtf8().constData());
        writer->SetFileTypeToBinary();
        writer->Write();
        return path;
    }
    QString text(const QString& name, const QByteArray& content)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return path;
    }
};

/// Background slice measurements get more time than a bus answer.
template <typename Done> bool settleUntil(Done done)
{
    return testsupport::compare::drainUntil(done, 10000);
}

/// The levels of a scan's cached rows, without the head's widest slice that
/// every local measurement adds (unless it is one of the default levels).
QList<int> cachedLevels(const ModelCompareWorkspace& workspace, int slot)
{
    const ScanDerivedData* data = workspace.scanDataById().findScanData(workspace.slotKey(slot));
    if (!data)
        return {};
    QList<int> levels = sliceRowLevels(data->sliceRows);
    if (data->sliceSource == DataSourceLocal) {
        EXPECT_TRUE(levels.contains(data->widestLevelMm)) << "the widest slice is measured too";
        if (!defaultSliceLevels().contains(data->widestLevelMm))
            levels.removeAll(data->widestLevelMm);
    }
    return levels;
}

struct WorkspaceFixture {
    testsupport::ScopedDialogProvider dialogs;
    ScanFiles files;
    ModelCompareWorkspace workspace {nullptr, "patient-1"};
};

TEST(ModelCompareWorkspace, AFreshWorkspaceHasTwoEmptyPanelsAndTheTopBar)
{
    WorkspaceFixture f;
    EXPECT_EQ(f.workspace.panelCount(), 2);
    EXPECT_EQ(f.workspace.loadedScanCount(), 0);
    EXPECT_FALSE(f.workspace.hasFirstScan());
    EXPECT_EQ(f.workspace.panelTitle(0), Lang::tr("cmp_panel_current_scan"));
    EXPECT_EQ(f.workspace.panelTitle(1), Lang::tr("cmp_panel_previous_scan"));
    EXPECT_EQ(f.workspace.panelTitle(2), Lang::tr("cmp_panel_nth_scan").arg(3));
    EXPECT_EQ(f.workspace.compareA(), 0);
    EXPECT_EQ(f.workspace.compareB(), 1);
    EXPECT_TRUE(f.workspace.headerVisible());
    f.workspace.setHeaderVisible(false);
    EXPECT_FALSE(f.workspace.headerVisible());
    // Embedded under a host's title row, "Add Model" and the A/B selectors stay on screen.
    const auto buttons = f.workspace.findChildren<QPushButton*>();
    const auto add = std::find_if(buttons.begin(), buttons.end(),
        [](const QPushButton* b) { return b->text() == Lang::tr("cmp_add_model"); });
    ASSERT_NE(add, buttons.end());
    EXPECT_FALSE((*add)->isHidden());
    EXPECT_TRUE((*add)->isEnabled());
    for (const QComboBox* combo : f.workspace.findChildren<QComboBox*>())
        EXPECT_FALSE(combo->isHidden());
}

TEST(ModelCompareWorkspace, TheTimelineStripFollowsEachThemeChange)
{
    WorkspaceFixture f;
    auto* strip = f.workspace.findChild<TimelineStrip*>();
    ASSERT_NE(strip, nullptr);
    for (const bool dark : {true, false, true}) {
        f.workspace.setDarkMode(dark);
        EXPECT_EQ(strip->darkMode(), dark) << "the strip stayed in the other theme";
    }
}

TEST(ModelCompareWorkspace, ALanguageChangeRenamesWhatThePageShows)
{
    SettingsStore* store = SettingsStore::instance();
    const QString before = store->language();
    store->setLanguage(QStringLiteral("en"));
    WorkspaceFixture f;
    f.workspace.loadScanFile(0, f.files.stl(QStringLiteral("current.stl")));
    ASSERT_TRUE(f.workspace.slotLoaded(0));

    store->setLanguage(QStringLiteral("it"));
    QWidget* loaded = f.workspace.findChild<QWidget*>(QStringLiteral("meshPanel0"));
    QWidget* empty = f.workspace.findChild<QWidget*>(QStringLiteral("meshPanel1"));
    ASSERT_TRUE(loaded && empty);
    QStringList shown;
    for (QWidget* panel : {loaded, empty}) {
        for (const QLabel* label : panel->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                shown << label->text();
        for (const QPushButton* button : panel->findChildren<QPushButton*>())
            shown << button->text();
    }
    const QStringList expected {Lang::tr("it", "cmp_panel_current_scan"),
        Lang::tr("it", "cmp_panel_previous_scan"), Lang::tr("it", "cmp_file_btn"),
        Lang::tr("it", "cmp_empty_compare"), Lang::tr("it", "cmp_empty_body"),
        Lang::tr("it", "cmp_from_this_computer"), Lang::tr("it", "cmp_no_file_selected")};
    for (const QString& text : expected)
        EXPECT_TRUE(shown.contains(text)) << "not shown: " << text.toStdString();
    // The loaded scan's counts line, whatever the counts.
    const QString counts = Lang::tr("it", "cmp_vertex_face").section(QStringLiteral("%1"), 0, 0);
    EXPECT_TRUE(std::any_of(shown.cbegin(), shown.cend(), [&](const QString& t) {
        return t.startsWith(counts);
    })) << "the counts line is not in Italian";
    for (const char* key : {"cmp_panel_current_scan", "cmp_empty_body", "cmp_from_this_computer"})
        EXPECT_FALSE(shown.contains(Lang::tr("en", key))) << "still in English: " << key;
    store->setLanguage(before);
}

TEST(ModelCompareWorkspace, LoadingIntoAMissingPanelAddsPanelsUpToFive)
{
    WorkspaceFixture f;
    const QString first = f.files.stl(QStringLiteral("first.stl"), 100.0);
    const QString second = f.files.stl(QStringLiteral("second.stl"), 80.0);

    f.workspace.loadScanFile(4, first);
    EXPECT_EQ(f.workspace.panelCount(), 5);
    EXPECT_TRUE(f.workspace.slotLoaded(4));
    EXPECT_EQ(f.workspace.slotKey(4), QStringLiteral("local:") + first);
    EXPECT_EQ(f.workspace.loadedScanCount(), 1);
    EXPECT_FALSE(f.workspace.hasFirstScan());

    // A sixth panel is never made: nothing is loaded.
    f.workspace.loadScanFile(5, second);
    EXPECT_EQ(f.workspace.panelCount(), 5);
    EXPECT_EQ(f.workspace.loadedScanCount(), 1);
    f.workspace.onAddPanel();
    EXPECT_EQ(f.workspace.panelCount(), 5);

    // An empty path does nothing, not even add panels.
    ModelCompareWorkspace fresh(nullptr, "");
    fresh.loadScanFile(3, QString());
    EXPECT_EQ(fresh.panelCount(), 2);
    EXPECT_TRUE(f.dialogs->asked.empty());
}

TEST(ModelCompareWorkspace, TheSameScanIsRefusedInASecondPanel)
{
    WorkspaceFixture f;
    const QString head = f.files.stl(QStringLiteral("head.stl"));
    f.workspace.loadScanFile(0, head);
    ASSERT_TRUE(f.workspace.hasFirstScan());

    // The same file, then another file with the same name and size.
    QTemporaryDir other;
    const QString copy = other.filePath(QStringLiteral("head.stl"));
    ASSERT_TRUE(QFile::copy(head, copy));
    for (const QString& path : {head, copy}) {
        f.dialogs->asked.clear();
        f.workspace.loadScanFile(1, path);
        EXPECT_FALSE(f.workspace.slotLoaded(1)) << path.toStdString();
        ASSERT_EQ(f.dialogs->asked.size(), 1u);
        EXPECT_EQ(f.dialogs->asked[0].text,
            Lang::tr("cmp_scan_already_loaded").arg(Lang::tr("cmp_panel_current_scan")));
    }
}

TEST(ModelCompareWorkspace, AFileThatCannotBeReadEmptiesThePanelAndSaysWhy)
{
    WorkspaceFixture f;
    f.workspace.loadScanFile(1, f.files.stl(QStringLiteral("before.stl")));
    ASSERT_TRUE(f.workspace.slotLoaded(1));

    const QString broken = f.files.text(QStringLiteral("broken.dat"), "not a mesh at all\n");
    f.workspace.loadScanFile(1, broken);
    EXPECT_FALSE(f.workspace.slotLoaded(1));
    EXPECT_EQ(f.workspace.slotMesh(1), nullptr); // the old scan is no longer shown
    EXPECT_EQ(f.workspace.loadedScanCount(), 0);
    ASSERT_EQ(f.dialogs->asked.size(), 1u);
    EXPECT_TRUE(f.dialogs->asked[0].text.startsWith(
        Lang::tr("cmp_scan_load_failed").arg(QStringLiteral("broken.dat"), QString())));
}

// The size is written with the interface language's decimal separator ("374,4 KB" in Italian).
TEST(ModelCompareWorkspace, ScanFileLabelGivesTheSizeInItsUnit)
{
    struct Case {
        const char* separator;
        qint64 size;
        const char* expected;
    };
    for (const Case& c : {Case {".", 0, "head.ply"}, Case {".", 1023, "head.ply  ·  1023 B"},
             Case {".", 1024, "head.ply  ·  1.0 KB"}, Case {".", 1048575, "head.ply  ·  1024.0 KB"},
             Case {".", 1048576, "head.ply  ·  1.00 MB"}, Case {",", 383385, "head.ply  ·  374,4 KB"},
             Case {",", 1572864, "head.ply  ·  1,50 MB"}}) {
        const ortivex::measure::DecimalSeparatorScope separator(QString::fromLatin1(c.separator));
        EXPECT_EQ(ModelCompareWorkspace::scanFileLabel(QStringLiteral("head.ply"), c.size).toStdString(), c.expected)
            << c.size;
    }
}

TEST(ModelCompareWorkspace, RemovingAPanelRenumbersTheRestAndKeepsThePair)
{
    WorkspaceFixture f;
    f.workspace.onAddPanel();
    f.workspace.onAddPanel();
    ASSERT_EQ(f.workspace.panelCount(), 4);
    const QString second = f.files.stl(QStringLiteral("second.stl"), 70.0);
    const QString third = f.files.stl(QStringLiteral("third.stl"));
    f.workspace.loadScanFile(1, second);
    f.workspace.loadScanFile(3, third);
    f.workspace.setComparePair(0, 3);
    ASSERT_EQ(f.workspace.series().count(), 2);
    // The timeline picks the third scan: its panel is highlighted.
    f.workspace.setActiveSeriesIndex(f.workspace.series().indexOf(QStringLiteral("local:") + third));
    QWidget* highlighted = f.workspace.findChild<QWidget*>(QStringLiteral("meshPanel3"));
    ASSERT_NE(highlighted, nullptr);
    EXPECT_TRUE(highlighted->styleSheet().contains(QStringLiteral("2px solid")));

    f.workspace.removePanel(1);
    EXPECT_EQ(f.workspace.panelCount(), 3);
    EXPECT_EQ(f.workspace.slotKey(2), QStringLiteral("local:") + third);
    EXPECT_EQ(f.workspace.compareB(), 2); // still the same scan
    EXPECT_EQ(f.workspace.panelTitle(2), Lang::tr("cmp_panel_nth_scan").arg(3));
    // The removed scan left the series; no panel keeps the highlight.
    EXPECT_LT(f.workspace.series().indexOf(QStringLiteral("local:") + second), 0);
    EXPECT_EQ(f.workspace.series().count(), 1);
    for (QWidget* frame :
        f.workspace.findChildren<QWidget*>(QRegularExpression(QStringLiteral("^meshPanel\\d$"))))
        EXPECT_FALSE(frame->styleSheet().contains(QStringLiteral("2px solid")))
            << frame->objectName().toStdString();
    // The later panels' buttons are renamed and bound to their new index.
    QPushButton* cloud
        = f.workspace.findChild<QPushButton*>(QStringLiteral("tutorial.headCompare.mesh3.cloudButton"));
    ASSERT_NE(cloud, nullptr);
    EXPECT_EQ(cloud->parentWidget()->parentWidget()->objectName(), QStringLiteral("meshPanel2"));
    EXPECT_EQ(f.workspace.findChild<QPushButton*>(QStringLiteral("tutorial.headCompare.mesh4.cloudButton")),
        nullptr);

    f.workspace.removePanel(0);
    f.workspace.removePanel(0); // two panels stay
    EXPECT_EQ(f.workspace.panelCount(), 2);
}

// The comparison's analyses (asymmetry, anthropometry, volumes) start again
// whenever its scans change: a local load, the hand-over from the head
// analysis steps, a removal. Each run asks once for every loaded scan.
TEST(ModelCompareWorkspace, ItsAnalysisRestartsWhenItsScansChange)
{
    testsupport::ScopedDialogProvider dialogs;
    ScanFiles files;
    EventBus bus;
    testsupport::EventRecorder recorder(bus);
    recorder.watch<AsymmetryCalculationRequestedEvent>("asym")
        .watch<BasicAnthropometryCalculationRequestedEvent>("anthro");
    ModelCompareWorkspace workspace {&bus, "patient-1"};
    std::size_t asked = 0;
    const auto newRequests = [&] {
        const std::size_t now = recorder.count<AsymmetryCalculationRequestedEvent>();
        EXPECT_EQ(recorder.count<BasicAnthropometryCalculationRequestedEvent>(), now);
        return now - std::exchange(asked, now);
    };

    workspace.loadScanFile(1, files.stl(QStringLiteral("first.stl"), 80.0));
    EXPECT_EQ(newRequests(), 0u) << "one scan: nothing to compare";
    workspace.loadScanFile(2, files.stl(QStringLiteral("second.stl"), 90.0));
    EXPECT_EQ(newRequests(), 2u) << "the second local load";
    workspace.loadScanFile(3, files.stl(QStringLiteral("third.stl"), 100.0));
    EXPECT_EQ(newRequests(), 3u) << "the third local load";
    workspace.adoptMainFlowScan(
        testsupport::MeshFactory::cube(110.0, 2), QStringLiteral("head.ply"), QString());
    EXPECT_EQ(newRequests(), 4u) << "the hand-over from the head analysis steps";
    workspace.removePanel(2);
    EXPECT_EQ(newRequests(), 3u) << "a removal";
    // The last run asks about the three scans still shown, the removed one not.
    const auto requests = recorder.all<AsymmetryCalculationRequestedEvent>();
    ASSERT_GE(requests.size(), 3u);
    std::set<const vtkPolyData*> asked3;
    for (std::size_t i = requests.size() - 3; i < requests.size(); ++i)
        asked3.insert(requests[i].meshA.GetPointer());
    EXPECT_EQ(asked3,
        (std::set<const vtkPolyData*> {workspace.slotMesh(0), workspace.slotMesh(1), workspace.slotMesh(2)}));
}

TEST(ModelCompareWorkspace, TheWorkflowScanIsSharedAndComesBackFromTheTools)
{
    WorkspaceFixture f;
    const vtkSmartPointer<vtkPolyData> head = testsupport::MeshFactory::cube(100.0, 2);
    f.workspace.adoptMainFlowScan(head, QStringLiteral("head.ply"), QString());
    EXPECT_TRUE(f.workspace.hasFirstScan());
    EXPECT_TRUE(f.workspace.isShowingMesh(head)); // the very object, not a copy
    EXPECT_TRUE(f.workspace.slotAligned(0));
    EXPECT_FALSE(f.workspace.isShowingMesh(nullptr));
    f.workspace.adoptMainFlowScan(vtkSmartPointer<vtkPolyData>::New(), QStringLiteral("empty"), QString());
    EXPECT_TRUE(f.workspace.isShowingMesh(head));

    // Without a handler the tools cannot be started.
    const QString previous = f.files.stl(QStringLiteral("previous.stl"));
    f.workspace.loadScanFile(1, previous);
    f.workspace.requestToolSession(1);
    ASSERT_EQ(f.dialogs->asked.size(), 1u);
    EXPECT_EQ(f.dialogs->asked[0].text, Lang::tr("cmp_tools_not_connected"));
    EXPECT_FALSE(f.workspace.hasWaitingSlot());

    // A refusing handler leaves nothing waiting; an accepting one does.
    // Each hand-over is confirmed first; a declined one hands nothing over.
    std::vector<CompareWorkspaceView::ToolSessionRequest> requests;
    bool accept = false;
    f.workspace.setToolSessionHandler([&](const CompareWorkspaceView::ToolSessionRequest& r) {
        requests.push_back(r);
        return accept;
    });
    f.workspace.requestToolSession(1);
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(f.dialogs->confirmTexts.back(),
        std::make_pair(Lang::tr("measurement_start"), Lang::tr("cmp_cancel")));
    const int entry = f.workspace.series().indexOf(f.workspace.slotKey(1));
    EXPECT_EQ(f.dialogs->asked.back().caption,
        Lang::tr("cmp_tools_confirm_title").arg(QStringLiteral("T%1").arg(entry + 1)));
    f.dialogs->buttonAnswers.push_back(QMessageBox::Yes);
    f.workspace.requestToolSession(1);
    EXPECT_FALSE(f.workspace.hasWaitingSlot());
    EXPECT_EQ(f.dialogs->asked.back().text, Lang::tr("cmp_tools_failed"));
    accept = true;
    f.dialogs->buttonAnswers.push_back(QMessageBox::Yes);
    f.workspace.requestToolSession(1);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].filePath, previous);
    EXPECT_EQ(requests[1].scanKey, QStringLiteral("local:") + previous);
    EXPECT_TRUE(requests[1].cloudKey.isEmpty());
    EXPECT_EQ(requests[1].patientId, QStringLiteral("patient-1"));
    EXPECT_TRUE(f.workspace.hasWaitingSlot());

    const vtkSmartPointer<vtkPolyData> edited = testsupport::MeshFactory::cube(90.0, 2);
    f.workspace.attachMainFlowMesh(edited);
    EXPECT_FALSE(f.workspace.hasWaitingSlot());
    EXPECT_EQ(f.workspace.slotMesh(1), edited.GetPointer());
    EXPECT_TRUE(f.workspace.slotAligned(1));
    EXPECT_EQ(f.workspace.slotMesh(0), head.GetPointer());
}

TEST(ModelCompareWorkspace, ReportsGoToTheExporterWithTheirScans)
{
    WorkspaceFixture f;
    std::vector<CompareReportRequest> requests;
    const auto previousExporter = ModelCompareWorkspace::setReportExporter(
        [&](const CompareReportRequest& request) { requests.push_back(request); });

    // Nothing loaded: the single report asks for a scan first; a comparison
    // without two scans falls back to it.
    f.workspace.onExportSinglePdf();
    f.workspace.onExportComparePdf();
    ASSERT_EQ(f.dialogs->asked.size(), 2u);
    EXPECT_EQ(f.dialogs->asked[1].text, Lang::tr("cmp_load_mesh1_first"));
    EXPECT_TRUE(requests.empty());

    const vtkSmartPointer<vtkPolyData> head = testsupport::MeshFactory::cube(100.0, 2);
    QMap<QString, QImage> photos {{QStringLiteral("front"), QImage(4, 4, QImage::Format_RGB32)}};
    f.workspace.setCranialImagesProvider([photos] { return photos; });
    // The capture step's five standard views of the workflow's head.
    QMap<QString, QImage> captured;
    for (const char* view : {"top", "front", "back", "right", "left"})
        captured.insert(QLatin1String(view), QImage(6, 6, QImage::Format_RGB32));
    f.workspace.setCapturedViewsProvider([captured] { return captured; });
    const std::array<double, 3> leftEar {-62.0, 0.5, 0.0}, rightEar {62.0, -0.3, 0.0};
    f.workspace.setEarLandmarksProvider([&] { return std::optional(std::make_pair(leftEar, rightEar)); });
    f.workspace.adoptMainFlowScan(head, QStringLiteral("head.ply"), QString());
    f.workspace.loadScanFile(1, f.files.stl(QStringLiteral("earlier.stl")));
    // Dated earlier, the scan of panel B is the previous one.
    f.workspace.setScanDateDialog(
        [](QWidget*, const ScanSeriesEntry&, int, bool) { return std::optional<QDate>(QDate(2020, 1, 1)); });
    f.workspace.editScanDate(f.workspace.series().indexOf(f.workspace.slotKey(1)));
    int targetsAsked = 0;
    f.workspace.setReportTargetDialog([&](QWidget*, const QString&, const QString& suggested) {
        ++targetsAsked;
        CranialReportTarget target;
        target.pdfPath = f.files.dir.filePath(suggested);
        return std::optional<CranialReportTarget>(target);
    });

    f.workspace.onExportComparePdf();
    f.workspace.onExportSinglePdf();
    ASSERT_EQ(requests.size(), 2u);
    const CompareReportRequest& compare = requests[0];
    EXPECT_EQ(compare.kind, CompareReportRequest::Kind::Compare);
    ASSERT_EQ(compare.scans.size(), 2);
    EXPECT_EQ(compare.scans[0].name, QStringLiteral("earlier.stl")); // the earlier scan first
    EXPECT_EQ(compare.scans[0].scanDate, QDate(2020, 1, 1));
    EXPECT_FALSE(compare.scans[0].sliceRows.isEmpty()); // measured while the report was prepared
    ASSERT_TRUE(compare.target.has_value());
    EXPECT_TRUE(compare.target->pdfPath.endsWith(Lang::tr("cmp_file_compare_pdf")));
    EXPECT_EQ(targetsAsked, 2);
    EXPECT_TRUE(compare.scans[0].manualImages.isEmpty());
    EXPECT_EQ(compare.scans[1].mesh.GetPointer(), head.GetPointer());
    EXPECT_EQ(compare.scans[1].manualImages.keys(), photos.keys()); // the session's photos go with its scan
    // And its placed ears, which every report measures its ear shift between; no other scan has them.
    EXPECT_TRUE(compare.scans[1].ears.valid);
    EXPECT_EQ(compare.scans[1].ears.left, leftEar);
    EXPECT_EQ(compare.scans[1].ears.right, rightEar);
    EXPECT_FALSE(compare.scans[0].ears.valid);
    EXPECT_EQ(requests[1].kind, CompareReportRequest::Kind::Single);
    ASSERT_EQ(requests[1].scans.size(), 1);
    EXPECT_EQ(requests[1].scans[0].mesh.GetPointer(), head.GetPointer());
    EXPECT_TRUE(requests[1].scans[0].ears.valid);
    // Both routes print the capture step's views of the workflow's scan, and only of it.
    EXPECT_EQ(compare.scans[1].views.keys(), captured.keys());
    EXPECT_EQ(requests[1].scans[0].views.keys(), captured.keys());
    for (const QString& view : compare.scans[0].views.keys())
        EXPECT_NE(compare.scans[0].views.value(view).size(), QSize(6, 6)) << view.toStdString();

    EXPECT_EQ(requests.size(), 2u);
    ModelCompareWorkspace::setReportExporter(previousExporter);
}

TEST(ModelCompareWorkspace, PickingTheOtherSelectorsScanMovesThatSelectorAside)
{
    WorkspaceFixture f;
    f.workspace.onAddPanel(); // three panels
    const QList<QComboBox*> combos = f.workspace.findChildren<QComboBox*>();
    ASSERT_EQ(combos.size(), 2);
    QComboBox* comboA = combos[0];
    QComboBox* comboB = combos[1];
    struct Case {
        int a, b; ///< the pair before
        bool pickInB; ///< which selector the user changes
        int picked;
        int expectA, expectB;
    };
    const Case cases[] = {
        {0, 1, true, 0, 1, 0}, // B takes A's scan: A moves to the next one
        {1, 2, true, 1, 2, 1}, // from the middle too
        {2, 0, true, 2, 1, 2}, // A on the last scan moves to the previous one
        {0, 2, false, 2, 2, 1}, // A takes B's scan: B moves aside
    };
    for (const Case& c : cases) {
        f.workspace.setComparePair(c.a, c.b);
        (c.pickInB ? comboB : comboA)->setCurrentIndex(c.picked);
        EXPECT_EQ(f.workspace.compareA(), c.expectA) << c.a << c.b << c.picked;
        EXPECT_EQ(f.workspace.compareB(), c.expectB) << c.a << c.b << c.picked;
    }
}

} // namespace

TEST(ModelCompareWorkspace, LoadedScansAreMeasuredInTheBackgroundAndSummedUpOnTheTimeline)
{
    WorkspaceFixture f;
    TimelineStrip* strip = f.workspace.timelineStrip();
    ASSERT_NE(strip, nullptr);
    f.workspace.loadScanFile(0, f.files.stl(QStringLiteral("tall.stl"), 100.0));
    EXPECT_TRUE(strip->isHidden()); // one scan: nothing to compare
    f.workspace.loadScanFile(1, f.files.stl(QStringLiteral("short.stl"), 80.0));
    ASSERT_TRUE(settleUntil([&] {
        return !f.workspace.sliceMeasurementRunning(f.workspace.slotKey(0))
            && !f.workspace.sliceMeasurementRunning(f.workspace.slotKey(1));
    }));

    // Only the default levels the head spans with 4 mm to spare: the 100 mm
    // cube reaches z = 50, the 80 mm one z = 40. The earlier scan is also
    // measured at the newest head's widest slice, the plane the summary
    // judges on, whichever measurement finished first.
    const int newest = f.workspace.series().indexOf(f.workspace.slotKey(0)) == 1 ? 0 : 1;
    const int widest = f.workspace.newestWidestLevel();
    EXPECT_GT(widest, 0);
    EXPECT_EQ(cachedLevels(f.workspace, newest), newest == 0 ? (QList<int> {30, 40}) : (QList<int> {30}));
    EXPECT_EQ(cachedLevels(f.workspace, 1 - newest),
        mergeSliceLevels(newest == 0 ? QList<int> {30} : QList<int> {30, 40}, {widest}));
    EXPECT_EQ(f.workspace.scanDataById().findScanData(f.workspace.slotKey(0))->sliceSource, DataSourceLocal);

    EXPECT_FALSE(strip->isHidden());
    ASSERT_EQ(strip->cards().size(), 2);
    for (const TimelineCard& card : strip->cards()) {
        EXPECT_TRUE(card.loaded);
        EXPECT_EQ(card.statusKind, 1); // local rows, no views: partial
    }
    // Without the report's summary levels no CVAI is known: the count caption, never "-1.0".
    EXPECT_EQ(strip->captionLabel()->text(),
        Lang::tr("cmp_summary_count").arg(2).arg(Lang::tr("cmp_summary_auto_oldest")));

    // With them both scans meet at 30 mm; a square slice has a CVAI of 0.
    ModelCompareWorkspace::SummaryRules rules;
    rules.summaryLevels = [](const QList<QList<HeadSlicerSliceRow>>& rows, int, int, int) {
        return QList<int>(rows.size(), 30);
    };
    rules.verdictText = [](const char* key) { return QString::fromLatin1(key); };
    const auto previous = ModelCompareWorkspace::setSummaryRules(rules);
    f.workspace.setBaseline(0);
    EXPECT_EQ(strip->captionLabel()->text(),
        Lang::tr("cmp_summary_delta")
            .arg(1)
            .arg(2)
            .arg(QStringLiteral("0.0"), QStringLiteral("0.0"), QStringLiteral("clr_stable_noise_band")));
    ASSERT_EQ(strip->cards().size(), 2);
    EXPECT_NEAR(strip->cards()[0].cvai, 0.0, 1e-6);
    ModelCompareWorkspace::setSummaryRules(previous);
}

TEST(ModelCompareWorkspace, ARecomputeWhileMeasuringKeepsOnlyTheNewestRun)
{
    WorkspaceFixture f;
    f.workspace.loadScanFile(0, f.files.stl(QStringLiteral("a.stl"), 100.0));
    f.workspace.loadScanFile(1, f.files.stl(QStringLiteral("b.stl"), 100.0));
    const QString key = f.workspace.slotKey(0);
    const int entry = f.workspace.series().indexOf(key);
    f.workspace.recomputeSeriesEntry(entry);
    f.workspace.recomputeSeriesEntry(entry);
    EXPECT_TRUE(f.workspace.sliceMeasurementRunning(key));
    ASSERT_TRUE(settleUntil([&] { return !f.workspace.sliceMeasurementRunning(key); }));
    EXPECT_EQ(cachedLevels(f.workspace, 0), (QList<int> {30, 40}));
    // Nothing restarts on its own afterwards.
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.workspace.sliceMeasurementRunning(key));
}

// The earlier scan is measured again at the newest head's widest slice only
// once: a scan whose head gives no row there (the cut falls between its two
// shells, and only the larger is the head) is not measured again and again.
TEST(ModelCompareWorkspace, AnEarlierScanIsAskedForTheNewestWidestSliceOnce)
{
    WorkspaceFixture f;
    // Debris below the ear plane and the head above it: the bounds span 14 mm, the head does not.
    vtkNew<vtkTransform> downward;
    downward->Translate(0.0, 0.0, -5.0);
    vtkNew<vtkTransformPolyDataFilter> debris;
    debris->SetInputData(testsupport::MeshFactory::cube(20.0, 2));
    debris->SetTransform(downward);
    vtkNew<vtkTransform> upward;
    upward->Translate(0.0, 0.0, 42.0);
    vtkNew<vtkTransformPolyDataFilter> head;
    head->SetInputData(testsupport::MeshFactory::cube(40.0, 4));
    head->SetTransform(upward);
    vtkNew<vtkAppendPolyData> both;
    both->AddInputConnection(debris->GetOutputPort());
    both->AddInputConnection(head->GetOutputPort());
    both->Update();
    f.workspace.loadScanFile(
        0, f.files.stl(QStringLiteral("newest.stl"), testsupport::MeshFactory::ellipsoidHead()));
    f.workspace.loadScanFile(1, f.files.stl(QStringLiteral("earlier.stl"), both->GetOutput()));
    // Undated scans of one day: the first panel's is the newer one.
    ASSERT_EQ(f.workspace.series().indexOf(f.workspace.slotKey(0)), 1);
    const QString earlier = f.workspace.slotKey(1);
    ASSERT_TRUE(settleUntil([&] {
        return !f.workspace.sliceMeasurementRunning(f.workspace.slotKey(0))
            && !f.workspace.sliceMeasurementRunning(f.workspace.slotKey(1));
    }));
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(f.workspace.sliceMeasurementRunning(earlier));
    const int widest = f.workspace.newestWidestLevel();
    ASSERT_GT(widest, 0);
    const ScanDerivedData* data = f.workspace.scanDataById().findScanData(earlier);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->askedLevels.contains(widest));
    EXPECT_FALSE(sliceRowLevels(data->sliceRows).contains(widest));
    EXPECT_FALSE(sliceRowLevels(data->sliceRows).isEmpty()) << "the head above the gap has its rows";
}

TEST(ModelCompareWorkspace, AScanWhoseSlicesGiveNoRowsIsNotMeasuredAgainAndAgain)
{
    WorkspaceFixture f;
    // An open upright sheet spans every level, but no cut of it closes.
    vtkNew<vtkPolyData> sheet;
    vtkNew<vtkPoints> points;
    for (const auto& p :
        {std::array {-50.0, 0.0, -50.0}, {50.0, 0.0, -50.0}, {50.0, 0.0, 50.0}, {-50.0, 0.0, 50.0}})
        points->InsertNextPoint(p.data());
    vtkNew<vtkCellArray> triangles;
    triangles->InsertNextCell({0, 1, 2});
    triangles->InsertNextCell({0, 2, 3});
    sheet->SetPoints(points);
    sheet->SetPolys(triangles);
    f.workspace.loadScanFile(0, f.files.stl(QStringLiteral("sheet.stl"), sheet));
    f.workspace.loadScanFile(1, f.files.stl(QStringLiteral("head.stl"), 100.0));
    ASSERT_TRUE(f.workspace.slotLoaded(0));
    const QString key = f.workspace.slotKey(0);
    ASSERT_TRUE(settleUntil([&] { return !f.workspace.sliceMeasurementRunning(key); }));
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(f.workspace.sliceMeasurementRunning(key));
    EXPECT_TRUE(cachedLevels(f.workspace, 0).isEmpty());
}

TEST(ModelCompareWorkspace, TheFollowUpReportTakesTheLoadedSeriesWithItsBaseline)
{
    WorkspaceFixture f;
    std::vector<FollowUpReportRequest> written;
    FollowUpReportResult answer {true, {}};
    const auto previousWriter = setFollowUpReportWriter([&](const FollowUpReportRequest& request) {
        written.push_back(request);
        return answer;
    });
    int targetsAsked = 0;
    f.workspace.setReportTargetDialog([&](QWidget*, const QString&, const QString& suggested) {
        ++targetsAsked;
        CranialReportTarget target;
        target.patient.fullName = QStringLiteral("Test Patient");
        target.pdfPath = f.files.dir.filePath(suggested);
        return std::optional<CranialReportTarget>(target);
    });

    // One scan: nothing to follow, and no question asked first.
    f.workspace.loadScanFile(0, f.files.stl(QStringLiteral("one.stl"), 100.0));
    f.workspace.onExportLongitudinalPdf();
    ASSERT_FALSE(f.dialogs->asked.empty());
    EXPECT_EQ(f.dialogs->asked.back().text, Lang::tr("cmp_followup_min2_loaded"));
    EXPECT_EQ(targetsAsked, 0);

    f.workspace.loadScanFile(1, f.files.stl(QStringLiteral("two.stl"), 90.0));
    f.workspace.loadScanFile(2, f.files.stl(QStringLiteral("three.stl"), 80.0));
    const QString pinned = f.workspace.slotKey(1);
    f.workspace.setBaseline(f.workspace.series().indexOf(pinned));
    f.dialogs->buttonAnswers.push_back(QMessageBox::No); // without the automatic summary
    f.workspace.onExportLongitudinalPdf();
    ASSERT_EQ(written.size(), 1u);
    const FollowUpReportRequest& request = written[0];
    EXPECT_FALSE(request.includeAutoSummary);
    EXPECT_EQ(request.patient.fullName, QStringLiteral("Test Patient"));
    EXPECT_TRUE(request.outputPath.endsWith(Lang::tr("cmp_file_followup_pdf")));
    ASSERT_EQ(request.scans.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const FollowUpReportScan& scan = request.scans[i];
        EXPECT_EQ(scan.timePoint, QStringLiteral("T%1").arg(i + 1));
        EXPECT_EQ(scan.key, f.workspace.series().at(i).id);
        EXPECT_TRUE(scan.cloudKey.isEmpty()); // local scans
        EXPECT_NE(scan.mesh, nullptr);
        EXPECT_EQ(scan.dateOrigin, 3); // no scan date: the day it was added
    }
    EXPECT_EQ(request.scans[request.baselineIndex].key, pinned);
    EXPECT_TRUE(request.scans[request.baselineIndex].baseline);

    // A writer failure names the file and says why.
    answer = {false, QStringLiteral("disk full")};
    f.workspace.onExportLongitudinalPdf();
    EXPECT_EQ(written.size(), 2u);
    setFollowUpReportWriter(previousWriter);
}

TEST(ModelCompareWorkspace, TheTimelineCardActionsReachTheirScans)
{
    WorkspaceFixture f;
    f.workspace.loadScanFile(0, f.files.stl(QStringLiteral("first.stl"), 100.0));
    f.workspace.loadScanFile(1, f.files.stl(QStringLiteral("second.stl"), 90.0));
    ASSERT_TRUE(settleUntil([&] {
        return !f.workspace.sliceMeasurementRunning(f.workspace.slotKey(0))
            && !f.workspace.sliceMeasurementRunning(f.workspace.slotKey(1));
    }));
    TimelineStrip* strip = f.workspace.timelineStrip();
    const auto action = [strip](const QString& name) {
        QAction* found = strip->findChild<QAction*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    };

    // Edit date on the newest card: the scan moves to the front of the series.
    const QString newest = f.workspace.series().at(1).id;
    f.workspace.setScanDateDialog(
        [](QWidget*, const ScanSeriesEntry&, int, bool) { return std::optional<QDate>(QDate(2020, 1, 1)); });
    if (QAction* edit = action(QStringLiteral("timelineEditScanDate1")))
        edit->trigger();
    EXPECT_EQ(f.workspace.series().at(0).id, newest);
    EXPECT_EQ(strip->cards().size(), 2);

    // Recompute measures that scan again.
    if (QAction* recompute = action(QStringLiteral("timelineRecompute0")))
        recompute->trigger();
    EXPECT_TRUE(f.workspace.sliceMeasurementRunning(newest));
    ASSERT_TRUE(settleUntil([&] { return !f.workspace.sliceMeasurementRunning(newest); }));

    // Start tools hands the card's scan, not the panel of the same number, to the handler.
    std::vector<QString> handedOver;
    f.workspace.setToolSessionHandler([&](const CompareWorkspaceView::ToolSessionRequest& request) {
        handedOver.push_back(request.scanKey);
        return true;
    });
    f.dialogs->buttonAnswers.push_back(QMessageBox::Yes); // the hand-over's confirmation
    if (QAction* tools = action(QStringLiteral("timelineStartTools0")))
        tools->trigger();
    ASSERT_EQ(handedOver.size(), 1u);
    EXPECT_EQ(handedOver[0], newest);
}

namespace {

/// A scan check that warns about every undated scan (with the date fix) and
/// every scan aligned on its principal axes only (with the alignment fix).
ModelCompareWorkspace::SummaryRules datingRules()
{
    namespace preflight = cranialreport::preflight;
    ModelCompareWorkspace::SummaryRules rules;
    rules.checkScans = [](const QList<preflight::ScanInfo>& scans, bool comparison) {
        QList<preflight::Issue> issues;
        for (int i = 0; i < scans.size(); ++i) {
            if (comparison && !scans[i].date.isValid())
                issues.append({preflight::Warning, preflight::EnterDate, i, scans[i].label});
            if (scans[i].autoAxisOnly)
                issues.append({preflight::Warning, preflight::Align, i, scans[i].label});
            if (!scans[i].hasMeasurements)
                issues.append({preflight::Info, preflight::None, i, scans[i].label});
        }
        return issues;
    };
    return rules;
}

} // namespace

TEST(ModelCompareWorkspace, ThePreCheckBadgeCountsTheSeriesWarningsAndTheReviewFixesThem)
{
    WorkspaceFixture f;
    const auto previousRules = ModelCompareWorkspace::setSummaryRules(datingRules());
    QToolButton* badge = f.workspace.timelineStrip()->preflightBadge();
    f.workspace.loadScanFile(0, f.files.stl(QStringLiteral("first.stl"), 100.0));
    EXPECT_TRUE(badge->isHidden()); // one scan: no series to check

    f.workspace.loadScanFile(1, f.files.stl(QStringLiteral("second.stl"), 90.0));
    // Both undated, both without a stored history (principal axes only).
    EXPECT_FALSE(badge->isHidden());
    EXPECT_EQ(badge->text(), Lang::tr("cmp_preflight_badge").arg(4));
    const QStringList keys = f.workspace.loadedSeriesKeys();
    const QList<cranialreport::preflight::ScanInfo> records = f.workspace.preflightScanRecords(keys);
    ASSERT_EQ(records.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(
            records[i].label, QStringLiteral("T%1 · %2").arg(i + 1).arg(f.workspace.series().at(i).label));
        EXPECT_TRUE(records[i].hasMeasurements); // loaded with a mesh, rows or not
        EXPECT_TRUE(records[i].autoAxisOnly);
    }

    // The badge opens the review; its date fix dates the scan the issue names.
    std::vector<QString> dated;
    f.workspace.setScanDateDialog([&](QWidget*, const ScanSeriesEntry& entry, int, bool) {
        dated.push_back(entry.id);
        return std::optional<QDate>(QDate(2021, 6, 1));
    });
    std::vector<CranialReportPreflightDialog::Mode> modes;
    f.workspace.setPreflightDialog([&](QWidget*, CranialReportPreflightDialog::Mode mode,
                                       const CranialReportPreflightDialog::Collect& collect,
                                       const CranialReportPreflightDialog::FixFunction& fix) {
        modes.push_back(mode);
        for (const cranialreport::preflight::Issue& issue : collect()) {
            if (issue.fix == cranialreport::preflight::EnterDate && issue.scanIndex == 1) {
                EXPECT_EQ(fix(issue), CranialReportPreflightDialog::Recheck);
                break;
            }
        }
        return false;
    });
    badge->click();
    EXPECT_EQ(modes, std::vector {CranialReportPreflightDialog::Review});
    EXPECT_EQ(dated, std::vector {keys[1]});
    EXPECT_EQ(badge->text(), Lang::tr("cmp_preflight_badge").arg(3));

    // A date fix without a scan takes the first undated one; an alignment fix
    // without a tool session keeps the dialog open.
    const QStringList now = f.workspace.loadedSeriesKeys();
    EXPECT_EQ(f.workspace.applyPreflightFix({1, cranialreport::preflight::EnterDate, -1, {}}, now),
        CranialReportPreflightDialog::Recheck);
    EXPECT_EQ(dated, (std::vector {keys[1], keys[0]}));
    EXPECT_EQ(f.workspace.applyPreflightFix({1, cranialreport::preflight::Align, 0, {}}, now),
        CranialReportPreflightDialog::Recheck);
    EXPECT_EQ(f.dialogs->asked.back().text, Lang::tr("cmp_tools_not_connected"));
    EXPECT_EQ(badge->text(), Lang::tr("cmp_preflight_badge").arg(2));
    // Handed to the main flow for its alignment, the scan leaves the pre-check: no report.
    f.workspace.setToolSessionHandler([](const CompareWorkspaceView::ToolSessionRequest&) { return true; });
    f.dialogs->buttonAnswers.push_back(QMessageBox::Yes);
    EXPECT_EQ(f.workspace.applyPreflightFix({1, cranialreport::preflight::Align, 0, {}}, now),
        CranialReportPreflightDialog::Leave);
    EXPECT_TRUE(f.workspace.hasWaitingSlot());
    ModelCompareWorkspace::setSummaryRules(previousRules);
}

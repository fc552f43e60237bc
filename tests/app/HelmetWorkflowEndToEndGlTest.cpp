// The helmet design workspace end to end, in the program started as main()
// starts it and worked only through its own widgets: an aligned synthetic head
// is opened from the import page and closed; the cross-section panel's CI and
// CVAI are checked against the head's closed form; the target (CVAI, CI,
// growth allowance) is set with the keyboard, built and confirmed, undone and
// redone from the step rail; the head is cut below the ears with the helmet
// lines, split by the lid with its locks, vented, thickened into a shell and
// unwrapped; the validate page measures it, the checklist and approval are
// ticked, and Export Helmet STL refuses while the gate is closed. Once the gate
// opens, the exported file is read back and checked (closed, manifold, vents
// through the wall, clear of the head, wall thickness), and the helmet
// clinical report is written and read as text.
//
// Screenshots of every step land beside the test binary ("helmet-e2e-screens");
// the longest pause of the main thread per step is printed at the end.
#include "support/ProgramHarness.h"
#include "support/ProgramFlow.h"
#include "support/ScriptedDialogProvider.h"
#include "support/SyntheticHead.h"

#include "app/WorkspaceRuntime.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "tools/helmet/HelmetSession.h"
#include "ui/components/cranial/CrossSectionPanel.h"
#include "ui/components/tools/CropTool.h"
#include "ui/components/tools/HelmetValidateExportTool.h"
#include "ui/components/tools/HsdFlattenTool.h"
#include "ui/components/tools/HsdHoleTool.h"
#include "ui/components/tools/HsdLidTool.h"
#include "ui/components/tools/VolumeTool.h"
#include "ui/dialogs/CranialPatientRecordDialog.h"
#include "ui/dialogs/CranialReportProgressDialog.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspaces/WorkspaceModel.h"
#include "workspaces/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkMath.h>
#include <vtkGenericCell.h>
#include <vtkIdTypeArray.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkPolyDataNormals.h>
#include <vtkSTLReader.h>
#include <vtkStaticCellLocator.h>
#include <vtkSTLWriter.h>
#include <vtkNew.h>
#include <vtkPLYWriter.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace helmet_e2e {

using testsupport::ProgramHarness;
using testsupport::SyntheticHead;

/// The longest pause of the main thread per step (printed, never asserted).
using HelmetStallWatch = testsupport::StallWatch;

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
        std::fflush(stdout);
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

    /// The scene's layers with their sizes, for the log.
    std::string layers() const
    {
        std::string text;
        if (MeshHandler* meshes
            = program_.runtime().meshModule ? program_.runtime().meshModule->getMeshHandler() : nullptr)
            for (const auto& [name, mesh] : meshes->meshes)
                text += name + "("
                    + std::to_string(mesh && mesh->polyData ? mesh->polyData->GetNumberOfPoints() : 0) + ") ";
        return text;
    }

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

    /// The shown instance of a panel the program may hold twice (a step's own
    /// page and a tab of the assembly page).
    template <typename T> T* shown() const
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            for (T* panel : top->findChildren<T*>())
                if (panel->isVisible())
                    return panel;
        return program_.find<T>();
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

    /// Steps a spin box with the arrow keys until it shows `value`.
    void stepSpinBox(QAbstractSpinBox* box, double value)
    {
        auto* number = qobject_cast<QDoubleSpinBox*>(box);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        for (int guard = 0; number && guard < 200 && std::abs(number->value() - value) > 1e-6; ++guard) {
            const double before = number->value();
            QTest::keyClick(box, number->value() < value ? Qt::Key_Up : Qt::Key_Down);
            if (number->value() == before)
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

    /// Closed chains of edges used by one polygon only (each cut hole, each rim).
    static vtkIdType boundaryLoops(vtkPolyData* mesh)
    {
        const auto uses = edgeUses(mesh);
        std::map<vtkIdType, vtkIdType> parent;
        const auto root = [&](vtkIdType v) {
            while (parent[v] != v)
                v = parent[v] = parent[parent[v]];
            return v;
        };
        for (const auto& [edge, n] : uses)
            if (n == 1) {
                parent.try_emplace(edge.first, edge.first);
                parent.try_emplace(edge.second, edge.second);
                parent[root(edge.first)] = root(edge.second);
            }
        vtkIdType loops = 0;
        for (const auto& [v, p] : parent)
            loops += root(v) == v;
        return loops;
    }

    template <typename F> static void forEachEdge(vtkPolyData* mesh, F&& visit)
    {
        vtkCellArray* polys = mesh->GetPolys();
        for (vtkIdType c = 0; c < polys->GetNumberOfCells(); ++c) {
            vtkIdType n = 0;
            const vtkIdType* ids = nullptr;
            polys->GetCellAtId(c, n, ids);
            for (vtkIdType k = 0; k < n; ++k)
                visit(ids[k], ids[(k + 1) % n]);
        }
    }

    /// How many polygons use each edge of `mesh`.
    static std::map<std::pair<vtkIdType, vtkIdType>, int> edgeUses(vtkPolyData* mesh)
    {
        std::map<std::pair<vtkIdType, vtkIdType>, int> uses;
        forEachEdge(mesh, [&](vtkIdType a, vtkIdType b) { ++uses[{std::min(a, b), std::max(a, b)}]; });
        return uses;
    }

    /// Edges of `mesh` used by one polygon only.
    static vtkIdType boundaryEdges(vtkPolyData* mesh)
    {
        const auto uses = edgeUses(mesh);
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

/// What the exported helmet is, read back from its file.
struct HelmetCheck {
    vtkIdType triangles = 0;
    vtkIdType openEdges = 0;
    vtkIdType nonManifoldEdges = 0;
    vtkIdType parts = 0;
    /// Through-holes of the solid (genus summed over its parts): vents and slots.
    vtkIdType handles = 0;
    /// The nearest the helmet comes to the head's points inside its height.
    double minClearanceMm = 0.0;
    /// The way through the wall from a face along its inward normal: the
    /// shortest, and the median over the faces.
    double minWallMm = 0.0;
    double typicalWallMm = 0.0;
};

HelmetCheck checkHelmet(const QString& path, vtkPolyData* head)
{
    HelmetCheck check;
    vtkNew<vtkSTLReader> reader;
    reader->SetFileName(path.toUtf8().constData());
    reader->Update(); // merges coincident points
    vtkPolyData* helmet = reader->GetOutput();
    check.triangles = helmet->GetNumberOfCells();
    if (check.triangles == 0)
        return check;
    const auto uses = HelmetFlow::edgeUses(helmet);
    for (const auto& [edge, n] : uses) {
        check.openEdges += n == 1;
        check.nonManifoldEdges += n > 2;
    }
    vtkNew<vtkPolyDataConnectivityFilter> parts;
    parts->SetInputData(helmet);
    parts->SetExtractionModeToAllRegions();
    parts->Update();
    check.parts = parts->GetNumberOfExtractedRegions();
    vtkIdType usedPoints = 0;
    {
        std::vector<char> used(helmet->GetNumberOfPoints(), 0);
        HelmetFlow::forEachEdge(helmet, [&](vtkIdType a, vtkIdType) { used[a] = 1; });
        for (char u : used)
            usedPoints += u;
    }
    const vtkIdType euler = usedPoints - static_cast<vtkIdType>(uses.size()) + check.triangles;
    check.handles = (2 * check.parts - euler) / 2;

    double bounds[6];
    helmet->GetBounds(bounds);
    vtkNew<vtkStaticCellLocator> surface;
    surface->SetDataSet(helmet);
    surface->BuildLocator();
    check.minClearanceMm = std::numeric_limits<double>::max();
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        double p[3];
        head->GetPoint(i, p);
        if (p[2] < bounds[4] || p[2] > bounds[5])
            continue;
        double nearest[3];
        vtkIdType cell = -1;
        int sub = 0;
        double d2 = 0.0;
        surface->FindClosestPoint(p, nearest, cell, sub, d2);
        check.minClearanceMm = std::min(check.minClearanceMm, std::sqrt(d2));
    }

    // The wall of the front and back parts (the two largest), without the
    // lock bodies that sit in it.
    parts->ColorRegionsOn();
    parts->Update();
    vtkIdTypeArray* sizes = parts->GetRegionSizes();
    std::vector<std::pair<vtkIdType, int>> bySize;
    for (vtkIdType r = 0; r < sizes->GetNumberOfTuples(); ++r)
        bySize.emplace_back(sizes->GetValue(r), static_cast<int>(r));
    std::sort(bySize.rbegin(), bySize.rend());
    vtkNew<vtkPolyDataConnectivityFilter> shellParts;
    shellParts->SetInputData(helmet);
    shellParts->SetExtractionModeToSpecifiedRegions();
    for (std::size_t k = 0; k < std::min<std::size_t>(2, bySize.size()); ++k)
        shellParts->AddSpecifiedRegion(bySize[k].second);
    shellParts->Update();
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputConnection(shellParts->GetOutputPort());
    normals->ComputePointNormalsOff();
    normals->ComputeCellNormalsOn();
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    normals->SplittingOff();
    normals->Update();
    vtkPolyData* oriented = normals->GetOutput();
    vtkDataArray* cellNormals = oriented->GetCellData()->GetNormals();
    vtkNew<vtkStaticCellLocator> rays;
    rays->SetDataSet(oriented);
    rays->BuildLocator();
    vtkNew<vtkGenericCell> hitCell;
    double shellBox[6];
    oriented->GetBounds(shellBox);
    const double middle[3] = {(shellBox[0] + shellBox[1]) / 2, (shellBox[2] + shellBox[3]) / 2,
        (shellBox[4] + shellBox[5]) / 2};
    std::vector<double> walls;
    // About 20 000 faces over the whole shell that look away from or towards
    // its middle (the rim's and the vents' sides are no wall).
    const vtkIdType stride = std::max<vtkIdType>(1, oriented->GetNumberOfCells() / 20000);
    for (vtkIdType c = 0; c < oriented->GetNumberOfCells(); c += stride) {
        double centre[3] = {0, 0, 0};
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        oriented->GetPolys()->GetCellAtId(c, n, ids);
        for (vtkIdType k = 0; k < n; ++k) {
            double q[3];
            oriented->GetPoint(ids[k], q);
            for (int a = 0; a < 3; ++a)
                centre[a] += q[a] / double(n);
        }
        double normal[3];
        cellNormals->GetTuple(c, normal);
        double outward[3] = {centre[0] - middle[0], centre[1] - middle[1], centre[2] - middle[2]};
        if (std::abs(vtkMath::Dot(outward, normal)) < 0.6 * vtkMath::Norm(outward))
            continue;
        double from[3];
        double to[3];
        for (int a = 0; a < 3; ++a) {
            from[a] = centre[a] - normal[a] * 1e-3;
            to[a] = centre[a] - normal[a] * 50.0;
        }
        double t = 0.0;
        double hit[3];
        double pcoords[3];
        int sub = 0;
        vtkIdType hitId = -1;
        if (rays->IntersectWithLine(from, to, 1e-6, t, hit, pcoords, sub, hitId, hitCell) == 0)
            continue;
        walls.push_back(std::sqrt(vtkMath::Distance2BetweenPoints(centre, hit)));
    }
    if (!walls.empty()) {
        const auto middleSample = walls.begin() + static_cast<std::ptrdiff_t>(walls.size() / 2);
        std::nth_element(walls.begin(), middleSample, walls.end());
        check.typicalWallMm = *middleSample;
        check.minWallMm = *std::min_element(walls.begin(), walls.end());
    }
    return check;
}

} // namespace helmet_e2e

using namespace helmet_e2e;

namespace {
constexpr int kGrowthMm = 4;
}

TEST(CranialWorkflowEndToEndHelmet, AlignedHeadThroughTheShellToTheGateAndTheReport)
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
    {
        // The head's own figures: widths of its widest section (every
        // section of the sheared ellipsoid has the same proportions).
        const double z = head.params().centreHeightMm;
        const double d1 = head.widthMm(z, 60.0);
        const double d2 = head.widthMm(z, 120.0);
        const double cvai = (std::max(d1, d2) - std::min(d1, d2)) / std::min(d1, d2) * 100.0;
        const double ci = head.widthMm(z, 0.0) / head.widthMm(z, 90.0) * 100.0;
        const auto shown = [](const QLabel* label) {
            return label->text().section(QLatin1Char(' '), 0, 0).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
        };
        EXPECT_NEAR(shown(panel->cvaiValueLabel()), cvai, 0.1) << "CVAI of the cross-section panel";
        EXPECT_NEAR(shown(panel->ciValueLabel()), ci, 0.1) << "CI of the cross-section panel";
    }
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
    std::printf("crop: layers %s\n", flow.layers().c_str());
    flow.screenshot();

    EXPECT_EQ(cropLayer, "default") << "after the commit the crop cut another layer than the design surface: "
                                    << flow.layers();

    flow.step("lid");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("hsd_lid")));
    auto* lid = flow.shown<HsdLidTool>();
    ASSERT_NE(lid, nullptr);
    // As the panel asks when a lock does not fit: other positions, typed
    // with the spin boxes' arrow keys, until the locks sit on the band.
    for (const auto& [hMm, vMm] : {std::pair {0, 0}, std::pair {0, -3}, std::pair {0, 3}, std::pair {10, 0},
             std::pair {-10, 0}, std::pair {10, -3}, std::pair {-10, -3}, std::pair {20, 0}}) {
        flow.stepSpinBox(lid->hPosBox(), hMm);
        flow.stepSpinBox(lid->vPosBox(), vMm);
        ASSERT_TRUE(flow.click(lid->previewButton()));
        ASSERT_TRUE(program.waitUntil([&] { return !lid->isComputing(); }, 60000));
        program.settle(200);
        std::printf("lid at %d/%d mm: %s\n", hMm, vMm, qPrintable(lid->statusLabel()->text()));
        if (lid->isPreviewReady())
            break;
    }
    flow.screenshot();
    ASSERT_TRUE(lid->isPreviewReady()) << "Create Locks placed no locks: " << lid->statusLabel()->text().toStdString();
    const vtkIdType loopsBeforeLid = HelmetFlow::boundaryLoops(flow.scan());
    const QString lidReady = lid->statusLabel()->text();
    ASSERT_TRUE(flow.click(lid->applyButton()));
    flow.waitForNewStatus(lid->statusLabel(), {lidReady, Lang::tr("hsd_lid_seam_status_cutting")}, 60000);
    program.settle(300);
    flow.screenshot();
    std::printf("lid cut: %s; boundary loops %lld -> %lld\n", qPrintable(lid->statusLabel()->text()),
        static_cast<long long>(loopsBeforeLid), static_cast<long long>(HelmetFlow::boundaryLoops(flow.scan())));

    flow.step("vents");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("hsd_hole")));
    auto* vents = flow.shown<HsdHoleTool>();
    ASSERT_NE(vents, nullptr);
    const QString ventsHint = vents->statusLabel()->text();
    ASSERT_TRUE(flow.click(vents->generateButton()));
    flow.waitForNewStatus(vents->statusLabel(), {ventsHint}, 60000);
    program.settle(300);
    flow.screenshot();
    std::printf("vents: %s\n", qPrintable(vents->statusLabel()->text()));
    const vtkIdType loopsBeforeVents = HelmetFlow::boundaryLoops(flow.scan());
    const QString ventsPreview = vents->statusLabel()->text();
    ASSERT_TRUE(flow.click(vents->applyButton()));
    flow.waitForNewStatus(vents->statusLabel(), {ventsPreview, Lang::tr("hsd_hole_status_applying")}, 120000);
    program.settle(300);
    flow.screenshot();
    const vtkIdType ventCount = HelmetFlow::boundaryLoops(flow.scan()) - loopsBeforeVents;
    std::printf("vents: %s; %lld vents cut\n", qPrintable(vents->statusLabel()->text()),
        static_cast<long long>(ventCount));
    EXPECT_GT(ventCount, 0) << "the hole step cut no vent";

    flow.step("volume");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("volume")));
    auto* volume = flow.shown<VolumeTool>();
    ASSERT_NE(volume, nullptr);
    const double wallMm = volume->thicknessBox()->value();
    std::printf("volume: wall %.2f mm\n", wallMm);
    const QString volumeStatus = volume->statusLabel()->text();
    ASSERT_TRUE(flow.click(volume->applyButton()));
    flow.waitForNewStatus(volume->statusLabel(), {volumeStatus, Lang::tr("volume_status_busy")}, 120000);
    ASSERT_TRUE(program.waitUntil([&] { return HelmetFlow::boundaryEdges(flow.scan()) == 0; }, 60000))
        << "Apply Volume left the shell open: " << volume->statusLabel()->text().toStdString();
    flow.screenshot();
    std::printf("volume: %s\n", qPrintable(volume->statusLabel()->text()));

    flow.step("flatten");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("hsd_flatten")));
    auto* flatten = flow.shown<HsdFlattenTool>();
    ASSERT_NE(flatten, nullptr);
    ASSERT_TRUE(flow.click(flatten->generateButton()));
    // No flatten worker is left running when the test goes on.
    program.waitUntil([&] { return !flatten->image().isNull() || flatten->generateButton()->isEnabled(); }, 120000);
    program.settle(500);
    flow.screenshot();
    std::printf("flatten: %s / %s\n", qPrintable(flatten->statusLabel()->text()),
        qPrintable(flatten->infoLabel()->text()));

    flow.step("validate");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("hsd_validate_export")));
    auto* gate = flow.shown<HelmetValidateExportTool>();
    ASSERT_NE(gate, nullptr);
    // Apply Volume starts the rail measurement by itself; Measure and check
    // measures again.
    const QStringList railTexts {Lang::tr("hsd_validate_status_rail_pass"), Lang::tr("hsd_validate_status_rail_fail")};
    // A new measurement takes back the sign-off: the ticks come after it.
    const auto revision = HelmetSession::instance().snapshot().revision;
    ASSERT_TRUE(flow.click(gate->measureButton()));
    ASSERT_TRUE(program.waitUntil(
        [&] {
            return HelmetSession::instance().snapshot().revision != revision
                && railTexts.contains(gate->statusLabel()->text());
        },
        300000))
        << "the rail measurement did not answer: " << gate->statusLabel()->text().toStdString();
    program.settle(500);
    flow.screenshot();
    std::printf("validate: %s | blockers: %s\n", qPrintable(gate->statusLabel()->text()),
        qPrintable(gate->blockersLabel()->text()));

    flow.step("approve");
    for (QCheckBox* box : {gate->sutureCheck(), gate->alignCheck(), gate->metricsCheck(), gate->targetCheck(),
             gate->trimZonesCheck(), gate->parentInfoCheck(), gate->approvalCheck()}) {
        if (!box->isChecked() && flow.click(box, 2000))
            program.waitUntil([&] { return box->isChecked(); }, 2000);
        EXPECT_TRUE(box->isChecked()) << box->text().toStdString() << " could not be ticked";
    }
    program.settle(300);
    flow.screenshot();
    const QString blockers = gate->blockersLabel()->text();
    std::printf("approve: %s | blockers: %s\n", qPrintable(gate->readinessBadge()->text()), qPrintable(blockers));
    for (const char* key : {"hel_blk_suture", "hel_blk_no_orthotist_approval", "hel_blk_check_align",
             "hel_blk_check_metrics", "hel_blk_check_target", "hel_blk_check_trim", "hel_blk_check_parent_info"})
        EXPECT_FALSE(blockers.contains(Lang::tr(key))) << key << " still blocks after ticking";

    flow.step("export");
    const QString stlPath = QDir::temp().filePath(QStringLiteral("helmet-e2e.stl"));
    QFile::remove(stlPath);
    program.dialogs().fileAnswers.push_back(stlPath);
    program.dialogs().asked.clear();
    ASSERT_TRUE(flow.click(gate->exportHelmetButton()));
    program.settle(500);
    flow.screenshot();
    std::printf("export: %s\n", qPrintable(gate->statusLabel()->text()));
    const bool gateOpen = gate->statusLabel()->text() != Lang::tr("hsd_validate_status_export_blocked");
    if (!gateOpen) {
        bool warned = false;
        for (const auto& asked : program.dialogs().asked)
            warned = warned || asked.caption == Lang::tr("hsd_validate_status_export_blocked");
        EXPECT_TRUE(warned) << "the closed gate did not say why";
        EXPECT_FALSE(QFile::exists(stlPath)) << "a helmet was written behind a closed gate";
        program.dialogs().fileAnswers.clear();
    } else {
        EXPECT_TRUE(program.waitUntil([&] { return QFile::exists(stlPath); }, 30000)) << "the open gate wrote no helmet";
    }
    // The helmet as exported, or, while the gate stays closed, as the export
    // would write it.
    QString helmetFile = stlPath;
    if (!QFile::exists(helmetFile)) {
        helmetFile = QDir::temp().filePath(QStringLiteral("helmet-e2e-product.stl"));
        vtkNew<vtkSTLWriter> writer;
        writer->SetFileName(helmetFile.toUtf8().constData());
        writer->SetInputData(flow.scan());
        writer->SetFileTypeToBinary();
        ASSERT_EQ(writer->Write(), 1);
    }
    const HelmetCheck helmet = checkHelmet(helmetFile, head.mesh());
    std::printf("helmet: %lld triangles, open edges %lld, non-manifold edges %lld, parts %lld, handles %lld, "
                "head clearance %.2f mm, wall %.2f mm (median %.2f mm)\n",
        static_cast<long long>(helmet.triangles), static_cast<long long>(helmet.openEdges),
        static_cast<long long>(helmet.nonManifoldEdges), static_cast<long long>(helmet.parts),
        static_cast<long long>(helmet.handles), helmet.minClearanceMm, helmet.minWallMm, helmet.typicalWallMm);
    EXPECT_EQ(helmet.openEdges, 0) << "the helmet is not closed";
    EXPECT_EQ(helmet.nonManifoldEdges, 0) << "the helmet is not manifold";
    EXPECT_GE(helmet.handles, ventCount) << "the vents do not go through the wall";
    if (gateOpen)
        EXPECT_GE(helmet.minClearanceMm, 0.0) << "the helmet cuts into the head";
    // The wall has the set thickness; it tapers only towards the open edges
    // (rim and vents), where the gate's own measurement judges it.
    EXPECT_GE(helmet.typicalWallMm, wallMm - 0.05) << "the wall is thinner than set";

    flow.step("report");
    const QString reportFolder = QDir::temp().filePath(QStringLiteral("helmet-e2e-report"));
    QDir(reportFolder).removeRecursively();
    QDir().mkpath(reportFolder);
    program.dialogs().fileAnswers.push_back(reportFolder + QStringLiteral("/helmet-report.pdf"));
    // The patient record asked before the report is accepted with a name.
    bool recordAsked = false;
    QTimer answerRecord;
    QObject::connect(&answerRecord, &QTimer::timeout, [&] {
        if (auto* record = qobject_cast<CranialPatientRecordDialog*>(QApplication::activeModalWidget())) {
            recordAsked = true;
            record->doAccept(QStringLiteral("Ada Test"), QString(), QStringLiteral("Erkek"), QString(), QString(),
                QString(), QString(), QString(), QString());
        }
    });
    answerRecord.start(100);
    const QString pdfPath = reportFolder + QStringLiteral("/helmet-report.pdf");
    const QString gateBeforeReport = gate->statusLabel()->text();
    ASSERT_TRUE(flow.click(gate->reportButton()));
    program.waitUntil([&] { return QFile::exists(pdfPath) || gate->statusLabel()->text() != gateBeforeReport; },
        120000);
    answerRecord.stop();
    program.settle(500);
    flow.screenshot();
    std::printf("report: %s\n", qPrintable(gate->statusLabel()->text()));
    if (auto* progress = program.find<CranialReportProgressDialog>())
        progress->close();
    EXPECT_TRUE(recordAsked) << "the report asked for no patient record";
    ASSERT_TRUE(QFile::exists(pdfPath)) << gate->statusLabel()->text().toStdString();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdfPath, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString content = QString::fromUtf8(text.readAllStandardOutput());
    const qsizetype pages = content.count(QLatin1Char('\f'));
    std::printf("report: %lld pages\n", static_cast<long long>(pages));
    EXPECT_GE(pages, 2) << "the helmet report has fewer than two pages";
    EXPECT_TRUE(content.contains(QStringLiteral("Ada Test"))) << "the patient record is not printed";
    const HelmetSessionState design = HelmetSession::instance().snapshot();
    for (const double value : {design.scanAssessment.cvaiPct, design.shell.minWallMm})
        EXPECT_TRUE(content.contains(QString::number(value, 'f', 1)))
            << "the measured value " << value << " is not in the helmet report";

    stalls.report();
}

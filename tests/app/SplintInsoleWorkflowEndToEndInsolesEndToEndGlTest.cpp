// The insole workspace end to end, in the program started as main() starts it
// and worked only through its own widgets: a closed block foot of known
// length, metatarsal width and arch height is opened from the import page; the
// foot landmarks are clicked on it (the view turned with the mouse where a
// landmark faces away); Align sets the foot pose; the measurement page's
// values are compared with the foot's closed forms; the arch fill is suggested,
// applied, undone and redone; Apply Shell first refuses the uncut scan and says
// why; the insole outline is cut; the shell is built, undone and redone; and
// the exported insole is read back (closed, manifold, its height over the
// flat base as the sole's).
//
// Screenshots of every step land beside the test binary ("insole-e2e-screens");
// the longest pause of the main thread per step is printed at the end.
#include "support/MeasuredFoot.h"
#include "support/MeshMeasures.h"
#include "support/ProgramFlow.h"
#include "support/ProgramHarness.h"
#include "support/ScriptedDialogProvider.h"

#include "app/WorkspaceRuntime.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "tools/export/ExportStrategy.h"
#include "tools/insoles/IInsolesShellCreatorService.h"
#include "ui/components/tools/AlignExportTools.h"
#include "ui/components/tools/InsolesMeasureTool.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspaces/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <vtkCamera.h>
#include <vtkCellLocator.h>
#include <vtkGenericCell.h>
#include <vtkNew.h>
#include <vtkPLYWriter.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkSTLReader.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace insole_e2e {

using testsupport::MeasuredFoot;
using testsupport::ProgramHarness;
using Vec = std::array<double, 3>;

/// The foot in the scene and where its known points are now: the scan keeps
/// its point order through every rigid pose change, so a grid vertex of the
/// generator names the same place of the foot after alignment.
class FootOnScreen {
public:
    explicit FootOnScreen(ProgramHarness& program)
        : program_(program)
    {
    }

    vtkPolyData* meshNamed(const std::string& name) const
    {
        Mesh* mesh
            = program_.runtime().meshModule ? scene::findMesh(program_.runtime().meshModule, name) : nullptr;
        return mesh ? mesh->polyData.Get() : nullptr;
    }
    vtkPolyData* scan() const { return meshNamed("default"); }

    static vtkIdType soleVertex(int i, int j)
    {
        const int nx = static_cast<int>(MeasuredFoot::kLength / MeasuredFoot::kCell);
        return static_cast<vtkIdType>(j) * (nx + 1) + i;
    }
    static vtkIdType topVertex(int i, int j)
    {
        const int nx = static_cast<int>(MeasuredFoot::kLength / MeasuredFoot::kCell);
        const int ny = static_cast<int>(MeasuredFoot::kWidth / MeasuredFoot::kCell);
        return static_cast<vtkIdType>((nx + 1) * (ny + 1)) + soleVertex(i, j);
    }
    /// Grid indices of a point of the footprint (on the grid).
    static std::array<int, 2> gridOf(const std::array<double, 2>& xy)
    {
        return {static_cast<int>(std::lround(xy[0] / MeasuredFoot::kCell)),
            static_cast<int>(std::lround((xy[1] + MeasuredFoot::kWidth / 2) / MeasuredFoot::kCell))};
    }

    Vec point(vtkIdType id) const
    {
        Vec p {};
        scan()->GetPoint(id, p.data());
        return p;
    }
    Vec soleAt(const std::array<double, 2>& xy) const
    {
        const auto g = gridOf(xy);
        return point(soleVertex(g[0], g[1]));
    }
    /// Halfway up the back (x = 0) or front (x = length) wall, on the foot's axis.
    Vec wallMiddle(bool front) const
    {
        const int i = front ? static_cast<int>(MeasuredFoot::kLength / MeasuredFoot::kCell) : 0;
        const int j = static_cast<int>(MeasuredFoot::kWidth / MeasuredFoot::kCell) / 2;
        const Vec a = point(soleVertex(i, j)), b = point(topVertex(i, j));
        return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
    }
    /// The foot's forward direction in the scene now.
    Vec forward() const
    {
        const int nx = static_cast<int>(MeasuredFoot::kLength / MeasuredFoot::kCell);
        const Vec a = point(soleVertex(0, 0)), b = point(soleVertex(nx, 0));
        const double n = std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
        return {(b[0] - a[0]) / n, (b[1] - a[1]) / n, (b[2] - a[2]) / n};
    }

    vtkRenderer* renderer() const { return program_.viewport()->sceneLayer()->renderer(); }

    QPoint onScreen(const Vec& p) const
    {
        VtkWidget* view = program_.viewport();
        renderer()->SetWorldPoint(p[0], p[1], p[2], 1.0);
        renderer()->WorldToDisplay();
        const double* display = renderer()->GetDisplayPoint();
        const double ratio = view->devicePixelRatioF();
        return QPoint(static_cast<int>(std::lround(display[0] / ratio)),
            view->height() - 1 - static_cast<int>(std::lround(display[1] / ratio)));
    }

    /// How squarely a surface with outward normal `normal` at `p` faces the camera (cosine).
    double facing(const Vec& p, const Vec& normal) const
    {
        double eye[3];
        renderer()->GetActiveCamera()->GetPosition(eye);
        const Vec to {eye[0] - p[0], eye[1] - p[1], eye[2] - p[2]};
        const double n = std::hypot(to[0], to[1], to[2]);
        return (to[0] * normal[0] + to[1] * normal[1] + to[2] * normal[2]) / n;
    }

    /// Turns the view with left drags across the viewport until the surface
    /// at `p` with outward normal `normal` faces the camera.
    bool turnToFace(const Vec& p, const Vec& normal)
    {
        VtkWidget* view = program_.viewport();
        const QPoint centre = view->rect().center();
        for (int drag = 0; drag < 40 && facing(p, normal) < 0.6; ++drag) {
            QTest::mousePress(view, Qt::LeftButton, {}, centre);
            for (int k = 1; k <= 8; ++k) {
                QTest::mouseMove(view, centre + QPoint(10 * k, 0));
                program_.settle(10);
            }
            QTest::mouseRelease(view, Qt::LeftButton, {}, centre + QPoint(80, 0));
            program_.settle(50);
        }
        return facing(p, normal) >= 0.6;
    }

    /// A left click on the scene where `p` shows.
    bool clickAt(const Vec& p) { return program_.clickOn(program_.viewport(), onScreen(p)); }

private:
    ProgramHarness& program_;
};

/// The number shown at the start of a measurement text ("≈ 240.0 mm" gives 240).
double shownNumber(const QString& text)
{
    QString digits;
    for (QChar c : text) {
        if (c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char(',')
            || (c == QLatin1Char('-') && digits.isEmpty()))
            digits += c == QLatin1Char(',') ? QLatin1Char('.') : c;
        else if (!digits.isEmpty())
            break;
    }
    bool ok = false;
    const double value = digits.toDouble(&ok);
    return ok ? value : std::nan("");
}

/// The value label of the measurement page's row named by `nameKey`: the
/// label beside the row's name in the same grid row.
QLabel* measurementValue(InsolesMeasureTool* page, const char* nameKey)
{
    const QString name = Lang::tr(nameKey);
    for (QLabel* label : page->findChildren<QLabel*>()) {
        if (label->text() != name)
            continue;
        for (QGridLayout* grid : page->findChildren<QGridLayout*>()) {
            const int index = grid->indexOf(label);
            if (index < 0)
                continue;
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(index, &row, &column, &rows, &columns);
            if (QLayoutItem* item = grid->itemAtPosition(row, column + 1))
                return qobject_cast<QLabel*>(item->widget());
        }
    }
    return nullptr;
}

/// The lowest and highest crossings of `mesh` with the vertical line through
/// (x, y); NaN when the line misses it.
std::pair<double, double> verticalSpan(vtkPolyData* mesh, double x, double y)
{
    vtkNew<vtkCellLocator> locator;
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    double bounds[6];
    mesh->GetBounds(bounds);
    double below[3] = {x, y, bounds[4] - 10.0}, above[3] = {x, y, bounds[5] + 10.0};
    const auto firstHit = [&](double* from, double* to) {
        double t = 0.0, hit[3], pcoords[3];
        int subId = 0;
        return locator->IntersectWithLine(from, to, 1e-9, t, hit, pcoords, subId) ? hit[2] : std::nan("");
    };
    return {firstHit(below, above), firstHit(above, below)};
}

QToolButton* landmarkChip(testsupport::ProgramFlow& hands, const char* name)
{
    return hands.byTutorialId<QToolButton>(QStringLiteral("tutorial.insoles.align.") + QLatin1String(name));
}

bool chipPlaced(QToolButton* button)
{
    return button && button->property("placed").toBool();
}

/// Heel, then the two metatarsal heads by the automatic advance, each
/// picked on the sole from the align page.
void placeRequiredLandmarks(ProgramHarness& program, testsupport::ProgramFlow& hands, FootOnScreen& foot)
{
    ASSERT_TRUE(hands.click(landmarkChip(hands, "chipHeel")));
    for (const auto& [where, name] :
        {std::pair {MeasuredFoot::kHeel, "chipHeel"}, std::pair {MeasuredFoot::kFirstMet, "chipFirstMet"},
            std::pair {MeasuredFoot::kFifthMet, "chipFifthMet"}}) {
        program.settle(200);
        ASSERT_TRUE(foot.clickAt(foot.soleAt(where))) << "something covers the sole";
        EXPECT_TRUE(program.waitUntil([&] { return chipPlaced(landmarkChip(hands, name)); }, 5000))
            << name << " was not placed";
    }
}

/// The crop page's automatic insole outline, Apply Crop and its confirmation.
void cropToTheAutomaticOutline(ProgramHarness& program, testsupport::ProgramFlow& hands, FootOnScreen& foot)
{
    ASSERT_TRUE(hands.goToStep(QStringLiteral("crop")));
    ASSERT_TRUE(
        hands.click(hands.byTutorialId<QPushButton>(QStringLiteral("tutorial.insoles.crop.generateButton"))))
        << "the insole outline cannot be generated";
    program.settle(1000);
    hands.screenshot();
    auto* applyCrop = program.find<QPushButton>(QStringLiteral("tutorial.insoles.crop.applyButton"));
    ASSERT_TRUE(hands.click(applyCrop, 20000)) << "Apply Crop is not offered after the outline";
    auto* confirmCrop = program.find<QPushButton>(QStringLiteral("tutorial.insoles.crop.confirmButton"));
    if (program.waitUntil(
            [&] { return confirmCrop && confirmCrop->isVisible() && confirmCrop->isEnabled(); }, 60000)) {
        hands.screenshot();
        ASSERT_TRUE(hands.click(confirmCrop));
    }
    ASSERT_TRUE(
        program.waitUntil([&] { return testsupport::openOrNonManifoldEdges(foot.scan()) > 0; }, 60000))
        << "the crop left the foot closed";
}

/// The export page's STL of the insole, written to `fileName` in the
/// temporary folder and read back with its coincident points merged.
vtkSmartPointer<vtkPolyData> exportInsoleStl(
    ProgramHarness& program, testsupport::ProgramFlow& hands, const QString& fileName)
{
    if (!hands.goToStep(QStringLiteral("export")))
        return nullptr;
    auto* exportPanel = program.find<ExportTool>();
    if (!exportPanel)
        return nullptr;
    const QString exported = QDir::temp().filePath(fileName);
    QFile::remove(exported);
    program.dialogs().fileAnswers.push_back(exported);
    program.dialogs().filterAnswers.push_back(QStringLiteral("STL Files (*.stl)"));
    if (!hands.click(exportPanel->exportButton))
        return nullptr;
    const bool written = program.waitUntil([&] { return QFile::exists(exported); }, 30000);
    hands.screenshot();
    if (!written) {
        ADD_FAILURE() << "no insole was written: "
                      << (program.dialogs().asked.empty() ? std::string()
                                                          : program.dialogs().asked.back().text.toStdString());
        return nullptr;
    }
    vtkNew<vtkSTLReader> reader;
    reader->SetFileName(exported.toUtf8().constData());
    reader->Update(); // merges coincident points
    auto insole = vtkSmartPointer<vtkPolyData>::New();
    insole->DeepCopy(reader->GetOutput());
    return insole;
}

} // namespace insole_e2e

using namespace insole_e2e;

TEST(SplintInsoleWorkflowEndToEndInsoles, FootScanToMeasuredArchFilledShelledExportedInsole)
{
    ProgramHarness program;
    testsupport::ProgramFlow hands(program, QStringLiteral("insole-e2e-screens"));
    FootOnScreen foot(program);

    hands.step("open-workspace");
    ASSERT_TRUE(program.started()) << "the welcome page did not come up";
    WorkspaceTemplate* workspace = program.openWorkspace(QStringLiteral("Insoles"));
    ASSERT_NE(workspace, nullptr);
    workspace->window()->resize(1600, 1000);
    hands.screenshot();

    hands.step("import");
    const QString scanPath = QDir::temp().filePath(QStringLiteral("insole-e2e-foot.ply"));
    {
        vtkNew<vtkPLYWriter> writer;
        writer->SetFileName(scanPath.toUtf8().constData());
        writer->SetInputData(MeasuredFoot::build());
        writer->SetFileTypeToBinary();
        ASSERT_EQ(writer->Write(), 1);
    }
    ASSERT_TRUE(program.openScanFromImportPage(scanPath)) << "the foot did not load";
    const vtkIdType footPoints = foot.scan()->GetNumberOfPoints();
    hands.screenshot();

    hands.step("landmarks");
    ASSERT_TRUE(hands.goToStep(QStringLiteral("insoles_align")));
    const auto chip = [&](const char* name) { return landmarkChip(hands, name); };
    const auto placed = chipPlaced;
    placeRequiredLandmarks(program, hands, foot);
    if (HasFatalFailure())
        return;
    hands.screenshot();
    // The optional landmarks: the navicular on the sole.
    ASSERT_TRUE(hands.click(
        hands.byTutorialId<QToolButton>(QStringLiteral("tutorial.insoles.align.optionalToggle"))));
    ASSERT_TRUE(hands.click(chip("chipNavicular")));
    program.settle(200);
    ASSERT_TRUE(foot.clickAt(foot.soleAt(MeasuredFoot::kNavicular)));
    EXPECT_TRUE(program.waitUntil([&] { return placed(chip("chipNavicular")); }, 5000));
    hands.screenshot();

    hands.step("foot-pose");
    auto* align = hands.byTutorialId<QPushButton>(QStringLiteral("tutorial.insoles.align.alignButton"));
    const Vec heelBefore = foot.soleAt(MeasuredFoot::kHeel);
    ASSERT_TRUE(hands.click(align)) << "Align is not offered with the three required landmarks";
    ASSERT_TRUE(program.waitUntil([&] { return foot.soleAt(MeasuredFoot::kHeel) != heelBefore; }, 10000))
        << "Align did not move the foot";
    {
        // The plantar plane lies on z = 0, the forefoot along +y.
        for (const auto& where : {MeasuredFoot::kHeel, MeasuredFoot::kFirstMet, MeasuredFoot::kFifthMet})
            EXPECT_NEAR(foot.soleAt(where)[2], 0.0, 0.05) << "a required landmark is off the plantar plane";
        EXPECT_NEAR(foot.forward()[1], 1.0, 1e-3) << "the forefoot does not point along +y";
    }
    hands.screenshot();
    // Toe tip on the front wall and the back of the heel on the back wall,
    // each clicked once the view has been turned to face it.
    for (const auto& [front, name] :
        {std::pair {true, "chipLongestToe"}, std::pair {false, "chipHeelPosterior"}}) {
        const Vec at = foot.wallMiddle(front);
        Vec normal = foot.forward();
        if (!front)
            normal = {-normal[0], -normal[1], -normal[2]};
        ASSERT_TRUE(foot.turnToFace(at, normal)) << "the view could not be turned to the " << name;
        ASSERT_TRUE(hands.click(chip(name)));
        program.settle(200);
        ASSERT_TRUE(foot.clickAt(at));
        EXPECT_TRUE(program.waitUntil([&] { return placed(chip(name)); }, 5000)) << name << " was not placed";
        hands.screenshot();
    }

    hands.step("measurements");
    ASSERT_TRUE(hands.goToStep(QStringLiteral("insoles_measure")));
    auto* measure = program.find<InsolesMeasureTool>();
    ASSERT_NE(measure, nullptr);
    hands.screenshot();
    // Half a millimetre covers the pick (a pixel is about a quarter of one)
    // and the display's one decimal.
    for (const auto& [key, expected] : {std::pair {"ins_meas_foot_length", MeasuredFoot::kLength},
             std::pair {"ins_meas_met_width", MeasuredFoot::kMetWidth},
             std::pair {"ins_meas_heel_width", MeasuredFoot::kWidth},
             std::pair {"ins_meas_arch_height", MeasuredFoot::archHeight()}}) {
        QLabel* value = measurementValue(measure, key);
        ASSERT_NE(value, nullptr) << key << " has no value on the page";
        std::printf("%s: %s (closed form %.2f)\n", key, qPrintable(value->text()), expected);
        EXPECT_NEAR(shownNumber(value->text()), expected, 0.5) << key;
        EXPECT_FALSE(value->text().startsWith(QChar(0x2248))) << key << " is only estimated";
    }

    hands.step("arch-fill");
    ASSERT_TRUE(hands.goToStep(QStringLiteral("insoles_arch_fill")));
    auto* medial = hands.byTutorialId<QToolButton>(QStringLiteral("tutorial.insoles.archfill.chipMedial"));
    ASSERT_NE(medial, nullptr);
    if (!medial->isChecked())
        ASSERT_TRUE(hands.click(medial));
    ASSERT_TRUE(hands.click(
        hands.byTutorialId<QPushButton>(QStringLiteral("tutorial.insoles.archfill.suggestButton"))))
        << "Suggest is not offered";
    program.settle(500);
    auto* amountRow = hands.byTutorialId<QWidget>(QStringLiteral("tutorial.insoles.archfill.amountMedial"));
    ASSERT_NE(amountRow, nullptr);
    auto* amount = amountRow->findChild<QDoubleSpinBox*>();
    ASSERT_NE(amount, nullptr);
    hands.stepSpinBox(amount, 3.0);
    EXPECT_DOUBLE_EQ(amount->value(), 3.0);
    program.settle(300);
    hands.screenshot();
    const std::vector<double> beforeFill = testsupport::pointCoordinates(foot.scan());
    ASSERT_TRUE(
        hands.click(hands.byTutorialId<QPushButton>(QStringLiteral("tutorial.insoles.archfill.applyButton"))))
        << "Apply is not offered after the suggestion";
    const bool archFilled
        = program.waitUntil([&] { return testsupport::pointCoordinates(foot.scan()) != beforeFill; }, 30000);
    hands.screenshot();
    for (QLabel* label : amountRow->parentWidget()->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty())
            std::printf("arch fill page: %s\n", qPrintable(label->text()));
    ASSERT_TRUE(archFilled) << "the arch fill changed nothing";
    const std::vector<double> filled = testsupport::pointCoordinates(foot.scan());
    hands.screenshot();
    ASSERT_TRUE(hands.pressRail(QStringLiteral("undo")));
    EXPECT_TRUE(
        program.waitUntil([&] { return testsupport::pointCoordinates(foot.scan()) == beforeFill; }, 10000))
        << "undo did not give back the sole before the arch fill";
    ASSERT_TRUE(hands.pressRail(QStringLiteral("redo")));
    EXPECT_TRUE(
        program.waitUntil([&] { return testsupport::pointCoordinates(foot.scan()) == filled; }, 10000))
        << "redo did not bring the arch fill back";

    hands.step("shell-refused");
    ASSERT_TRUE(hands.goToStep(QStringLiteral("insoles_shell")));
    auto* applyShell = hands.byTutorialId<QPushButton>(QStringLiteral("tutorial.insoles.shell.applyButton"));
    ASSERT_TRUE(hands.click(applyShell));
    const auto shellStatusShows = [&](const char* key) {
        for (QLabel* label : applyShell->parentWidget()->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == Lang::tr(key))
                return true;
        return false;
    };
    EXPECT_TRUE(program.waitUntil([&] { return shellStatusShows("ins_shell_failed"); }, 10000))
        << "Apply Shell on the uncut foot did not say why it refused";
    EXPECT_EQ(foot.meshNamed("insoles_shell"), nullptr);
    hands.screenshot();

    // Sole points away from the arch fill, taken while the scan still has the
    // generator's point order (the crop renumbers it).
    std::vector<Vec> heightChecks;
    for (const auto& xy : {std::array<double, 2> {45.0, -15.0}, std::array<double, 2> {150.0, -10.0},
             std::array<double, 2> {140.0, 10.0}})
        heightChecks.push_back(foot.soleAt(xy));

    hands.step("crop");
    cropToTheAutomaticOutline(program, hands, foot);
    if (HasFatalFailure())
        return;
    hands.screenshot();
    const std::vector<double> cutSole = testsupport::pointCoordinates(foot.scan());
    double soleBounds[6];
    foot.scan()->GetBounds(soleBounds);
    std::printf("cut sole: %lld points, z from %.2f to %.2f\n",
        static_cast<long long>(foot.scan()->GetNumberOfPoints()), soleBounds[4], soleBounds[5]);

    hands.step("shell");
    ASSERT_TRUE(hands.goToStep(QStringLiteral("insoles_shell")));
    ASSERT_TRUE(hands.click(applyShell));
    ASSERT_TRUE(program.waitUntil([&] { return foot.meshNamed("insoles_shell") != nullptr; }, 30000))
        << "Apply Shell built no shell";
    EXPECT_TRUE(shellStatusShows("ins_shell_done"));
    hands.screenshot();
    ASSERT_TRUE(hands.pressRail(QStringLiteral("undo")));
    EXPECT_TRUE(program.waitUntil([&] { return foot.meshNamed("insoles_shell") == nullptr; }, 10000))
        << "undo did not take the shell away";
    EXPECT_EQ(testsupport::pointCoordinates(foot.scan()), cutSole) << "undoing the shell changed the sole";
    ASSERT_TRUE(hands.pressRail(QStringLiteral("redo")));
    ASSERT_TRUE(program.waitUntil([&] { return foot.meshNamed("insoles_shell") != nullptr; }, 10000))
        << "redo did not bring the shell back";

    hands.step("export");
    const vtkSmartPointer<vtkPolyData> insole
        = exportInsoleStl(program, hands, QStringLiteral("insole-e2e-export.stl"));
    ASSERT_TRUE(insole);
    ASSERT_GT(insole->GetNumberOfCells(), 0);
    EXPECT_EQ(testsupport::openOrNonManifoldEdges(insole), 0)
        << "the exported insole is not closed and manifold";
    const mesh::ProductMeshCheckResult product
        = testsupport::exportedProductCheck(insole, closedInsoleExportCheck(), "the insole");
    EXPECT_TRUE(product.passed) << product.messageKey << ": " << product.detail;
    double insoleBounds[6];
    insole->GetBounds(insoleBounds);
    EXPECT_NEAR(insoleBounds[4], soleBounds[4] - kInsoleBaseThicknessMm, 1e-3)
        << "the base is not its thickness below the sole's lowest point";
    // Away from the arch fill the insole is as high over its flat base as the
    // foot's sole over the lowest point of the cut sole, plus the base (a
    // tenth of a millimetre for the grid's chords over the curved sole).
    const double baseZ = insoleBounds[4];
    for (const Vec& at : heightChecks) {
        const auto [low, high] = verticalSpan(insole, at[0], at[1]);
        ASSERT_FALSE(std::isnan(low)) << "the insole does not reach (" << at[0] << ", " << at[1] << ")";
        EXPECT_NEAR(low, baseZ, 1e-3) << "the base is not flat";
        EXPECT_NEAR(high - low, at[2] - baseZ, 0.05) << "insole height at (" << at[0] << ", " << at[1] << ")";
    }
    std::printf("insole: %lld triangles, height %.2f mm\n",
        static_cast<long long>(insole->GetNumberOfCells()), insoleBounds[5] - insoleBounds[4]);

    hands.reportStalls();
    (void)footPoints;
}

// The default path of a new user with a foot that stands flat: the three
// required landmarks, Align, the automatic crop outline, Apply Shell and the
// STL export. The insole once came out closed and of no thickness at all
// (its base in the sole's own plane); it is now as thick as its base and
// the export's product check, which knows that thickness, passes it.
TEST(LimbDefaultPathEndToEnd, FlatSoledFootToAnInsoleAsThickAsItsBase)
{
    ProgramHarness program;
    testsupport::ProgramFlow hands(program, QStringLiteral("insole-e2e-screens"));
    FootOnScreen foot(program);

    hands.step("flat-open-workspace");
    ASSERT_TRUE(program.started()) << "the welcome page did not come up";
    WorkspaceTemplate* workspace = program.openWorkspace(QStringLiteral("Insoles"));
    ASSERT_NE(workspace, nullptr);
    workspace->window()->resize(1600, 1000);
    const QString scanPath = QDir::temp().filePath(QStringLiteral("insole-e2e-flat-foot.ply"));
    {
        vtkNew<vtkPLYWriter> writer;
        writer->SetFileName(scanPath.toUtf8().constData());
        writer->SetInputData(MeasuredFoot::build(true, true));
        writer->SetFileTypeToBinary();
        ASSERT_EQ(writer->Write(), 1);
    }
    ASSERT_TRUE(program.openScanFromImportPage(scanPath)) << "the foot did not load";

    hands.step("flat-landmarks");
    ASSERT_TRUE(hands.goToStep(QStringLiteral("insoles_align")));
    placeRequiredLandmarks(program, hands, foot);
    if (HasFatalFailure())
        return;
    auto* align = hands.byTutorialId<QPushButton>(QStringLiteral("tutorial.insoles.align.alignButton"));
    const Vec heelBefore = foot.soleAt(MeasuredFoot::kHeel);
    ASSERT_TRUE(hands.click(align)) << "Align is not offered with the three required landmarks";
    ASSERT_TRUE(program.waitUntil([&] { return foot.soleAt(MeasuredFoot::kHeel) != heelBefore; }, 10000))
        << "Align did not move the foot";
    hands.screenshot();

    hands.step("flat-crop");
    cropToTheAutomaticOutline(program, hands, foot);
    if (HasFatalFailure())
        return;
    double soleBounds[6];
    foot.scan()->GetBounds(soleBounds);
    EXPECT_NEAR(soleBounds[5] - soleBounds[4], 0.0, 1e-6) << "the cut sole is not flat";
    hands.screenshot();

    hands.step("flat-shell");
    ASSERT_TRUE(hands.goToStep(QStringLiteral("insoles_shell")));
    ASSERT_TRUE(hands.click(hands.byTutorialId<QPushButton>(QStringLiteral("tutorial.insoles.shell.applyButton"))));
    ASSERT_TRUE(program.waitUntil([&] { return foot.meshNamed("insoles_shell") != nullptr; }, 30000))
        << "Apply Shell built no shell";
    hands.screenshot();

    hands.step("flat-export");
    const vtkSmartPointer<vtkPolyData> insole
        = exportInsoleStl(program, hands, QStringLiteral("insole-e2e-flat-export.stl"));
    ASSERT_TRUE(insole);
    const mesh::ProductMeshCheckResult product
        = testsupport::exportedProductCheck(insole, closedInsoleExportCheck(), "the flat insole");
    EXPECT_TRUE(product.passed) << product.messageKey << ": " << product.detail;
    double insoleBounds[6];
    insole->GetBounds(insoleBounds);
    // Float coordinates of the STL: a few micrometres.
    EXPECT_NEAR(insoleBounds[5] - insoleBounds[4], kInsoleBaseThicknessMm, 1e-3) << "the insole's thickness";
    // The flat insole is a slab of the base's thickness over the cut outline: its
    // volume is the thickness times half its area, less its rim (a few per cent).
    EXPECT_NEAR(product.volumeMm3, kInsoleBaseThicknessMm * 0.5 * product.areaMm2, 0.1 * product.volumeMm3)
        << "the volume is not the slab's";
    std::printf("flat insole: %lld triangles, %.1f ml\n", static_cast<long long>(product.triangles),
        product.volumeMm3 / 1000.0);
    hands.reportStalls();
}


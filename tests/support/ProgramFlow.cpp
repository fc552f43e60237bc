/*
 * Drives the running program through mouse, wheel and key events and reads back what its surfaces,
 * camera and pages then show. The free functions measure meshes and steer the view; the
 * ProgramFlow methods find widgets and QML items, act on them and wait for the effect. Helpers
 * that act on the view work in a loop of look, drag, look again, since a drag's result is measured
 * rather than computed. step() names the current stage for the log, the pictures and the stall
 * figures, so it comes before the actions it describes. Loops have a turn limit, so a program that
 * does not respond gives a failed result instead of a hanging test.
 */
#include "support/ProgramFlow.h"

#include "support/ProgramHarness.h"

#include "app/WorkspaceRuntime.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspaces/WorkspaceModel.h"
#include "workspaces/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace testsupport {

// Walks each polygon's outline, the modulo closing it from the last point to the first. Sorting
// the two ids makes neighbours that run along an edge in opposite directions count the same one:
// triangle 4, 7, 2 adds {4,7}, {2,7} and {2,4}. `mesh` must not be null.
std::map<std::pair<long long, long long>, int> edgeUses(vtkPolyData* mesh)
{
    std::map<std::pair<long long, long long>, int> uses;
    vtkCellArray* polys = mesh->GetPolys();
    for (vtkIdType c = 0; c < polys->GetNumberOfCells(); ++c) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        polys->GetCellAtId(c, n, ids);
        for (vtkIdType k = 0; k < n; ++k) {
            const long long a = ids[k];
            const long long b = ids[(k + 1) % n];
            ++uses[{std::min(a, b), std::max(a, b)}];
        }
    }
    return uses;
}

std::vector<double> pointCoordinates(vtkPolyData* mesh)
{
    std::vector<double> out;
    if (!mesh)
        return out;
    out.reserve(static_cast<std::size_t>(3 * mesh->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        // The returned pointer is to storage that the next GetPoint may overwrite, so the three
        // numbers are copied at once.
        const double* p = mesh->GetPoint(i);
        out.insert(out.end(), p, p + 3);
    }
    return out;
}

// Two passes: the centroid first, then the distances from it. Every point weighs the same whatever
// the size of its triangles, and `mesh` needs at least one point because both passes divide by the
// count. Points on a sphere of radius 10 give 10, and 10.5 after growing by 0.5.
double meanRadius(vtkPolyData* mesh)
{
    const vtkIdType n = mesh->GetNumberOfPoints();
    double c[3] {};
    for (vtkIdType i = 0; i < n; ++i) {
        const double* p = mesh->GetPoint(i);
        for (int k = 0; k < 3; ++k)
            c[k] += p[k] / static_cast<double>(n);
    }
    double sum = 0.0;
    for (vtkIdType i = 0; i < n; ++i) {
        const double* p = mesh->GetPoint(i);
        sum += std::hypot(p[0] - c[0], p[1] - c[1], p[2] - c[2]);
    }
    return sum / static_cast<double>(n);
}

// Compares with the translation in the current language, so the lookup works whatever language the
// program runs in.
QPushButton* buttonWithText(QWidget* panel, const char* key)
{
    for (QPushButton* button : panel->findChildren<QPushButton*>())
        if (button->text() == Lang::tr(key))
            return button;
    return nullptr;
}

mesh::ProductMeshCheckResult exportedProductCheck(
    vtkPolyData* exported, const mesh::ProductMeshCheckParams& params, const char* what)
{
    const mesh::ProductMeshCheckResult check = mesh::checkProductMesh(exported, params);
    std::printf("product check of %s: %s — %s\n", what, check.passed ? "passed" : check.messageKey.c_str(),
        check.detail.c_str());
    return check;
}

// An edge used once is open, twice is an ordinary seam, more often is non-manifold; a lone
// triangle gives 3 open edges and 1 part. Edges match by point id, so two triangles that meet at
// separate points with equal coordinates leave open edges on both sides. Null gives all zeros.
SurfaceTopology surfaceTopology(vtkPolyData* mesh)
{
    SurfaceTopology t;
    if (!mesh)
        return t;
    t.triangles = mesh->GetPolys()->GetNumberOfCells();
    for (const auto& [edge, count] : edgeUses(mesh)) {
        t.openEdges += count == 1;
        t.nonManifoldEdges += count > 2;
    }
    // The filter joins cells that share a point, so two shells touching at one common vertex count
    // as one part.
    auto parts = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    parts->SetInputData(mesh);
    parts->SetExtractionModeToAllRegions();
    parts->Update();
    t.parts = parts->GetNumberOfExtractedRegions();
    return t;
}

namespace {

// Depth first, the item itself before its children. The first match is returned even when hidden;
// shownQuickItem checks visibility afterwards.
QQuickItem* quickItemNamed(QQuickItem* item, const QString& name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = quickItemNamed(child, name))
            return found;
    return nullptr;
}

} // namespace

StallWatch::StallWatch()
{
    timer_.setInterval(5);
    // The timer can fire only when the event loop runs. Idle, the gap stays near 5 ms; after a
    // handler that blocked for 300 ms the late beat measures about 300, and the step keeps its
    // largest gap.
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        const qint64 gap = clock_.restart();
        longest_[step_] = std::max(longest_[step_], gap);
    });
    clock_.start();
    timer_.start();
}

void StallWatch::step(const std::string& name)
{
    step_ = name;
    // Restarted so that time spent before this call is not charged to the new step.
    clock_.restart();
}

void StallWatch::report() const
{
    std::string worst;
    // Below any real gap, so even a step with 0 ms is taken as the worst. Without a single beat
    // the run reports -1 and an empty name.
    qint64 worstMs = -1;
    for (const auto& [name, ms] : longest_) {
        std::printf(
            "[stall] %-28s longest main-thread pause %lld ms\n", name.c_str(), static_cast<long long>(ms));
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

// The cosine of the angle between `n` and the direction from `p` to the camera; `n` must have unit
// length. Head on gives 1, edge on 0, and a surface turned away a negative value. A camera sitting
// on the point has no direction and gives 0.
double cameraFacing(ProgramHarness& program, const std::array<double, 3>& p, const std::array<double, 3>& n)
{
    vtkCamera* camera = program.viewport()->sceneLayer()->renderer()->GetActiveCamera();
    double eye[3];
    camera->GetPosition(eye);
    const double toEye[3] {eye[0] - p[0], eye[1] - p[1], eye[2] - p[2]};
    const double length = std::hypot(toEye[0], toEye[1], toEye[2]);
    return length < 1e-12 ? 0.0 : (toEye[0] * n[0] + toEye[1] * n[1] + toEye[2] * n[2]) / length;
}

void dragView(ProgramHarness& program, QPoint from, QPoint to, Qt::MouseButton button)
{
    VtkWidget* view = program.viewport();
    QWindow* window = view->window()->windowHandle();
    // The events go to the native window, so viewport pixels are first mapped to that window's
    // coordinates.
    const QPoint a = view->mapTo(view->window(), from);
    const QPoint b = view->mapTo(view->window(), to);
    QTest::mousePress(window, button, {}, a);
    // Moves in thirds, so the view sees a drag under way and not one jump: 160 px to the right
    // passes 53 and 107 before 160.
    for (int i = 1; i <= 3; ++i)
        QTest::mouseMove(window, a + (b - a) * i / 3, 10);
    QTest::mouseRelease(window, button, {}, b, 10);
    program.settle(30);
}

// A hill climb on cameraFacing. Each round tries four drags, keeps the first that improves the
// view and drags back after the others; when none helps, the next smaller step takes over. Steps
// of 160, 80 and 40 px first turn coarsely, then refine.
bool orbitViewToFace(ProgramHarness& program, const std::array<double, 3>& p, const std::array<double, 3>& n,
    std::optional<QPoint> anchor)
{
    // cos 37° is about 0.8.
    constexpr double kEnough = 0.8;
    const QPoint from = anchor.value_or(program.viewport()->rect().center());
    for (int step : {160, 80, 40}) {
        const QPoint moves[] = {{step, 0}, {-step, 0}, {0, step / 2}, {0, -step / 2}};
        for (int round = 0; round < 12 && cameraFacing(program, p, n) < kEnough; ++round) {
            const double before = cameraFacing(program, p, n);
            bool improved = false;
            for (const QPoint& move : moves) {
                dragView(program, from, from + move);
                // The margin keeps rounding in the camera position from passing as progress and
                // using up the rounds.
                if (cameraFacing(program, p, n) > before + 1e-3) {
                    improved = true;
                    break;
                }
                dragView(program, from + move, from); // back, as near as the trackball allows
            }
            if (!improved)
                break;
        }
    }
    return cameraFacing(program, p, n) >= kEnough;
}

// VTK counts device pixels from the bottom left, Qt logical pixels from the top left. With a ratio
// of 2 and a view 400 high, display point (300, 100) becomes x = 150 and y = 400 - 1 - 50 = 349. A
// point outside the view gives a pixel outside its rectangle, which bringIntoView relies on to
// know which way to pan.
QPoint viewportPixelOf(ProgramHarness& program, const std::array<double, 3>& p)
{
    VtkWidget* view = program.viewport();
    vtkRenderer* renderer = view->sceneLayer()->renderer();
    renderer->SetWorldPoint(p[0], p[1], p[2], 1.0);
    renderer->WorldToDisplay();
    const double* display = renderer->GetDisplayPoint();
    const double ratio = view->devicePixelRatioF();
    return {int(display[0] / ratio), view->height() - 1 - int(display[1] / ratio)};
}

// Panning moves the camera and so changes the angle at which it sees `p`; that is why turning and
// panning alternate for up to three rounds and both conditions are checked together at the end. In
// an 800 x 600 view the middle is x 200 to 599, y 150 to 449, and one pan covers at most 200 px
// across and 150 px down.
bool bringIntoView(ProgramHarness& program, const std::array<double, 3>& p, const std::array<double, 3>& n,
    std::optional<QPoint> anchor)
{
    const QRect view = program.viewport()->rect();
    const QRect middle(view.width() / 4, view.height() / 4, view.width() / 2, view.height() / 2);
    const QPoint centre = view.center();
    for (int round = 0; round < 3; ++round) {
        orbitViewToFace(program, p, n, anchor);
        // Middle-button drags from the centre, at most a quarter of the view
        // each: the point follows the pointer (exactly in the focal plane).
        for (int pan = 0; pan < 10 && !middle.contains(viewportPixelOf(program, p)); ++pan) {
            const QPoint towards = centre - viewportPixelOf(program, p);
            const QPoint move(std::clamp(towards.x(), -view.width() / 4, view.width() / 4),
                std::clamp(towards.y(), -view.height() / 4, view.height() / 4));
            dragView(program, centre, centre + move, Qt::MiddleButton);
        }
        if (cameraFacing(program, p, n) >= 0.8 && middle.contains(viewportPixelOf(program, p)))
            return true;
    }
    return false;
}

ProgramFlow::ProgramFlow(ProgramHarness& program, const QString& screensFolder)
    : program_(program)
    , folder_(QCoreApplication::applicationDirPath() + QLatin1Char('/') + screensFolder)
{
    since_.start();
    // The pictures of an earlier run of the same test would mix with these.
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
        QDir folder(folder_);
        for (const QString& old :
            folder.entryList({QString::fromUtf8(info->name()) + QStringLiteral("-*.png")}, QDir::Files))
            folder.remove(old);
    }
}

// Flushed at once, so the log still names the running step if the test crashes or hangs in it.
void ProgramFlow::step(const std::string& name)
{
    current_ = name;
    stalls_.step(name);
    std::printf("[step] %s at %.1f s\n", name.c_str(), since_.elapsed() / 1000.0);
    std::fflush(stdout);
}

// Waits for the page to finish painting, then grabs the whole primary screen, so popups and
// dialogs are in the picture too. The counter runs on across steps and sorts the files by time, as
// in "<test>-03-<step>.png". The step name becomes part of the file name and must be valid there.
void ProgramFlow::screenshot()
{
    program_.settle(300);
    QDir().mkpath(folder_);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name = QStringLiteral("%1/%2-%3-%4.png")
                             .arg(folder_, QString::fromUtf8(info ? info->name() : "run"))
                             .arg(++shots_, 2, 10, QLatin1Char('0'))
                             .arg(QString::fromStdString(current_));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).save(name);
}

void ProgramFlow::reportStalls() const
{
    stalls_.report();
}

// Null when no mesh module is there or it has no such mesh. The pointer is borrowed without a
// reference of its own, so ask again after an action that may replace the surface.
vtkPolyData* ProgramFlow::mesh(const std::string& name) const
{
    IMeshModule* module = program_.runtime().meshModule;
    Mesh* found = module ? scene::findMesh(module, name) : nullptr;
    return found ? found->polyData.Get() : nullptr;
}

QPoint ProgramFlow::onScreen(const std::array<double, 3>& p) const
{
    return viewportPixelOf(program_, p);
}

// The height difference is dropped: a camera offset of (3, 4, 12) gives (0.6, 0.8). Looking
// straight down or up leaves no direction in the plane, and a fixed {0, -1} stands in to avoid
// dividing by nearly zero.
std::array<double, 2> ProgramFlow::towardsCamera() const
{
    vtkCamera* camera = program_.viewport()->sceneLayer()->renderer()->GetActiveCamera();
    double position[3];
    double focal[3];
    camera->GetPosition(position);
    camera->GetFocalPoint(focal);
    const double dx = position[0] - focal[0];
    const double dy = position[1] - focal[1];
    const double length = std::hypot(dx, dy);
    if (length < 1e-9)
        return {0.0, -1.0};
    return {dx / length, dy / length};
}

namespace {

/// The visible QML item `objectName` and the QML widget that shows it. The
/// pages are searched first, then the window's popup layer (an open Popup or
/// Dialog is drawn there, outside the page's item tree).
std::pair<QQuickWidget*, QQuickItem*> shownQuickItem(const QString& objectName)
{
    // The order decides between equal names: an item on a page wins over one in a popup.
    const QList<QWidget*> tops = QApplication::topLevelWidgets();
    for (QWidget* top : tops)
        for (auto* quick : top->findChildren<QQuickWidget*>())
            if (quick->isVisible() && quick->rootObject())
                if (QQuickItem* found = quickItemNamed(quick->rootObject(), objectName);
                    found && found->isVisible())
                    return {quick, found};
    for (QWidget* top : tops)
        for (auto* quick : top->findChildren<QQuickWidget*>())
            if (quick->isVisible() && quick->rootObject() && quick->quickWindow())
                if (QQuickItem* found = quickItemNamed(quick->quickWindow()->contentItem(), objectName);
                    found && found->isVisible())
                    return {quick, found};
    return {nullptr, nullptr};
}

// A hidden item ends the walk for everything below it, and an item's own text comes before its
// children's. Null is accepted, which chromeTexts needs when its item is not there.
void collectTexts(QQuickItem* item, QStringList& texts)
{
    if (!item || !item->isVisible())
        return;
    const QVariant text = item->property("text");
    if (text.isValid() && !text.toString().isEmpty())
        texts << text.toString();
    for (QQuickItem* child : item->childItems())
        collectTexts(child, texts);
}

} // namespace

// Scene coordinates of the QML item serve as pixels of the widget that shows it. Nothing is
// scrolled here, so an item further down a list needs scrollChromeIntoView first.
bool ProgramFlow::pressChrome(const QString& objectName)
{
    const auto [chrome, item] = shownQuickItem(objectName);
    if (!item)
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    return program_.clickOn(chrome, centre.toPoint());
}

// The item is looked up anew on each turn, because a list may replace its row items while it
// scrolls. Up to 30 turns send one wheel notch each.
bool ProgramFlow::scrollChromeIntoView(const QString& objectName)
{
    for (int turn = 0; turn < 30; ++turn) {
        const auto [chrome, item] = shownQuickItem(objectName);
        if (!item)
            return false;
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        // Shown where the page and every clipping item around it (a scrolled list) show it.
        QRectF shown = QRectF(chrome->rect());
        // Cuts the visible area down with each clipping ancestor. On a page 600 high with a list
        // from y 100 to 400, an item centred at 450 is on the page but not shown, so the wheel
        // turns downwards at y = 250.
        for (QQuickItem* clipping = item->parentItem(); clipping; clipping = clipping->parentItem())
            if (clipping->clip())
                shown &= clipping->mapRectToScene(QRectF(0, 0, clipping->width(), clipping->height()));
        if (shown.contains(centre)) {
            // A press while the page still moves only stops it: the page settles first.
            QPointF last = centre;
            // Two equal positions 100 ms apart count as standing still; the item may have drifted
            // out meanwhile, hence the second check against the shown area.
            for (int wait = 0; wait < 30; ++wait) {
                program_.settle(100);
                const QPointF now = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
                if (now == last)
                    return shown.contains(now);
                last = now;
            }
            return false;
        }
        if (shown.isEmpty())
            return false;
        // One notch of the wheel over the shown part, towards the item.
        const QPointF at(std::clamp(centre.x(), shown.left() + 1, shown.right() - 1), shown.center().y());
        // A negative angle scrolls on towards content below or to the right, a positive one back;
        // 120 is one notch in Qt's units.
        const int notch = centre.y() > shown.bottom() || centre.x() > shown.right() ? -120 : 120;
        QWheelEvent wheel(at, QPointF(chrome->mapToGlobal(at.toPoint())), QPoint(), QPoint(0, notch), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        // On the clock of QTest's mouse events, whose presses must come after it; notches come apart in time.
        QTest::lastMouseTimestamp += 150;
        wheel.setTimestamp(static_cast<quint64>(QTest::lastMouseTimestamp));
        QCoreApplication::sendEvent(chrome, &wheel);
        program_.settle(150);
    }
    return false;
}

QQuickItem* ProgramFlow::quickItem(const QString& objectName) const
{
    return shownQuickItem(objectName).second;
}

// The press gives the field the keyboard. Reading the text back at the end catches a field that
// refused or changed some of the characters.
bool ProgramFlow::typeIntoChrome(const QString& objectName, const QString& text)
{
    const auto [chrome, item] = shownQuickItem(objectName);
    if (!item || !pressChrome(objectName))
        return false;
    // What the field held is selected first, so the typing replaces it.
    QTest::keyClick(chrome, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(chrome, text);
    QCoreApplication::processEvents();
    return item->property("text").toString() == text;
}

QStringList ProgramFlow::chromeTexts(const QString& objectName) const
{
    QStringList texts;
    collectTexts(quickItem(objectName), texts);
    return texts;
}

namespace {

/// Depth first: the first visible item below `item` named `name` whose shown
/// texts contain `text`.
QQuickItem* shownItemNamedShowing(QQuickItem* item, const QString& name, const QString& text)
{
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name) {
        QStringList texts;
        collectTexts(item, texts);
        // Joined by line breaks, so `text` cannot match across the end of one label and the start
        // of the next. A row with the right name but other texts does not end the search.
        if (texts.join(u'\n').contains(text))
            return item;
    }
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = shownItemNamedShowing(child, name, text))
            return found;
    return nullptr;
}

} // namespace

// Searches the pages' own item trees, not the popup layer that pressChrome also covers.
bool ProgramFlow::pressChromeShowing(const QString& objectName, const QString& text)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        for (auto* quick : top->findChildren<QQuickWidget*>())
            if (quick->isVisible() && quick->rootObject())
                if (QQuickItem* found = shownItemNamedShowing(quick->rootObject(), objectName, text)) {
                    const QPointF centre
                        = found->mapToScene(QPointF(found->width() / 2, found->height() / 2));
                    return program_.clickOn(quick, centre.toPoint());
                }
    return false;
}

WorkspaceModel* ProgramFlow::model() const
{
    return program_.workspace() ? program_.workspace()->workspaceModel() : nullptr;
}

QString ProgramFlow::stepKey() const
{
    return model() ? model()->currentStepKey() : QString();
}

// The key's place in toolIds is compared with the model's current step, and the rail is pressed
// one step at a time: from step 1 to 4 that is three times Next. The direction is chosen afresh
// before each press.
bool ProgramFlow::goToStep(const QString& key)
{
    WorkspaceTemplate* workspace = program_.workspace();
    const int target = workspace ? static_cast<int>(workspace->toolIds().indexOf(key)) : -1;
    if (target < 0)
        return false;
    for (int guard = 0; guard < 20 && stepKey() != key; ++guard) {
        const int before = model()->currentStep();
        const bool forward = before < target;
        if (!pressRail(forward ? QStringLiteral("next") : QStringLiteral("prev"))) {
            std::printf("the step rail's %s is not there\n", forward ? "Next" : "Back");
            return false;
        }
        // Waits for the step to change before pressing again, so a slow change is not taken for a
        // missing one and pressed twice.
        if (!program_.waitUntil([&] { return model()->currentStep() != before; }, 5000)) {
            std::printf("the rail did not leave step %s\n", qPrintable(stepKey()));
            return false;
        }
    }
    program_.settle(300);
    return stepKey() == key;
}

// True means the click was sent, not that it had an effect; callers wait for that themselves.
bool ProgramFlow::click(QAbstractButton* button, int timeoutMs)
{
    if (!button || !program_.waitUntil([&] { return button->isVisible() && button->isEnabled(); }, timeoutMs))
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

void ProgramFlow::typeInto(QAbstractSpinBox* box, double value, int decimals)
{
    // Eight pixels from the left edge lands in the text, away from the arrow buttons.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    // Written in the box's locale, so 2.5 is typed as "2,5" where the decimal sign is a comma.
    // `decimals` rounds what is typed: 1.25 cannot be entered with one decimal.
    QTest::keyClicks(box, box->locale().toString(value, 'f', decimals));
    QTest::keyClick(box, Qt::Key_Return);
    program_.settle(100);
}

// `value` must be reachable in whole steps: from 1.0 in steps of 0.5, 2.0 takes two Up keys, while
// 1.2 would swing between 1.0 and 1.5 until the limit of 200. A key that changes nothing, as at
// the end of the range, stops the loop. Any box other than a QDoubleSpinBox is just clicked.
void ProgramFlow::stepSpinBox(QAbstractSpinBox* box, double value)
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

// The first click may itself move the handle; the loop reads the value afterwards, so it starts
// from wherever that left it. It ends early when a key no longer moves the slider.
void ProgramFlow::slideTo(QSlider* slider, int value)
{
    QTest::mouseClick(slider, Qt::LeftButton, {}, slider->rect().center()); // gives it the keyboard
    for (int guard = 0; guard < 2000 && slider->value() != value; ++guard) {
        const int before = slider->value();
        QTest::keyClick(slider, slider->value() < value ? Qt::Key_Right : Qt::Key_Left);
        if (slider->value() == before)
            break;
    }
}

} // namespace testsupport

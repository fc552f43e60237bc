#pragma once

#include "scene/ProductMeshCheck.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QAbstractButton;
class QPushButton;
class QAbstractSpinBox;
class QQuickItem;
class QSlider;
class WorkspaceModel;
class vtkPolyData;

namespace testsupport {

class ProgramHarness;

/// What a surface is, read from its cells: open and non-manifold edges, parts.
struct SurfaceTopology {
    long long triangles = 0;
    long long openEdges = 0;
    long long nonManifoldEdges = 0;
    int parts = 0;
};
SurfaceTopology surfaceTopology(vtkPolyData* mesh);
/// The point positions of `mesh` (x, y, z of each in turn; empty for null),
/// to tell whether a surface came back exactly.
std::vector<double> pointCoordinates(vtkPolyData* mesh);
/// Mean distance (mm) of the points of `mesh` from their centroid: what a
/// uniform grow adds its millimetres to.
double meanRadius(vtkPolyData* mesh);
/// The push button of `panel` that shows the text of translation key `key`; null when none.
QPushButton* buttonWithText(QWidget* panel, const char* key);
/// The program's product check of an exported file as read back, its
/// figures printed after `what`; whether it passed is the caller's to assert.
mesh::ProductMeshCheckResult exportedProductCheck(
    vtkPolyData* exported, const mesh::ProductMeshCheckParams& params, const char* what);
/// How many polygons use each edge (point ids, smaller first) of `mesh`.
std::map<std::pair<long long, long long>, int> edgeUses(vtkPolyData* mesh);

/// The longest pause of the main thread's event loop per step of a workflow,
/// seen by a 5 ms heartbeat. Printed and recorded as test properties, never
/// asserted (speed goals live in benchmarks). Main thread only.
class StallWatch : public QObject {
public:
    StallWatch();
    /// Starts counting the pauses of step `name`.
    void step(const std::string& name);
    /// Prints the longest pause of each step and of the run, and records the
    /// longest as the test's properties "longest_stall_ms" and "longest_stall_step".
    void report() const;

private:
    QTimer timer_;
    QElapsedTimer clock_;
    std::string step_ = "start";
    std::map<std::string, qint64> longest_;
};
/// How directly the program's camera looks at surface point `p` with normal `n` (1: head on).
double cameraFacing(ProgramHarness& program, const std::array<double, 3>& p, const std::array<double, 3>& n);
/// A drag in the program's viewport from `from` to `to` (its Qt pixels) with
/// `button`: the left button orbits the view, the middle one pans it.
void dragView(ProgramHarness& program, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton);
/// Orbits the program's view with mouse drags until it looks at `p` within
/// 37° of `n` (a click there then picks it to a pixel); whether it got there.
/// The drags start at `anchor` (default: the viewport's centre), which must
/// lie at least 170 px inside the viewport's edges.
bool orbitViewToFace(ProgramHarness& program, const std::array<double, 3>& p, const std::array<double, 3>& n,
    std::optional<QPoint> anchor = std::nullopt);
/// Turns and pans the view with the mouse as a user does until surface point
/// `p` (normal `n`) faces the camera (as orbitViewToFace) and shows within the
/// middle half of the viewport; drags start at `anchor` as there. Whether it got there.
bool bringIntoView(ProgramHarness& program, const std::array<double, 3>& p, const std::array<double, 3>& n,
    std::optional<QPoint> anchor = std::nullopt);
/// Where world point `p` shows in the program's viewport, in its Qt pixels.
QPoint viewportPixelOf(ProgramHarness& program, const std::array<double, 3>& p);

/// A user's hands on a running program (ProgramHarness): the step rail and
/// other chrome items, panel buttons, spin boxes and sliders pressed and
/// typed into with QTest events, screenshots of each step in a folder beside
/// the test binary, and the longest pause of the main thread per step (a
/// 5 ms heartbeat; printed, never asserted). Main thread only.
class ProgramFlow : public QObject {
public:
    /// Screenshots go to <test binary folder>/`screensFolder`/<test>-<n>-<step>.png.
    ProgramFlow(ProgramHarness& program, const QString& screensFolder);

    /// Starts step `name` (for the log, the screenshots and the stall figures).
    void step(const std::string& name);
    void screenshot();
    /// Prints the longest main-thread pause of each step and of the run, and
    /// records the longest as the test's property "longest_stall_ms".
    void reportStalls() const;

    /// The mesh named `name` of the open workspace ("default": the scan).
    vtkPolyData* mesh(const std::string& name = "default") const;
    /// Where world point `p` shows in the viewport, in its Qt pixels.
    QPoint onScreen(const std::array<double, 3>& p) const;
    /// The direction from the focal point to the camera, in the xy plane, unit length.
    std::array<double, 2> towardsCamera() const;

    /// Presses the visible chrome (QML) item named `objectName` at its centre.
    /// Any QML page of the program counts: the shell's sign-in and welcome
    /// pages too.
    bool pressChrome(const QString& objectName);
    /// Turns the mouse wheel over the QML page that holds the visible item
    /// `objectName` until its centre shows (a scrolled list or page brings it
    /// up); false when it is not there or never shows.
    bool scrollChromeIntoView(const QString& objectName);
    /// The visible QML item named `objectName` in any QML page; null when none is.
    QQuickItem* quickItem(const QString& objectName) const;
    /// Presses the visible QML field `objectName` and types `text` over what
    /// it held (Ctrl+A first) with key events, as the keyboard would; false
    /// when it is not there or does not then hold `text`.
    bool typeIntoChrome(const QString& objectName, const QString& text);
    /// The texts shown below the QML item `objectName` (its visible text
    /// items, depth first); empty when it is not there.
    QStringList chromeTexts(const QString& objectName) const;
    /// Presses the first visible QML item named `objectName` that shows a
    /// text containing `text` (list rows share one name); false when none does.
    bool pressChromeShowing(const QString& objectName, const QString& text);
    /// The step rail's "next", "prev", "undo" or "redo".
    bool pressRail(const QString& action) { return pressChrome(QStringLiteral("stepRail_") + action); }
    WorkspaceModel* model() const;
    QString stepKey() const;
    /// Next (or Back) on the step rail until step `key` shows.
    bool goToStep(const QString& key);

    /// The shown instance of a panel the program may hold more than once.
    template <typename T> T* findVisible() const
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            for (T* panel : top->findChildren<T*>())
                if (panel->isVisible())
                    return panel;
        return nullptr;
    }

    /// Clicks `button` once it is shown and enabled.
    bool click(QAbstractButton* button, int timeoutMs = 10000);
    /// Selects the text of `box`, types `value` in its locale and presses Enter.
    void typeInto(QAbstractSpinBox* box, double value, int decimals = 1);
    /// Steps a spin box with the arrow keys until it shows `value`.
    void stepSpinBox(QAbstractSpinBox* box, double value);
    /// Moves `slider` with the arrow keys until it shows `value`.
    void slideTo(QSlider* slider, int value);

    /// The shown widget of type T whose "tutorialId" property is `id` (the
    /// first such widget when none is shown); null when there is none.
    template <typename T> T* byTutorialId(const QString& id) const
    {
        T* any = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            for (T* widget : top->findChildren<T*>())
                if (widget->property("tutorialId").toString() == id) {
                    if (widget->isVisible())
                        return widget;
                    any = any ? any : widget;
                }
        return any;
    }

private:
    ProgramHarness& program_;
    QString folder_;
    std::string current_ = "start";
    int shots_ = 0;
    QElapsedTimer since_;
    StallWatch stalls_;
};

} // namespace testsupport

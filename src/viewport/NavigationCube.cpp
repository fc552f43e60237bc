// Set-up, placement, hover, clicks and the camera swing of the navigation cube.
// Parts and textures: NavigationCubeParts.cpp.

#include "viewport/NavigationCube.h"

#include <algorithm>
#include <cmath>

#include <QTimer>

#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCubeSource.h>
#include <vtkObjectFactory.h>
#include <vtkOpenGLRenderWindow.h>
#include <vtkOrientationMarkerWidget.h>
#include <vtkPolyDataMapper.h>
#include <vtkPropPicker.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

namespace {

using Vec3 = std::array<double, 3>;

// The index identifies a part everywhere: 0..5 are faces, 6..17 edges and 18..25 corners.
// buildParts picks the shape by these ranges, and the face order must match the label keys and the
// face frames, so rows cannot be moved here alone. One non-zero component means a face, two an
// edge, three a corner.
constexpr Vec3 kDirections[NavigationCube::kPartCount] = {
    {0, 1, 0},   {0, -1, 0},  {0, 0, 1},   {0, 0, -1},  {-1, 0, 0},   {1, 0, 0},                // faces
    {0, 1, 1},   {0, 1, -1},  {-1, 1, 0},  {1, 1, 0},   {0, -1, 1},   {0, -1, -1},              // edges
    {-1, -1, 0}, {1, -1, 0},  {-1, 0, 1},  {1, 0, 1},   {-1, 0, -1},  {1, 0, -1},
    {-1, 1, 1},  {1, 1, 1},   {-1, 1, -1}, {1, 1, -1},  {-1, -1, 1},  {1, -1, 1},               // corners
    {-1, -1, -1}, {1, -1, -1},
};

constexpr double kHighlightLight[3] = {64 / 255.0, 132 / 255.0, 232 / 255.0};
constexpr double kHighlightDark[3] = {122 / 255.0, 174 / 255.0, 255 / 255.0};
constexpr double kBackgroundLight[3] = {232 / 255.0, 236 / 255.0, 246 / 255.0};
constexpr double kBackgroundDark[3] = {32 / 255.0, 36 / 255.0, 50 / 255.0};

// Fractions of the window with y up. The left edge starts below zero and currentViewport cuts it
// off at 0, so the default viewport runs from 0 to 0.19 across and from 0.68 to 0.94 up.
constexpr double kPlacementSize = 0.22;
constexpr double kPlacementX = -0.05;
constexpr double kPlacementY = 0.7;
constexpr double kPlacementPad = 0.02;
// Half the visible height in world units. The farthest point of a corner sphere lies 0.37 × √3 +
// 0.13 ≈ 0.771 from the cube's centre, so a centred cube fits vertically in every orientation.
// Larger parts need a larger scale.
constexpr double kParallelScale = 0.78;
constexpr int kTickMs = 16;

double length(const Vec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

Vec3 unit(const Vec3& v)
{
    const double l = length(v);
    return l > 0.0 ? Vec3{v[0] / l, v[1] / l, v[2] / l} : Vec3{0, 0, 0};
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

/// The marker widget with access to its own renderer (VTK 9.1 has no getter).
class CubeMarkerWidget : public vtkOrientationMarkerWidget {
public:
    static CubeMarkerWidget* New();
    vtkTypeMacro(CubeMarkerWidget, vtkOrientationMarkerWidget)
    vtkRenderer* markerRenderer() const { return Renderer; }

protected:
    CubeMarkerWidget() = default;
    ~CubeMarkerWidget() override = default;
};
vtkStandardNewMacro(CubeMarkerWidget);

} // namespace

NavigationCube::NavigationCube(QObject* parent)
    : QObject(parent)
{
    for (int i = 0; i < kPartCount; ++i)
        views_[i] = canonicalView(i);
    animTimer_ = new QTimer(this);
    animTimer_->setInterval(kTickMs);
    connect(animTimer_, &QTimer::timeout, this, &NavigationCube::onAnimationTick);
}

NavigationCube::~NavigationCube()
{
    // Stopped first so that no further tick moves the camera. The widget is then switched off and
    // detached while renderer_ and window_ are still held, since the members are released only
    // after this body.
    animTimer_->stop();
    delete animTimer_;
    animTimer_ = nullptr;
    if (widget_) {
        widget_->SetEnabled(0);
        widget_->SetInteractor(nullptr);
    }
}

std::array<double, 3> NavigationCube::partDirection(int index)
{
    return (index >= 0 && index < kPartCount) ? kDirections[index] : Vec3{0, 0, 0};
}

NavigationCube::View NavigationCube::canonicalView(int index)
{
    // For edge part 6, (0, 1, 1), the unit direction is (0, 0.707, 0.707), the position (0, 3.54,
    // 3.54) and the up vector (0, -0.707, 0.707).
    View view;
    Vec3 d = partDirection(index);
    d = length(d) < 1e-6 ? Vec3{0, 0, 0} : unit(d);
    view.position = {5 * d[0], 5 * d[1], 5 * d[2]};
    view.focal = {0, 0, 0};
    // Looking straight along z, the projection of +Z vanishes, so +Y serves as up. Only the top
    // and bottom faces get here: edges reach at most 0.707 in z and corners 0.577.
    if (std::abs(d[2]) > 0.95) {
        view.up = {0, 1, 0};
    } else {
        // The world's +Z projected onto the plane across the view direction.
        const Vec3 up{-d[2] * d[0], -d[2] * d[1], 1 - d[2] * d[2]};
        view.up = length(up) < 1e-6 ? Vec3{0, 1, 0} : unit(up);
    }
    return view;
}

vtkOrientationMarkerWidget* NavigationCube::widget() const { return widget_; }
vtkRenderer* NavigationCube::markerRenderer() const { return markerRenderer_; }
vtkActor* NavigationCube::part(int index) const
{
    return (index >= 0 && index < kPartCount) ? parts_[index].Get() : nullptr;
}

// ---- set-up --------------------------------------------------------------------------------

void NavigationCube::setup(vtkRenderer* renderer, vtkRenderWindow* window)
{
    // A call with a null argument stores nothing, so setup can be called again once both objects
    // exist.
    if (isSetUp_ || !renderer || !window)
        return;
    renderer_ = renderer;
    window_ = window;
    // This turns multisampling off for the whole scene window, not just for the cube's viewport.
    if (auto* gl = vtkOpenGLRenderWindow::SafeDownCast(window))
        gl->SetMultiSamples(0);

    // The order matters: buildParts paints the labels into the face textures, and
    // createMarkerWidget sets markerRenderer_, which everything below uses.
    lookUpLabels();
    buildParts();
    createMarkerWidget();
    window->Render();

    const double* bg = darkMode_ ? kBackgroundDark : kBackgroundLight;
    markerRenderer_->SetBackground(bg[0], bg[1], bg[2]);
    // The widget re-frames its camera from the scene camera before every
    // frame; the fixed parallel scale is put back right before drawing.
    auto keepScale = vtkSmartPointer<vtkCallbackCommand>::New();
    // The command is attached to the marker renderer alone, so the caller can be cast without a
    // check. The lambda must stay free of captures because VTK takes a plain function pointer.
    keepScale->SetCallback([](vtkObject* caller, unsigned long, void*, void*) {
        if (vtkCamera* camera = static_cast<vtkRenderer*>(caller)->GetActiveCamera()) {
            camera->ParallelProjectionOn();
            camera->SetParallelScale(kParallelScale);
        }
    });
    markerRenderer_->AddObserver(vtkCommand::StartEvent, keepScale);
    markerRenderer_->GetActiveCamera()->ParallelProjectionOn();
    markerRenderer_->GetActiveCamera()->SetParallelScale(kParallelScale);

    for (auto& part : parts_)
        markerRenderer_->AddActor(part);
    isSetUp_ = true;
    // setVisible(false) before setup only stores the wish. The widget still has to be enabled once
    // while it is created, so it is switched off here.
    if (!visible_)
        widget_->SetEnabled(0);
}

void NavigationCube::createMarkerWidget()
{
    // An invisible unit cube is the widget's marker; the parts are added to
    // its renderer beside it.
    auto cube = vtkSmartPointer<vtkCubeSource>::New();
    cube->SetBounds(-0.5, 0.5, -0.5, 0.5, -0.5, 0.5);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(cube->GetOutputPort());
    markerActor_ = vtkSmartPointer<vtkActor>::New();
    markerActor_->SetMapper(mapper);
    markerActor_->GetProperty()->SetOpacity(0.0);
    markerActor_->GetProperty()->LightingOff();
    markerActor_->PickableOff();

    auto markerWidget = vtkSmartPointer<CubeMarkerWidget>::New();
    markerRenderer_ = markerWidget->markerRenderer();
    widget_ = markerWidget;
    widget_->SetOrientationMarker(markerActor_);
    widget_->KeyPressActivationOff(); // no VTK "i" key: only the program's keys act
    // The widget needs its interactor before it can be enabled. The default renderer ties it to
    // the scene camera instead of whichever renderer the pointer was last over.
    widget_->SetInteractor(window_->GetInteractor());
    widget_->SetDefaultRenderer(renderer_);
    applyViewport();
    widget_->SetEnabled(1);
    // Must follow SetEnabled(1): VTK accepts this change only on an enabled widget that has an
    // interactor.
    widget_->InteractiveOff(); // the user cannot move or resize it
}

void NavigationCube::setVisible(bool visible)
{
    // The flag is stored even without a widget, for setup to read. It also makes a hidden cube
    // ignore the pointer, as both pointer handlers test it.
    visible_ = visible;
    if (isSetUp_ && widget_ && widget_->GetEnabled() != (visible ? 1 : 0))
        widget_->SetEnabled(visible ? 1 : 0);
}

void NavigationCube::setDarkMode(bool dark)
{
    if (!isSetUp_) {
        darkMode_ = dark;
        return;
    }
    if (dark == darkMode_)
        return;
    darkMode_ = dark;
    // Rebuilding replaces the actors with unlit ones, so the highlight has to be applied again.
    // hovered_ and active_ are indices, not actors, and stay valid across the change.
    rebuildParts();
    applyHighlight();
    const double* bg = dark ? kBackgroundDark : kBackgroundLight;
    markerRenderer_->SetBackground(bg[0], bg[1], bg[2]);
    render();
}

void NavigationCube::refreshLabels()
{
    if (!isSetUp_)
        return;
    // Rebuilding repaints six textures and replaces every actor, so it is done only when at least
    // one text differs.
    const std::array<QString, kFaceCount> before = labels_;
    lookUpLabels();
    if (labels_ == before)
        return;
    rebuildParts();
    applyHighlight();
    render();
}

void NavigationCube::render()
{
    if (window_)
        window_->Render();
}

// ---- placement -----------------------------------------------------------------------------

std::array<double, 4> NavigationCube::slotToViewport(double x, double y, double w, double h, double widgetWidth,
                                                     double widgetHeight)
{
    if (widgetWidth <= 0.0 || widgetHeight <= 0.0)
        return {0, 0, 0, 0};
    // The slot's y runs down and the viewport's runs up, so the slot's bottom edge gives ymin. A
    // 100 × 100 slot at (10, 20) in a 1000 × 500 widget becomes (0.01, 0.76, 0.11, 0.96). Only
    // ratios enter, so the device pixel ratio does not matter.
    return {clamp01(x / widgetWidth), clamp01(1.0 - (y + h) / widgetHeight), clamp01((x + w) / widgetWidth),
            clamp01(1.0 - y / widgetHeight)};
}

std::array<double, 4> NavigationCube::currentViewport() const
{
    if (slotValid_)
        return slotViewport_;
    std::array<double, 4> vp{std::max(kPlacementX - kPlacementPad, 0.0), std::max(kPlacementY - kPlacementPad, 0.0),
                             kPlacementX + kPlacementSize + kPlacementPad, kPlacementY + kPlacementSize + kPlacementPad};
    vp[2] = vp[2] < 1.0 ? vp[2] : 1.0;
    vp[3] = vp[3] < 1.0 ? vp[3] : 1.0;
    return vp;
}

void NavigationCube::applyViewport()
{
    if (!widget_)
        return;
    const std::array<double, 4> vp = currentViewport();
    widget_->SetViewport(vp[0], vp[1], vp[2], vp[3]);
}

bool NavigationCube::setViewportSlot(
    double x, double y, double w, double h, double widgetWidth, double widgetHeight)
{
    const std::array<double, 4> before = currentViewport();
    slotViewport_ = slotToViewport(x, y, w, h, widgetWidth, widgetHeight);
    // Tested after clamping, so a slot wholly outside the widget is also degenerate: x = 1200 in a
    // widget 1000 wide gives 1 for both edges.
    slotValid_ = slotViewport_[2] > slotViewport_[0] && slotViewport_[3] > slotViewport_[1];
    // Before setup the slot is only remembered; createMarkerWidget applies it through
    // applyViewport.
    if (!widget_)
        return false;
    applyViewport();
    // Exact comparison is enough here: the same layout produces the same doubles, so repeating a
    // call asks for no new frame.
    return isSetUp_ && window_ && currentViewport() != before;
}

// ---- pointer -------------------------------------------------------------------------------

bool NavigationCube::pointerInside(vtkRenderWindowInteractor* interactor, int& x, int& y) const
{
    // Callers must have checked widget_ and window_. x and y are filled in even when the result is
    // false, and all four borders of the viewport count as inside.
    const int* pos = interactor->GetEventPosition();
    x = pos[0];
    y = pos[1];
    double vp[4];
    widget_->GetViewport(vp);
    const int* size = window_->GetSize();
    const int W = size[0];
    const int H = size[1];
    return static_cast<int>(vp[0] * W) <= x && x <= static_cast<int>(vp[2] * W) && static_cast<int>(vp[1] * H) <= y
        && y <= static_cast<int>(vp[3] * H);
}

bool NavigationCube::onMouseMove(vtkRenderWindowInteractor* interactor)
{
    if (!interactor || !widget_)
        return false;
    int x = 0;
    int y = 0;
    const bool inside = window_ && visible_ && pointerInside(interactor, x, y);
    if (!inside) {
        // Leaving the cube clears the highlight and renders once; further moves outside cost no
        // frame.
        if (hovered_ != -1) {
            hovered_ = -1;
            applyHighlight();
            render();
        }
        return false;
    }
    const int hit = pickPart(x, y);
    // Every move inside the viewport does a pick, but a frame is drawn only when the part changes.
    // A hit of -1, on the background between the viewport's border and the cube, also clears the
    // hover.
    if (hit != hovered_) {
        hovered_ = hit;
        applyHighlight();
        render();
    }
    return hit >= 0;
}

bool NavigationCube::onLeftClick(vtkRenderWindowInteractor* interactor)
{
    if (!interactor || !widget_ || !window_ || !visible_)
        return false;
    int x = 0;
    int y = 0;
    if (!pointerInside(interactor, x, y))
        return false;
    const int hit = pickPart(x, y);
    if (hit < 0)
        return false;
    // active_ keeps the stronger highlight until another part is clicked; turning the camera by
    // other means does not reset it.
    active_ = hovered_ = hit;
    applyHighlight();
    animateToView(hit);
    // animateToView only records the poses and starts the timer, so this frame shows the highlight
    // before the first step of the swing.
    render();
    return true;
}

int NavigationCube::pickPart(int x, int y)
{
    if (!markerRenderer_)
        return -1;
    if (!propPicker_)
        propPicker_ = vtkSmartPointer<vtkPropPicker>::New();
    // Filled anew for each pick because rebuildParts replaces the actors, and a list kept from
    // earlier would name the old ones. Picking from the list also keeps the invisible marker cube
    // out of the result.
    propPicker_->InitializePickList();
    for (auto& part : parts_) {
        if (part)
            propPicker_->AddPickList(part);
    }
    propPicker_->PickFromListOn();
    if (!propPicker_->Pick(x, y, 0.0, markerRenderer_))
        return -1;
    vtkProp* picked = propPicker_->GetViewProp();
    for (int i = 0; i < kPartCount; ++i) {
        if (parts_[i] && parts_[i].Get() == picked)
            return i;
    }
    return -1;
}

void NavigationCube::applyHighlight()
{
    // Colours are mixed from baseMaterial_, never from the current colour, so repeated calls do
    // not add up and a mix of 0 restores the part. A part both active and hovered gets the active
    // look. For a white face in the light scheme the active red is 0.3 × 1 + 0.7 × 0.251 ≈ 0.476,
    // and ambient rises from 0.4 to 0.8.
    const double* hl = darkMode_ ? kHighlightDark : kHighlightLight;
    for (int i = 0; i < kPartCount; ++i) {
        if (!parts_[i])
            continue;
        const Material& base = baseMaterial_[i];
        double mix = 0.0;
        double ambientBoost = 0.0;
        if (i == active_) {
            mix = 0.7;
            ambientBoost = 0.4;
        } else if (i == hovered_) {
            mix = 0.45;
            ambientBoost = 0.25;
        }
        vtkProperty* p = parts_[i]->GetProperty();
        p->SetColor(clamp01((1 - mix) * base.r + mix * hl[0]), clamp01((1 - mix) * base.g + mix * hl[1]),
                    clamp01((1 - mix) * base.b + mix * hl[2]));
        p->SetAmbient(std::min(base.ambient + ambientBoost, 1.0));
    }
}

// ---- camera swing ----------------------------------------------------------------------------

void NavigationCube::animateToView(int index)
{
    if (index < 0 || index >= kPartCount || !renderer_)
        return;
    vtkCamera* camera = renderer_->GetActiveCamera();
    if (!camera)
        return;
    // The start is the camera's present pose, so a click during a swing continues from where the
    // camera is.
    camera->GetPosition(startPos_.data());
    camera->GetFocalPoint(startFocal_.data());
    camera->GetViewUp(startUp_.data());
    const double distance = camera->GetDistance();
    const View& view = views_[index];
    // Only the direction of the canonical view is used; its 5 units give way to the current
    // distance. With the focal point at (10, 0, 0) and a distance of 200, the front face leads to
    // (10, 200, 0).
    const Vec3 dir = unit(view.position);
    for (int k = 0; k < 3; ++k)
        targetPos_[k] = startFocal_[k] + dir[k] * distance;
    targetFocal_ = startFocal_;
    targetUp_ = view.up;
    animating_ = true;
    t_ = 0.0;
    if (!animTimer_->isActive())
        animTimer_->start();
}

void NavigationCube::onAnimationTick()
{
    if (!animating_) {
        animTimer_->stop();
        return;
    }
    // Each tick adds 0.016 / 0.5 = 0.032, so the 32nd tick passes 1 and is clamped. Progress
    // counts ticks, not elapsed time, so late timer events lengthen the swing.
    t_ += (kTickMs / 1000.0) / duration_;
    if (t_ >= 1.0) {
        t_ = 1.0;
        // The final pose is still drawn below, exactly on the target; the next tick finds the flag
        // cleared and stops the timer.
        animating_ = false;
    }
    const double s = t_ * t_ * (3.0 - 2.0 * t_); // smoothstep
    vtkCamera* camera = renderer_ ? renderer_->GetActiveCamera() : nullptr;
    if (!camera)
        return;
    // The pose is worked out from the stored start and target, so rounding errors do not build up.
    // Any other camera movement during the swing is overwritten by the next tick.
    Vec3 pos;
    Vec3 focal;
    Vec3 up;
    for (int k = 0; k < 3; ++k) {
        pos[k] = startPos_[k] + (targetPos_[k] - startPos_[k]) * s;
        focal[k] = startFocal_[k] + (targetFocal_[k] - startFocal_[k]) * s;
        up[k] = startUp_[k] + (targetUp_[k] - startUp_[k]) * s;
    }
    // Blending two directions changes the length, so the up vector is brought back to unit length.
    if (length(up) != 0.0)
        up = unit(up);
    camera->SetPosition(pos.data());
    camera->SetFocalPoint(focal.data());
    camera->SetViewUp(up.data());
    // The chord dips towards the focal point: keep the scene inside the clipping range.
    renderer_->ResetCameraClippingRange();
    render();
}

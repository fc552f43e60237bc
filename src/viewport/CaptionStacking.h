#pragma once

#include <vtkCommand.h>
#include <vtkSmartPointer.h>

#include <array>
#include <map>
#include <vector>

class vtkCaptionActor2D;
class vtkRenderer;

/// Where a caption shows, in display pixels: the point it is attached to and
/// the size of its text.
struct CaptionBox {
    double anchorX = 0.0;
    double anchorY = 0.0; ///< display y grows upwards
    double width = 0.0;
    double height = 0.0;
};

/// Vertical shifts (display pixels, 0 or negative: downwards) that keep the
/// texts of `boxes` apart by at least `gapPx`. Captions are taken from the
/// highest anchor down (equal heights in input order); one that would cover a
/// caption already placed, with anchors closer than the wider of the two texts
/// horizontally and than the taller plus the gap vertically, moves down just
/// below it. Captions that do not overlap keep a shift of 0. One shift per box,
/// in input order.
std::vector<double> stackedCaptionShifts(const std::vector<CaptionBox>& boxes, double gapPx);

/// Keeps the captions of one renderer (the ring labels on the viewport's
/// overlay) from covering one another: before every render it measures each
/// visible vtkCaptionActor2D of the renderer (its attachment point on screen,
/// its text through the text renderer) and sets its position to the one it
/// had when first seen, moved by stackedCaptionShifts. Attached as an
/// observer of the renderer's StartEvent; the renderer then owns it. Main
/// thread only.
class CaptionStackingObserver : public vtkCommand {
public:
    static CaptionStackingObserver* New();
    vtkTypeMacro(CaptionStackingObserver, vtkCommand)

    static constexpr double kGapPx = 2.0;

    /// Adds a new observer to `renderer`'s StartEvent; nothing for null.
    static void attachTo(vtkRenderer* renderer);

    /// Stacks the captions of `renderer` (the caller of the StartEvent).
    void Execute(vtkObject* caller, unsigned long eventId, void* callData) override;
    /// The same pass, callable without a render.
    void stack(vtkRenderer* renderer);

protected:
    CaptionStackingObserver() = default;

private:
    /// Each caption's own position (relative to its attachment point), held
    /// while it stays in the renderer.
    std::map<vtkSmartPointer<vtkCaptionActor2D>, std::array<double, 2>> basePositions_;
};

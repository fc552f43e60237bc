/*
 * Pushes captions that would cover one another downwards, just before each frame is drawn.
 * stackedCaptionShifts works on plain boxes and knows nothing of VTK; the observer collects the
 * renderer's captions, turns them into boxes and writes the resulting shifts back as actor
 * positions. Positions are rebuilt from the base remembered at first sight, not from the current
 * one, so shifts do not add up from frame to frame.
 */
#include "viewport/CaptionStacking.h"

#include <vtkCaptionActor2D.h>
#include <vtkCoordinate.h>
#include <vtkObjectFactory.h>
#include <vtkPropCollection.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkTextProperty.h>
#include <vtkTextRenderer.h>

#include <algorithm>
#include <cmath>
#include <numeric>

// Example with equal anchorX, height 10 and gap 2, so captions need 12 between them: anchors at
// 100, 95 and 90 end at 100, 88 and 76, which gives shifts of 0, -7 and -14.
std::vector<double> stackedCaptionShifts(const std::vector<CaptionBox>& boxes, double gapPx)
{
    // Indices are sorted instead of the boxes, so the shifts can be stored back in input order.
    std::vector<std::size_t> order(boxes.size());
    std::iota(order.begin(), order.end(), std::size_t {0});
    std::stable_sort(order.begin(), order.end(),
        [&](std::size_t a, std::size_t b) { return boxes[a].anchorY > boxes[b].anchorY; });

    std::vector<double> shifts(boxes.size(), 0.0);
    std::vector<std::size_t> placed;
    for (std::size_t i : order) {
        const CaptionBox& box = boxes[i];
        double y = box.anchorY;
        // Every move goes down and ends below a placed caption, so this ends
        // after at most one move per placed caption.
        for (bool moved = true; moved;) {
            // A move away from one caption can land on another that this pass has already checked,
            // so the placed captions are scanned again until a pass moves nothing.
            moved = false;
            for (std::size_t j : placed) {
                const CaptionBox& other = boxes[j];
                const double otherY = other.anchorY + shifts[j];
                const double apart = std::max(box.height, other.height) + gapPx;
                const bool sideBySide = std::abs(box.anchorX - other.anchorX) >= std::max(box.width, other.width);
                if (sideBySide || std::abs(otherY - y) >= apart)
                    continue;
                y = otherY - apart;
                moved = true;
            }
        }
        shifts[i] = y - box.anchorY;
        placed.push_back(i);
    }
    return shifts;
}

vtkStandardNewMacro(CaptionStackingObserver);

// Each call adds a separate observer with its own remembered positions, so one call per renderer
// is enough.
void CaptionStackingObserver::attachTo(vtkRenderer* renderer)
{
    if (!renderer)
        return;
    vtkNew<CaptionStackingObserver> observer; // the renderer keeps it alive
    renderer->AddObserver(vtkCommand::StartEvent, observer);
}

void CaptionStackingObserver::Execute(vtkObject* caller, unsigned long eventId, void*)
{
    if (eventId == vtkCommand::StartEvent)
        stack(vtkRenderer::SafeDownCast(caller));
}

void CaptionStackingObserver::stack(vtkRenderer* renderer)
{
    if (!renderer)
        return;
    std::vector<vtkCaptionActor2D*> captions;
    vtkPropCollection* props = renderer->GetViewProps();
    vtkCollectionSimpleIterator it;
    props->InitTraversal(it);
    while (vtkProp* prop = props->GetNextProp(it))
        if (auto* caption = vtkCaptionActor2D::SafeDownCast(prop))
            captions.push_back(caption);
    // Captions that left the renderer are forgotten.
    for (auto known = basePositions_.begin(); known != basePositions_.end();)
        known = std::find(captions.begin(), captions.end(), known->first.Get()) == captions.end()
            ? basePositions_.erase(known)
            : std::next(known);

    vtkTextRenderer* text = vtkTextRenderer::GetInstance();
    vtkRenderWindow* window = renderer->GetRenderWindow();
    // Without a window the text is measured at 72 dpi.
    const int dpi = window ? window->GetDPI() : 72;
    std::vector<vtkCaptionActor2D*> shown;
    std::vector<CaptionBox> boxes;
    for (vtkCaptionActor2D* caption : captions) {
        // Only a newly added caption has its position read; on later passes the actor already
        // carries a shift and would give a wrong base.
        const auto [known, added] = basePositions_.try_emplace(caption, std::array<double, 2> {});
        if (added) {
            const double* position = caption->GetPosition();
            known->second = {position[0], position[1]};
        }
        const char* label = caption->GetCaption();
        // Captions skipped here take no room in the stack, but their base is already recorded and
        // the last loop puts them back on it.
        if (!caption->GetVisibility() || !label || !*label || !text)
            continue;
        int bbox[4] = {0, 0, 0, 0};
        if (!text->GetBoundingBox(caption->GetCaptionTextProperty(), label, bbox, dpi))
            continue;
        const double* anchor = caption->GetAttachmentPointCoordinate()->GetComputedDoubleDisplayValue(renderer);
        shown.push_back(caption);
        // The bounds are inclusive pixels, so 0 to 9 is a width of 10.
        boxes.push_back({anchor[0], anchor[1], double(bbox[1] - bbox[0] + 1), double(bbox[3] - bbox[2] + 1)});
    }
    const std::vector<double> shifts = stackedCaptionShifts(boxes, kGapPx);
    for (vtkCaptionActor2D* caption : captions) {
        const std::array<double, 2>& base = basePositions_[caption];
        const auto found = std::find(shown.begin(), shown.end(), caption);
        const double shift = found == shown.end() ? 0.0 : shifts[std::size_t(found - shown.begin())];
        const double* position = caption->GetPosition();
        // Positions are written only when they differ, so an unchanged layout leaves the actors
        // untouched.
        if (position[0] != base[0] || position[1] != base[1] + shift)
            caption->SetPosition(base[0], base[1] + shift);
    }
}

/*
 * Surrounds a mesh actor with six arrows, a pair per axis, sized and placed from the actor's
 * bounds. An arrow is modelled at the origin, turned and scaled in its geometry, and then moved
 * into place by its actor position. Rebuilding replaces the whole set rather than adjusting it, so
 * it has to be repeated whenever the mesh has moved.
 */
#include "scene/AxesTranslateGizmo.h"

#include <algorithm>

#include <vtkArrowSource.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include "scene/GizmoAxisColours.h"

namespace {

/// Turns the unit arrow (along +x) to point along +-axis i / 2.
void orientArrow(vtkTransform* transform, int index)
{
    // Rotations are right-handed: +90 about z takes +x to +y, but +90 about y takes it to -z,
    // hence the opposite signs in cases 4 and 5. Index 0 already points the right way.
    switch (index) {
    case 1: transform->RotateWXYZ(180.0, 0.0, 0.0, 1.0); break;
    case 2: transform->RotateWXYZ(90.0, 0.0, 0.0, 1.0); break;
    case 3: transform->RotateWXYZ(-90.0, 0.0, 0.0, 1.0); break;
    case 4: transform->RotateWXYZ(-90.0, 0.0, 1.0, 0.0); break;
    case 5: transform->RotateWXYZ(90.0, 0.0, 1.0, 0.0); break;
    default: break;
    }
}

vtkSmartPointer<vtkActor> makeArrow(int index, double length)
{
    auto source = vtkSmartPointer<vtkArrowSource>::New();
    source->SetTipResolution(24);
    source->SetShaftResolution(24);
    source->SetTipLength(0.35);
    source->SetTipRadius(0.11);
    source->SetShaftRadius(0.045);

    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->PostMultiply();
    // Scaling is uniform, so thickness grows with length: at length 100 the tip is 35 long with
    // radius 11.
    transform->Scale(length, length, length);
    orientArrow(transform, index);

    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputConnection(source->GetOutputPort());
    filter->SetTransform(transform);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(filter->GetOutputPort());

    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->PickableOn();
    auto colour = ortivex::gizmoAxisColour(index / 2);
    actor->GetProperty()->SetColor(colour.data());
    actor->GetProperty()->SetOpacity(0.95);
    actor->GetProperty()->SetAmbient(0.18);
    return actor;
}

} // namespace

AxesTranslateGizmo::~AxesTranslateGizmo() { clear(); }

void AxesTranslateGizmo::rebuild()
{
    if (!renderer || !meshActor)
        return;
    for (auto& arrow : arrows) {
        if (arrow && renderer->HasViewProp(arrow))
            renderer->RemoveActor(arrow);
    }
    const double* b = meshActor->GetBounds();
    std::array<double, 3> half{};
    for (std::size_t k = 0; k < 3; ++k) {
        centre[k] = (b[2 * k] + b[2 * k + 1]) / 2.0;
        half[k] = (b[2 * k + 1] - b[2 * k]) / 2.0;
    }
    // For a 100 x 60 x 200 mesh the extent is 200, the arrows are 70 long and the gap is 12. An
    // extent of 40 would give 14, so the minimum of 15 applies.
    const double extent = 2.0 * std::max({half[0], half[1], half[2]});
    arrowLength = std::max(15.0, 0.35 * extent);
    const double gap = 0.06 * extent;
    for (int i = 0; i < 6; ++i) {
        const auto k = static_cast<std::size_t>(i / 2);
        const double sign = i % 2 == 0 ? 1.0 : -1.0;
        auto arrow = makeArrow(i, arrowLength);
        std::array<double, 3> p = centre;
        // The arrow's tail sits at this point. In the same example the +x arrow starts 50 + 12 =
        // 62 from the centre.
        p[k] = centre[k] + sign * (half[k] + gap);
        arrow->SetPosition(p.data());
        renderer->AddActor(arrow);
        arrows[static_cast<std::size_t>(i)] = arrow;
    }
    activeArrow = -1;
}

void AxesTranslateGizmo::clear()
{
    for (auto& arrow : arrows) {
        if (arrow && renderer)
            renderer->RemoveActor(arrow);
        arrow = nullptr;
    }
    // The renderer is kept, but without meshActor a later rebuild does nothing.
    meshActor = nullptr;
}

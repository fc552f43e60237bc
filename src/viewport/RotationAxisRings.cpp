/*
 * Builds three tube rings around a joint's axes, highlights one and finds the one under the
 * pointer. One index ties these together: row i of the axes, colour i, ring slot i and the number
 * pickAxis() returns. Rings are built anew when added and released when removed, and nothing here
 * renders, so the caller does that after a change.
 */
#include "viewport/RotationAxisRings.h"

#include <cmath>

#include <vtkCellArray.h>
#include <vtkMath.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkTubeFilter.h>

namespace {

constexpr double kBaseColours[3][3] = {{1.0, 0.25, 0.25}, {0.25, 1.0, 0.25}, {0.25, 0.55, 1.0}};

} // namespace

vtkSmartPointer<vtkActor> makeAxisRing(const double centre[3], const double normal[3], double radius, double r,
                                       double g, double b)
{
    // A reference direction well away from the normal spans the ring's plane.
    const double xAxis[3] = {1.0, 0.0, 0.0};
    const double yAxis[3] = {0.0, 1.0, 0.0};
    // The cross product of near-parallel vectors is close to zero, so a normal near X takes Y
    // instead: (1, 0, 0) gives e1 = (0, 0, 1), while (0, 0, 1) keeps X and gives (0, 1, 0). The
    // 0.9 limit supposes a unit normal.
    const double* reference = std::abs(vtkMath::Dot(normal, xAxis)) > 0.9 ? yAxis : xAxis;
    double e1[3];
    double e2[3];
    vtkMath::Cross(normal, reference, e1);
    vtkMath::Normalize(e1);
    vtkMath::Cross(normal, e1, e2);
    vtkMath::Normalize(e2);

    constexpr int kSegments = 72;
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto line = vtkSmartPointer<vtkCellArray>::New();
    line->InsertNextCell(kSegments + 1);
    // Runs to kSegments inclusive: the 73rd point falls on the first and closes the polyline.
    for (int i = 0; i <= kSegments; ++i) {
        const double theta = 2.0 * vtkMath::Pi() * i / kSegments;
        const double c = std::cos(theta);
        const double s = std::sin(theta);
        line->InsertCellPoint(points->InsertNextPoint(centre[0] + radius * (c * e1[0] + s * e2[0]),
                                                      centre[1] + radius * (c * e1[1] + s * e2[1]),
                                                      centre[2] + radius * (c * e1[2] + s * e2[2])));
    }
    auto circle = vtkSmartPointer<vtkPolyData>::New();
    circle->SetPoints(points);
    circle->SetLines(line);

    auto tube = vtkSmartPointer<vtkTubeFilter>::New();
    tube->SetInputData(circle);
    tube->SetRadius(0.028 * radius);
    tube->SetNumberOfSides(10);
    tube->CappingOn();
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(tube->GetOutputPort());

    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    vtkProperty* property = actor->GetProperty();
    property->SetColor(r, g, b);
    property->SetOpacity(0.9);
    property->SetAmbient(0.5);
    property->SetDiffuse(0.6);
    property->SetSpecular(0.3);
    return actor;
}

RotationAxisRings::RotationAxisRings() : picker(vtkSmartPointer<vtkCellPicker>::New())
{
    // VTK takes this as a fraction of the window diagonal: 10 pixels for a 1600 x 1200 window.
    picker->SetTolerance(0.005);
}

void RotationAxisRings::addToRenderer(vtkRenderer* target, const double centre[3], const double axes[3][3],
                                      double radius)
{
    if (!target)
        return;
    // Goes first, since the renderer has its own references and would keep showing old rings whose
    // slots are overwritten.
    removeFromRenderer(target);
    for (int i = 0; i < 3; ++i) {
        const double* colour = kBaseColours[i];
        ring[static_cast<std::size_t>(i)] = makeAxisRing(centre, axes[i], radius, colour[0], colour[1], colour[2]);
        target->AddActor(ring[static_cast<std::size_t>(i)]);
    }
    renderer = target;
    attached = true;
}

void RotationAxisRings::removeFromRenderer(vtkRenderer* target)
{
    vtkRenderer* from = target ? target : renderer;
    if (!from)
        return;
    for (auto& actor : ring) {
        if (actor)
            from->RemoveActor(actor);
        actor = nullptr;
    }
    attached = false;
    if (!target)
        renderer = nullptr;
}

void RotationAxisRings::highlightAxis(int axis)
{
    // A value outside -1..2 matches no ring and dims all three.
    const double dim = axis == -1 ? 0.9 : 0.35;
    for (int i = 0; i < 3; ++i) {
        vtkActor* actor = ring[static_cast<std::size_t>(i)];
        if (!actor)
            continue;
        vtkProperty* property = actor->GetProperty();
        if (i == axis) {
            property->SetOpacity(1.0);
            property->SetSpecular(0.8);
        } else {
            property->SetColor(kBaseColours[i][0], kBaseColours[i][1], kBaseColours[i][2]);
            property->SetOpacity(dim);
            property->SetSpecular(0.3);
        }
    }
}

int RotationAxisRings::pickAxis(int x, int y, vtkRenderer* target)
{
    if (!target || !attached)
        return -1;
    // The list may still name actors of an earlier set, as each addToRenderer() makes new ones.
    picker->InitializePickList();
    for (const auto& actor : ring) {
        if (actor)
            picker->AddPickList(actor);
    }
    // Only the rings can be hit, so a mesh in front of them does not block the pick.
    picker->PickFromListOn();
    picker->Pick(x, y, 0.0, target);
    vtkActor* picked = picker->GetActor();
    for (int axis = 0; axis < 3; ++axis) {
        if (picked && ring[static_cast<std::size_t>(axis)] == picked)
            return axis;
    }
    return -1;
}

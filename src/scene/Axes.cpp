/*
 * Builds the world axes and three square reference planes as VTK props, ready for an owner to add
 * to a renderer. The planes differ only in a small table of corners and colour, which one helper
 * turns into actors that are then grouped in an assembly. The axes actor is created first and
 * styled last, once its caption actors can be reached.
 */
#include "scene/Axes.h"

#include <vtkCaptionActor2D.h>
#include <vtkPlaneSource.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>

namespace {

constexpr double kAxisLength = 150.0;
constexpr double kPlaneSize = 200.0;
constexpr double kPlaneOpacity = 0.15;

// The edges run from origin to point1 and from origin to point2; the fourth corner follows from
// these three.
struct PlaneLayout {
    double origin[3];
    double point1[3];
    double point2[3];
    double colour[3];
};

// The local source and mapper outlive this call because the actor references the mapper and the
// mapper's input connection keeps the source.
vtkSmartPointer<vtkActor> makePlane(const PlaneLayout& plane, double opacity)
{
    auto source = vtkSmartPointer<vtkPlaneSource>::New();
    source->SetOrigin(plane.origin[0], plane.origin[1], plane.origin[2]);
    source->SetPoint1(plane.point1[0], plane.point1[1], plane.point1[2]);
    source->SetPoint2(plane.point2[0], plane.point2[1], plane.point2[2]);
    source->SetResolution(10, 10);
    source->Update();

    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(source->GetOutputPort());

    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    vtkProperty* property = actor->GetProperty();
    property->SetColor(plane.colour[0], plane.colour[1], plane.colour[2]);
    property->SetOpacity(opacity);
    property->EdgeVisibilityOn();
    // Edges are a darker shade of the fill so that the grid stays readable: XY's (0.2, 0.4, 0.8)
    // gives (0.14, 0.28, 0.56).
    property->SetEdgeColor(0.7 * plane.colour[0], 0.7 * plane.colour[1], 0.7 * plane.colour[2]);
    property->SetLineWidth(1.0);
    property->LightingOff();
    return actor;
}

} // namespace

ReferencePlanes::ReferencePlanes(double size, double opacity)
    : assembly(vtkSmartPointer<vtkAssembly>::New())
{
    // Half the edge, so the planes cross at their centres: size 200 gives corners at -100 and 100,
    // and grid cells 20 wide.
    const double b = size / 2.0;
    xy = makePlane({{-b, -b, 0}, {b, -b, 0}, {-b, b, 0}, {0.2, 0.4, 0.8}}, opacity);
    xz = makePlane({{-b, 0, -b}, {b, 0, -b}, {-b, 0, b}, {0.2, 0.8, 0.4}}, opacity);
    yz = makePlane({{0, -b, -b}, {0, b, -b}, {0, -b, b}, {0.8, 0.2, 0.4}}, opacity);
    assembly->AddPart(xy);
    assembly->AddPart(xz);
    assembly->AddPart(yz);
}

Axes::Axes()
    : actor(vtkSmartPointer<vtkAxesActor>::New()),
      planes(std::make_unique<ReferencePlanes>(kPlaneSize, kPlaneOpacity))
{
    styleActor();
}

void Axes::styleActor()
{
    actor->SetShaftTypeToCylinder();
    actor->SetCylinderRadius(0.01);
    actor->SetConeRadius(0.2);
    actor->SetTotalLength(kAxisLength, kAxisLength, kAxisLength);
    actor->AxisLabelsOn();

    vtkCaptionActor2D* captions[] = {actor->GetXAxisCaptionActor2D(),
                                     actor->GetYAxisCaptionActor2D(),
                                     actor->GetZAxisCaptionActor2D()};
    // A fixed font size only takes effect when the caption does not scale its text.
    for (vtkCaptionActor2D* caption : captions)
        caption->GetTextActor()->SetTextScaleModeToNone();

    // The X caption serves as the template: its text is styled completely before the copies, so a
    // setting added after them would reach X alone.
    vtkTextProperty* text = captions[0]->GetCaptionTextProperty();
    text->SetFontSize(20);
    text->BoldOn();
    text->ItalicOff();
    text->ShadowOn();
    text->SetColor(1.0, 1.0, 1.0);
    captions[1]->GetCaptionTextProperty()->ShallowCopy(text);
    captions[2]->GetCaptionTextProperty()->ShallowCopy(text);
}

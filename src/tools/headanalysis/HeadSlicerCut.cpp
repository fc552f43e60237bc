// Slices of the head slicer: adding, moving and removing them, cutting the
// contour and listing the props of a slice.

#include "tools/headanalysis/HeadSlicer.h"

#include "scene/GeometryInputChecks.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "tools/headanalysis/AutoMaxSliceScanner.h"
#include "tools/headanalysis/HorizontalContour.h"

#include <vtkCellArray.h>
#include <vtkContourTriangulator.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include <cmath>

namespace {

// Builds one polyline cell with an id more than there are points, because the first id is repeated
// to close the loop: four chain points give the ids 0, 1, 2, 3, 0. The chain must not be empty, or
// the cell would name point 0 where none exists; buildContour tests for that first.
vtkSmartPointer<vtkPolyData> closedPolyline(const headanalysis::ContourChain& chain)
{
    vtkNew<vtkPoints> points;
    points->SetNumberOfPoints(static_cast<vtkIdType>(chain.size()));
    for (std::size_t i = 0; i < chain.size(); ++i)
        points->SetPoint(static_cast<vtkIdType>(i), chain[i].data());
    vtkNew<vtkCellArray> lines;
    lines->InsertNextCell(static_cast<vtkIdType>(chain.size() + 1));
    for (std::size_t i = 0; i < chain.size(); ++i)
        lines->InsertCellPoint(static_cast<vtkIdType>(i));
    lines->InsertCellPoint(0);
    auto contour = vtkSmartPointer<vtkPolyData>::New();
    contour->SetPoints(points);
    contour->SetLines(lines);
    return contour;
}

vtkSmartPointer<vtkActor> sectionActorFor(vtkPolyData* section)
{
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputData(section);
    // Without this, scalars carried by the section would colour the fill in place of the white set
    // below.
    mapper->ScalarVisibilityOff();
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    vtkProperty* p = actor->GetProperty();
    p->SetColor(1.0, 1.0, 1.0);
    p->SetOpacity(1.0);
    p->LightingOff();
    p->SetAmbient(1.0);
    p->SetDiffuse(0.0);
    actor->SetPosition(0.0, 0.0, -0.1); // the fill stays below the lines drawn on the plane
    actor->PickableOff();
    return actor;
}

// The translated text must hold a place marker such as %1, which arg() replaces with the formatted
// length.
std::string withValue(const char* key, double mm)
{
    return Lang::tr(key).arg(QString::fromStdString(formatLengthLabel(mm))).toStdString();
}

} // namespace

std::string formatLengthLabel(double mm)
{
    return (ortivex::measure::lengthValue(mm, 1) + QStringLiteral(" ") + ortivex::measure::unitSuffix())
        .toStdString();
}

HeadSlicer::HeadSlicer()
    : massProperties(vtkSmartPointer<vtkMassProperties>::New())
{
}

// A null mesh is ignored and the current one stays. Slices already stored are not cut again here;
// setSliceHeight is the call that cuts a slice from the new mesh.
void HeadSlicer::setMesh(vtkSmartPointer<vtkPolyData> newMesh, bool startScan)
{
    if (!newMesh)
        return;
    mesh = newMesh;
    if (startScan)
        AutoMaxSliceScanner::instance().startScan(mesh);
}

std::pair<double, double> HeadSlicer::heightRange() const
{
    if (!mesh)
        return {0.0, 0.0};
    double b[6];
    mesh->GetBounds(b);
    return {b[4], b[5]};
}

// Cuts and stores in one step. The two halves are separate so that a chain cut elsewhere can go
// straight to addSliceWithChain.
int HeadSlicer::addSlice(double z)
{
    return addSliceWithChain(z, cutChain(z));
}

// An empty chain stands for "no contour at this height"; buildContour turns it into a slice with
// hasContour false.
headanalysis::ContourChain HeadSlicer::cutChain(double z) const
{
    // VTK's cutter does not return on a non-finite point or plane.
    if (!mesh || !std::isfinite(z) || !geom::allPointsFinite(mesh))
        return {};
    return headanalysis::horizontalContourChain(mesh, z);
}

// The chain must have been cut from the current mesh at z, since nothing here compares them. With
// an empty chain the slice is still stored and gets an id, but it is not measured and
// measuredSlicesByHeight leaves it out. Returns -1 without a mesh.
int HeadSlicer::addSliceWithChain(double z, const headanalysis::ContourChain& chain)
{
    if (!mesh)
        return -1;
    SliceRecord slice;
    slice.id = nextId++;
    slice.heightMm = z;
    slice.plane = vtkSmartPointer<vtkPlane>::New();
    slice.plane->SetOrigin(0.0, 0.0, z);
    slice.plane->SetNormal(0.0, 0.0, 1.0);
    slice.cutter = vtkSmartPointer<vtkCutter>::New();
    slice.cutter->SetInputData(mesh);
    slice.cutter->SetCutFunction(slice.plane);
    buildContour(slice, chain);
    if (slice.hasContour)
        computeMeasurements(slice);
    // Read before the record is moved into the map, so the return value does not depend on a
    // moved-from object.
    const int id = slice.id;
    slices[id] = std::move(slice);
    return id;
}

// Takes over a finished record with its contour, lengths and actors as they are; nothing is cut or
// measured again. Its old id is replaced by one from this engine's counter, so callers must go on
// with the returned id.
int HeadSlicer::adoptSlice(SliceRecord slice)
{
    if (!mesh)
        return -1;
    slice.id = nextId++;
    if (slice.cutter)
        slice.cutter->SetInputData(mesh); // lets go of the other engine's copy
    const int id = slice.id;
    slices[id] = std::move(slice);
    return id;
}

// After this sliceActors(id) returns nothing, so a caller that has to take the props out of a
// renderer must fetch them first.
bool HeadSlicer::removeSlice(int id)
{
    return slices.erase(id) > 0;
}

// Moves the slice under the same id, and computeMeasurements then shifts the existing lines where
// it can. The result tells only that the id was found: true is also returned when the new height
// gives no contour, so hasContour has to be checked separately.
bool HeadSlicer::setSliceHeight(int id, double z)
{
    SliceRecord* slice = findSlice(id);
    if (!slice)
        return false;
    slice->heightMm = z;
    if (slice->plane)
        slice->plane->SetOrigin(0.0, 0.0, z);
    // setMesh does not touch the cutters of stored slices, so the current mesh is handed over
    // here.
    if (slice->cutter && mesh)
        slice->cutter->SetInputData(mesh);
    buildContour(*slice, cutChain(z));
    if (slice->hasContour)
        computeMeasurements(*slice);
    return true;
}

HeadSlicer::SliceRecord* HeadSlicer::findSlice(int id)
{
    auto it = slices.find(id);
    return it != slices.end() ? &it->second : nullptr;
}

// Flag and outline are cleared first, so an empty chain cannot leave the previous outline behind
// to be measured. hasContour becomes true only after contourPolyData is set, which
// computeMeasurements relies on.
void HeadSlicer::buildContour(SliceRecord& slice, const headanalysis::ContourChain& chain)
{
    slice.hasContour = false;
    slice.contourPolyData = nullptr;
    if (!slice.cutter || !mesh || chain.empty())
        return;
    slice.contourPolyData = closedPolyline(chain);
    vtkNew<vtkContourTriangulator> triangulator;
    triangulator->SetInputData(slice.contourPolyData);
    triangulator->Update();
    slice.section = vtkSmartPointer<vtkPolyData>::New();
    // The deep copy makes the section independent of the triangulator, which is destroyed at the
    // end of this method.
    slice.section->DeepCopy(triangulator->GetOutput());
    // A loop that cannot be filled gives no cells and thus no new actor. The slice still counts as
    // having a contour, because the measurements use the outline and not the fill.
    if (slice.section->GetNumberOfCells() > 0)
        slice.sectionActor = sectionActorFor(slice.section);
    slice.hasContour = true;
}

std::vector<vtkSmartPointer<vtkProp>> HeadSlicer::sliceActors(int id) const
{
    std::vector<vtkSmartPointer<vtkProp>> props;
    auto it = slices.find(id);
    if (it == slices.end())
        return props;
    const SliceRecord& s = it->second;
    // The casts give the list a single element type. Actors not built yet are null and are
    // skipped.
    for (vtkProp* prop : {static_cast<vtkProp*>(s.diagonal1Actor), static_cast<vtkProp*>(s.diagonal2Actor),
             static_cast<vtkProp*>(s.apLineActor), static_cast<vtkProp*>(s.mlLineActor),
             static_cast<vtkProp*>(s.rminLineActor), static_cast<vtkProp*>(s.rmaxLineActor),
             static_cast<vtkProp*>(s.referencePlaneActor), static_cast<vtkProp*>(s.centerActor),
             static_cast<vtkProp*>(s.sectionActor)}) {
        if (prop)
            props.emplace_back(prop);
    }
    return props;
}

// The texts are formatted at the time of the call, so they have to be fetched again after a slice
// is moved or a line is edited.
std::vector<std::pair<vtkSmartPointer<vtkProp>, std::string>> HeadSlicer::measurementLabels(int id) const
{
    std::vector<std::pair<vtkSmartPointer<vtkProp>, std::string>> labels;
    auto it = slices.find(id);
    if (it == slices.end())
        return labels;
    const SliceRecord& s = it->second;
    auto add = [&labels](vtkProp* prop, std::string text) {
        if (prop)
            labels.emplace_back(prop, std::move(text));
    };
    add(s.diagonal1Actor, "Diagonal 1: " + formatLengthLabel(s.diagonal1Mm));
    add(s.diagonal2Actor, "Diagonal 2: " + formatLengthLabel(s.diagonal2Mm));
    add(s.apLineActor, withValue("sys_headslicer_label_ap", s.apChordMm));
    add(s.mlLineActor, withValue("sys_headslicer_label_ml", s.mlChordMm));
    add(s.rminLineActor, "Rmin: " + formatLengthLabel(s.rminMm));
    add(s.rmaxLineActor, "Rmax: " + formatLengthLabel(s.rmaxMm));
    add(s.referencePlaneActor, Lang::tr("sys_headslicer_label_ref_plane").toStdString());
    add(s.centerActor, Lang::tr("sys_headslicer_label_center_point").toStdString());
    // The length shown is that of the convex hull, which can be shorter than the outline itself,
    // and 0 if computeMeasurements rejected the loop.
    add(s.sectionActor, withValue("sys_headslicer_label_contour_perimeter", s.hullPerimeterMm));
    return labels;
}

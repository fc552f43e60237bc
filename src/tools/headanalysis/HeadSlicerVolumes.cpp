// Volumes of the closed head mesh between heights, by quadrant, and the
// slice table that pairs each measured slice with the slab below it.

#include "tools/headanalysis/HeadSlicer.h"

#include <vtkCleanPolyData.h>
#include <vtkClipClosedSurface.h>
#include <vtkNew.h>
#include <vtkPlaneCollection.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>

namespace {

struct ClipPlane {
    double origin[3];
    double normal[3];
};

/// The part of `mesh` on the positive side of every plane, capped, cleaned
/// and triangulated; null when nothing is left.
vtkSmartPointer<vtkPolyData> clipClosed(vtkPolyData* mesh, std::initializer_list<ClipPlane> planesIn)
{
    vtkNew<vtkPlaneCollection> planes;
    for (const ClipPlane& p : planesIn) {
        vtkNew<vtkPlane> plane;
        plane->SetOrigin(p.origin[0], p.origin[1], p.origin[2]);
        plane->SetNormal(p.normal[0], p.normal[1], p.normal[2]);
        planes->AddItem(plane);
    }
    vtkNew<vtkClipClosedSurface> clip;
    clip->SetInputData(mesh);
    clip->SetClippingPlanes(planes);
    clip->GenerateFacesOn();
    clip->SetScalarModeToNone();
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputConnection(clip->GetOutputPort());
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputConnection(clean->GetOutputPort());
    triangles->Update();
    if (triangles->GetOutput()->GetNumberOfCells() == 0)
        return nullptr;
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->ShallowCopy(triangles->GetOutput());
    return out;
}

double enclosedVolume(vtkPolyData* closed, vtkMassProperties* mass)
{
    if (!closed)
        return 0.0;
    mass->SetInputData(closed);
    mass->Update();
    return mass->GetVolume();
}

} // namespace

double HeadSlicer::volumeBetweenHeights(double lower, double upper)
{
    if (!mesh)
        return 0.0;
    auto slab
        = clipClosed(mesh, {{{0.0, 0.0, lower}, {0.0, 0.0, 1.0}}, {{0.0, 0.0, upper}, {0.0, 0.0, -1.0}}});
    return enclosedVolume(slab, massProperties);
}

HeadSlicer::QuadrantVolumes HeadSlicer::quadrantVolumes(
    const double* centre, double lower, double upper) const
{
    QuadrantVolumes q;
    if (!mesh || !centre)
        return q;
    auto quadrant = [&](double sx, double sy) {
        auto part = clipClosed(mesh,
            {{{0.0, 0.0, lower}, {0.0, 0.0, 1.0}}, {{0.0, 0.0, upper}, {0.0, 0.0, -1.0}},
                {{centre[0], 0.0, 0.0}, {sx, 0.0, 0.0}}, {{0.0, centre[1], 0.0}, {0.0, sy, 0.0}}});
        vtkNew<vtkMassProperties> mass;
        return enclosedVolume(part, mass);
    };
    q.q1VolumeMm3 = quadrant(1.0, 1.0);
    q.q2VolumeMm3 = quadrant(-1.0, 1.0);
    q.q3VolumeMm3 = quadrant(-1.0, -1.0);
    q.q4VolumeMm3 = quadrant(1.0, -1.0);
    q.totalVolumeMm3 = q.q1VolumeMm3 + q.q2VolumeMm3 + q.q3VolumeMm3 + q.q4VolumeMm3;
    return q;
}

std::vector<HeadSlicer::SliceRow> HeadSlicer::collectSliceRows()
{
    std::vector<const SliceRecord*> measured;
    for (const auto& [id, slice] : slices) {
        if (slice.hasContour)
            measured.push_back(&slice);
    }
    std::sort(measured.begin(), measured.end(),
        [](const SliceRecord* a, const SliceRecord* b) { return a->heightMm < b->heightMm; });
    const auto [zmin, zmax] = heightRange();
    const double axis[2] = {0.0, 0.0};
    std::vector<SliceRow> rows;
    for (std::size_t k = 0; k < measured.size(); ++k) {
        const SliceRecord& s = *measured[k];
        SliceRow row;
        row.roundedHeightMm = static_cast<int>(std::lround(s.heightMm));
        row.heightMm = s.heightMm;
        row.apChordMm = s.apChordMm;
        row.mlChordMm = s.mlChordMm;
        row.diagonal1Mm = s.diagonal1Mm;
        row.diagonal2Mm = s.diagonal2Mm;
        row.hullPerimeterMm = s.hullPerimeterMm;
        const double lower = k == 0 ? std::max(zmin, 0.0) : std::max(zmin, measured[k - 1]->heightMm);
        const double upper = std::min(zmax, s.heightMm);
        if (upper > lower) {
            row.slabVolumeMm3 = volumeBetweenHeights(lower, upper);
            const QuadrantVolumes q = quadrantVolumes(axis, lower, upper);
            row.q1VolumeMm3 = q.q1VolumeMm3;
            row.q2VolumeMm3 = q.q2VolumeMm3;
            row.q3VolumeMm3 = q.q3VolumeMm3;
            row.q4VolumeMm3 = q.q4VolumeMm3;
            row.totalVolumeMm3 = q.totalVolumeMm3;
        }
        rows.push_back(row);
    }
    return rows;
}

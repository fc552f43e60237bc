/*
 * Turns plane sections of a mesh into ordered point lists and maps layer names to ids. Each
 * contour function goes through longestPolyline3D, which keeps the single longest line cell, so
 * shorter loops in the same section are dropped. The 2D variants then pick two coordinates or
 * project onto the axes that planeFrame derives from the cutting plane.
 */
#include "tools/cranial/HsdSectionContours.h"

#include "scene/GeometryInputChecks.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPlane.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace hsdsections {
namespace {

/// Point ids of the line cell with the most points (the first wins ties).
std::vector<vtkIdType> longestLine(vtkPolyData* section)
{
    std::vector<vtkIdType> best;
    if (!section || !section->GetLines())
        return best;
    auto iter = vtk::TakeSmartPointer(section->GetLines()->NewIterator());
    for (iter->GoToFirstCell(); !iter->IsDoneWithTraversal(); iter->GoToNextCell()) {
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        iter->GetCurrentCell(count, ids);
        // The strict comparison keeps the first of equally long lines. The ids are copied because
        // the iterator's pointer is good only until it moves on.
        if (static_cast<std::size_t>(count) > best.size())
            best.assign(ids, ids + count);
    }
    return best;
}

void normalise(double v[3])
{
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector stays zero instead of becoming NaN.
    if (length > 0.0)
        for (int c = 0; c < 3; ++c)
            v[c] /= length;
}

void cross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

} // namespace

int hsdLayerIdFromName(const std::string& name)
{
    if (name == "default")
        return kHeadLayer;
    if (name == "helmetTarget")
        return kTargetLayer;
    static const std::string prefix = "hsd_layer_";
    // rfind with start 0 can match only at the beginning, so this is a prefix test.
    if (name.rfind(prefix, 0) != 0)
        return -1;
    const char* text = name.c_str() + prefix.size();
    while (*text == ' ' || *text == '\t')
        ++text;
    const char* digits = text;
    if (*digits == '+' || *digits == '-')
        ++digits;
    // strtol gives 0 when there are no digits, which would pass for layer 0. "hsd_layer_ 12" gives
    // 12, "hsd_layer_7b" gives 7 and "hsd_layer_x" gives -1. The cast is needed because isdigit is
    // undefined for negative char values.
    if (!std::isdigit(static_cast<unsigned char>(*digits)))
        return -1;
    return static_cast<int>(std::strtol(text, nullptr, 10));
}

std::vector<std::pair<double, double>> longestPolyline2D(vtkPolyData* section, int a, int b)
{
    std::vector<std::pair<double, double>> out;
    const auto points = longestPolyline3D(section);
    out.reserve(points.size());
    // `a` and `b` are coordinate indices and must be 0, 1 or 2: with 0 and 2 the point (3,4,5)
    // becomes (3,5).
    for (const auto& p : points)
        out.emplace_back(p[static_cast<std::size_t>(a)], p[static_cast<std::size_t>(b)]);
    return out;
}

std::vector<std::array<double, 3>> longestPolyline3D(vtkPolyData* section)
{
    std::vector<std::array<double, 3>> out;
    if (!geom::pointsUsable(section))
        return out;
    const auto ids = longestLine(section);
    // A single point makes no line, so callers get either an empty list or at least two points.
    if (ids.size() < 2)
        return out;
    out.reserve(ids.size());
    for (vtkIdType id : ids) {
        const double* p = section->GetPoint(id);
        out.push_back({p[0], p[1], p[2]});
    }
    return out;
}

void planeFrame(const double normal[3], double u[3], double v[3])
{
    const double z[3] = {0.0, 0.0, 1.0};
    const double x[3] = {1.0, 0.0, 0.0};
    cross(normal, z, u);
    // A normal along z has no cross product with z, so x takes its place: (0,0,1) gives u =
    // (0,1,0) and v = (-1,0,0).
    if (std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) < 1e-6)
        cross(normal, x, u);
    normalise(u);
    cross(normal, u, v);
    normalise(v);
    // Keeps v pointing up whichever way the normal faces. For the normal (1,0,0), u is (0,-1,0)
    // and v comes out as (0,0,-1), then flips to (0,0,1).
    if (v[2] < 0.0)
        for (int c = 0; c < 3; ++c)
            v[c] = -v[c];
}

std::vector<std::pair<double, double>> projectSectionToPlaneFrame(vtkPlane* plane, vtkPolyData* section)
{
    std::vector<std::pair<double, double>> out;
    const auto points = longestPolyline3D(section);
    if (points.size() < 2 || !plane)
        return out;
    double o[3];
    double n[3];
    plane->GetOrigin(o);
    plane->GetNormal(n);
    // One bad origin or normal value would spoil all projected points, so the result is empty
    // instead.
    if (!geom::usablePoint({o[0], o[1], o[2]}) || !geom::finitePoint({n[0], n[1], n[2]}))
        return {};
    double u[3];
    double v[3];
    planeFrame(n, u, v);
    out.reserve(points.size());
    for (const auto& p : points) {
        const double d[3] = {p[0] - o[0], p[1] - o[1], p[2] - o[2]};
        // The dot products give the offsets along u and v. With origin (0,0,10) and normal
        // (1,0,0), the point (0,5,12) becomes (-5,2).
        out.emplace_back(d[0] * u[0] + d[1] * u[1] + d[2] * u[2], d[0] * v[0] + d[1] * v[1] + d[2] * v[2]);
    }
    return out;
}

} // namespace hsdsections

#pragma once

#include <array>
#include <cstdint>

#include <vtkIdList.h>
#include <vtkSmartPointer.h>
#include <vtkStaticPointLocator.h>

#include "tools/sculpt/SculptSpatialIndex.h"

class Mesh;
class vtkPolyData;
struct Brush;

/// The Smooth brush of the sculpt tool: every dab moves the points within the
/// brush radius towards the mean of their edge neighbours, on the mesh itself
/// (points on an open rim only along the rim). Owns the edge topology and a
/// point locator of the target polydata; both are normally installed ready
/// made by the sculpt handler's background index build and rebuilt here on
/// the spot when missing or stale.
///
/// Pointers to polydata and brushes are identities, not owned. Main thread only.
class SculptSmoothingService {
public:
    using Topology = SculptTopology;

    /// See buildSculptTopology; callable from any thread.
    static Topology buildTopology(vtkPolyData* polyData, vtkIdType n)
    {
        return buildSculptTopology(polyData, n);
    }

    /// Whether the installed topology belongs to this polydata, n (> 0) and
    /// the polydata's current cell count.
    bool hasTopologyFor(vtkPolyData* polyData, vtkIdType n) const;
    /// Builds and installs a topology now unless hasTopologyFor holds.
    void ensureTopology(vtkPolyData* polyData, vtkIdType n);
    /// Installs a built topology (its lists are moved in).
    void setTopology(Topology topology);
    /// Installs a locator for the polydata with n points; the reuse count
    /// starts again at 0. Nothing for a null polydata or locator.
    void setLocator(vtkPolyData* polyData, vtkSmartPointer<vtkStaticPointLocator> locator, vtkIdType n);

    /// Takes `brush` as the stroke's brush and forgets the last dab.
    void beginStroke(const Brush* brush);
    /// Ends the stroke of `brush` (when it is the stroke's brush) and forgets the last dab.
    void endStroke(const Brush* brush);

    /// One Smooth dab at world point (x, y, z): weight w = strength / 8 in
    /// [0, 0.85] times the brush's parametric falloff of the distance over
    /// size (falloff parameters clamped into their ranges); at most about 1200
    /// points move (a stride over the points found). Dabs closer than
    /// 0.16 x size to the previous dab of the same brush are skipped. The
    /// locator is reused for 8 dabs, then rebuilt. Nothing moves for a null
    /// mesh or brush, a mesh without points, a dab sculptDabUsable refuses
    /// (size or point not finite, out of range) or a mesh buildPointLocator
    /// refuses (points not finite or out of scale). Points and polydata
    /// are marked modified when something moved; the caller updates the mapper.
    void smoothDab(Mesh* mesh, const Brush* brush, double x, double y, double z);

    const Topology& topology() const { return topology_; }
    vtkStaticPointLocator* locator() const { return locator_; }
    std::int32_t locatorReuseCount() const { return locatorReuseCount_; }

private:
    /// The locator to query for this dab, building one when the current one
    /// is missing, stale or used up; null when none can be built.
    vtkStaticPointLocator* locatorForDab(vtkPolyData* polyData, vtkIdType n);

    vtkSmartPointer<vtkStaticPointLocator> locator_;
    vtkSmartPointer<vtkIdList> idList_;
    vtkPolyData* locatorPolyData_ = nullptr;
    std::int64_t locatorPointCount_ = 0;
    std::int32_t locatorReuseCount_ = 0;
    Topology topology_;
    std::array<double, 3> lastDab_ {0.0, 0.0, 0.0};
    const Brush* lastDabBrush_ = nullptr;
    bool hasLastDab_ = false;
    const Brush* currentBrush_ = nullptr;
};

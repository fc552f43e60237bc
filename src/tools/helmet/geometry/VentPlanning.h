#pragma once

#include "tools/geom/vtkStadiumPrism.h"
#include "tools/helmet/geometry/AssemblyOptions.h"
#include "tools/helmet/geometry/AssemblyTopology.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class vtkCellLocator;
class vtkPolyData;

/// Where the openings of a helmet go before the assembly cuts them into the
/// inner liner: strap slots snapped onto the liner, round vents spread over a
/// spherical cap of the head within their clearances. Lengths mm, areas mm²,
/// angles radians. Stateless; runs on the caller's thread. Problems become
/// Turkish lines appended to a message list (a null list drops them, the
/// counters still count).
namespace helmet::shell {

/// The prepared liner with what both planners look up on it.
struct LinerContext {
    /// Builds the locator, the open boundaries and a least-squares sphere
    /// through the points (the bounding box's centre and half its largest
    /// extent when the fit is degenerate or implausible). `mesh` is not owned
    /// and must outlive the context; it must not be null.
    explicit LinerContext(vtkPolyData* mesh);

    vtkPolyData* mesh = nullptr;
    vtkSmartPointer<vtkCellLocator> locator;
    std::vector<OpenBoundary> boundaries;
    std::array<double, 3> sphereCentre {0.0, 0.0, 0.0};
    double sphereRadiusMm = 0.001;
};

/// One planned strap slot, on the liner.
struct StrapSlot {
    std::array<double, 3> centre {0.0, 0.0, 0.0};
    std::array<double, 3> normal {0.0, 0.0, 1.0}; ///< unit, outward
    std::array<double, 3> axis {0.0, 1.0, 0.0};   ///< unit, perpendicular to normal
    double lengthMm = 0.0;
    double widthMm = 0.0;
    double depthMm = 0.0;
    double holeAreaMm2 = 0.0; ///< filled by the assembly
};

struct StrapSlotPlan {
    std::vector<StrapSlot> slots;
    std::int32_t requested = 0;
    std::int32_t rejected = 0;    ///< invalid size or not touching the surface
    std::int32_t rejectedWeb = 0; ///< too close to the open edge
    std::int32_t withoutHole = 0; ///< filled by the assembly
};

/// One planned vent; a distance that could not be measured is +∞.
struct Vent {
    std::array<double, 3> centre {0.0, 0.0, 0.0};
    std::array<double, 3> normal {0.0, 0.0, 1.0};
    double radiusMm = 0.0;
    double clearanceFactor = 0.0;
    double curvature = 0.0;
    double edgeDistanceMm = 0.0;
    double forbiddenDistanceMm = 0.0;
    double slotDistanceMm = 0.0;
    double planeDistanceMm = 0.0;
    std::int32_t candidateIndex = 0;
    double holeAreaMm2 = 0.0; ///< filled by the assembly
};

struct VentPlan {
    std::vector<Vent> vents; ///< kept vents in candidate order
    std::array<double, 3> sphereCentre {0.0, 0.0, 0.0};
    double sphereRadiusMm = 0.0;
    std::array<double, 3> capAxis {0.0, 0.0, 1.0};
    double capHalfAngleRad = 0.0;
    double capAreaMm2 = 0.0;
    double pitchMm = 0.0;     ///< 2·maxRadiusMm + webMm
    std::int32_t capacity = 0;
    std::int32_t candidates = 0;
    std::int32_t noHit = 0;
    std::int32_t forbidden = 0;
    std::int32_t tooSmall = 0;
    std::int32_t dedup = 0;
    std::int32_t nonCutting = 0; ///< filled by the assembly
    double plannedOpenFraction = 0.0;
};

/// One cutting solid of the assembly.
struct Tool {
    vtkSmartPointer<vtkStadiumPrism> prism;
    std::array<double, 3> centre {0.0, 0.0, 0.0};
    double siteRadiusMm = 0.0;  ///< 1 + length/2: where the mesh is refined around the centre
    double halfWidthMm = 0.0;   ///< width/2
    double boundRadiusMm = 0.0; ///< √((length/2)² + (depth/2)²): a sphere holding the prism
};

/// Snaps the specs onto the liner (closest point, at most 7.5 mm away) and
/// rejects malformed slots and slots closer to an open edge than the web.
StrapSlotPlan planStrapSlots(const LinerContext& context, std::span<const StrapSlotSpec> specs,
    const AssemblyOptions& options, std::vector<std::string>* messages);

/// Candidate directions on the cap projected onto the liner, kept clear of the
/// open edge, forbidden points, the keep-out plane and the slots, sized by
/// curvature and clearance and thinned to the pitch. The cap figures are
/// filled even when nothing is placed.
VentPlan planVents(const LinerContext& context, const AssemblyOptions& options, const std::vector<StrapSlot>& slots,
    std::vector<std::string>* messages);

/// The sphere and cap figures of a vent plan, without placing anything.
void fillVentCapFigures(VentPlan& plan, const LinerContext& context, const AssemblyOptions& options);

/// "maxVents=… istendi, … vent yerleştirildi (kapasite …, …)" with the plan's counters.
std::string ventSummaryMessage(int requested, const VentPlan& plan, int placed);

Tool makeTool(const std::array<double, 3>& centre, const std::array<double, 3>& normal,
    const std::array<double, 3>& axis, double lengthMm, double widthMm, double depthMm);

/// `axis` projected onto the plane perpendicular to `normal`, normalised; the
/// y, x and z axes are tried in turn when it is (nearly) parallel; (0, 1, 0)
/// when all fail.
std::array<double, 3> inPlaneAxis(const std::array<double, 3>& normal, const std::array<double, 3>& axis);

/// Unit normal of the cell's first three points, turned away from `centre`
/// as seen from `point`; (0, 0, 1) for a cell of fewer than 3 points or a degenerate one.
std::array<double, 3> outwardCellNormal(vtkPolyData* mesh, vtkIdType cellId, const std::array<double, 3>& point,
    const std::array<double, 3>& centre);

/// Fixed notation with exactly `decimals` decimals, '.' as separator.
std::string formatFixed(double value, int decimals);

} // namespace helmet::shell

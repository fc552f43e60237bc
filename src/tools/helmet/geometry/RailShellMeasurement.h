#pragma once

#include "tools/helmet/geometry/FitAnalysis.h"
#include "tools/helmet/HelmetSession.h"

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class vtkPolyData;

namespace helmet {

/// The box of one lid seat in which wall samples are left out (a lid sits
/// there, so the wall is thinner by design): 56 mm across the seam, 22 mm
/// along it, from 20 mm under the seam to 35 mm over it (mm; the axes are
/// unit vectors). The product check leaves the same boxes out of its wall.
struct LidSeatBox : mesh::ThinByDesignBox {
    LidSeatBox()
    {
        halfExtentU = 28.0;
        halfExtentV = 11.0;
        minW = -20.0;
        maxW = 35.0;
    }
};

/// Where the helmet `product` is thin by design: the lid seats, then the
/// places its builder stated (mesh::statedThinByDesign: the register pins).
std::vector<mesh::ThinByDesignBox> helmetThinByDesign(vtkPolyData* product, const std::vector<LidSeatBox>& lidSeats);

/// Everything the validation step gates on for a finished product measured
/// against the baseline head. Every number starts at 0 and every flag false.
struct RailMeasurement {
    bool ok = false;   ///< the measurement ran (false only for a refusal)
    std::string error; ///< "hel_err_rail_no_mesh" or "hel_err_rail_no_scan" on a refusal
    HelmetShellCheck shell; ///< volumeChecked / volumeOk stay false here
    HelmetRailFigures rail;
    validation::FitReport fit;
    std::int32_t shellComponents = 0; ///< components found while orienting (0 unless watertight)
    std::int32_t wallSamples = 0;     ///< accepted wall thickness samples
    /// Signed clearance of every head vertex (mm; negative = inside the
    /// material), NaN where not measured; filled only when `fit.valid`.
    std::vector<double> headClearanceMm;
};

/// The product, cleaned and oriented outward component by component, with
/// its unit face normals (in triangle order) and unit vertex normals.
struct ShellWallContext {
    vtkSmartPointer<vtkPolyData> mesh;
    std::vector<std::array<double, 3>> faceNormals;
    std::vector<std::array<double, 3>> vertexNormals;
    std::int32_t componentCount = 0;
};

/// One polyline of a horizontal section; `closed` when its first and last
/// point ids are equal (the last point then repeats the first).
struct ShellSectionLoop {
    std::vector<std::array<double, 3>> points;
    bool closed = false;
};

/// Measures a finished helmet (`product`) against the baseline head: closed
/// solid or not, components and parts, open edge loops, wall thickness
/// (lid seats left out), signed clearance of every head vertex with
/// collisions, and whether it can be put on over the head. Neither mesh is
/// modified. Refuses (ok false, `error` set) a null or empty product or head;
/// thin walls, collisions and undercuts are results, not errors. Pure
/// function, safe on a worker thread; the distance loops run in parallel with
/// results independent of the scheduling.
RailMeasurement measureRailShell(vtkPolyData* product, vtkPolyData* head, const std::vector<LidSeatBox>& lidSeats);

/// Orients every connected component of `mesh` (triangles only) outward by
/// its signed volume and computes the normals. False (context untouched
/// beyond being cleared) when nothing is left to orient.
bool prepareShellWallContext(vtkPolyData* mesh, ShellWallContext& context);

/// Volume enclosed by the context's triangles, cm³.
double shellEnclosedVolumeCc(const ShellWallContext& context);

/// Wall thickness from rays cast inward from face centroids (at most about
/// 60,000 faces, only faces looking roughly towards or away from the centre)
/// to the opposite wall, then the smallest of the medians over 5 mm
/// neighbourhoods. Samples inside a lid seat are skipped and counted. True
/// when at least 100 samples were taken; `minWallMm` is 0 otherwise.
/// `thinnestAt`, when given, receives the sample point of the thinnest median.
bool measureShellWallThickness(const ShellWallContext& context, const std::vector<LidSeatBox>& lidSeats,
    double& minWallMm, std::int32_t& samples, std::int32_t& lidSkipped,
    std::array<double, 3>* thinnestAt = nullptr);

/// Signed clearance of every head vertex inside the shell's box (+5 mm) whose
/// ray outward from the box centre meets the shell within 30 mm: the distance
/// to the closest point of the shell, negative where the vertex lies in the
/// material or on the surface (judged at that closest point by the
/// angle-weighted pseudo-normal, so also right at the rims of vents and
/// slots). Collisions below −0.15 mm. Invalid (all zero) with fewer than 100
/// measured vertices.
/// `perVertex`, when given, receives one value per head vertex (NaN where not
/// measured) only for a valid report.
validation::FitReport measureHeadClearance(
    const ShellWallContext& context, vtkPolyData* head, std::vector<double>* perVertex);

/// Writes the donning fields of `shell`: the undercut of the head over the
/// rim opening (3 mm allowance) and, with an undercut, the number of 3 mm
/// levels where the shell is a closed ring around the head.
void checkDonningBySections(const ShellWallContext& context, vtkPolyData* head, HelmetShellCheck& shell);

/// The polylines (at least 3 points) of the section of `mesh` with the
/// horizontal plane at height z.
std::vector<ShellSectionLoop> sliceShellAtHeight(vtkPolyData* mesh, double z);

} // namespace helmet

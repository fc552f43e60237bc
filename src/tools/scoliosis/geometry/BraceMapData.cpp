/*
 * Samples a rectified torso into an angle-by-height grid, then adds the scan's own grid and the
 * reference heights to the same record. braceMapData builds on deviationMapData, and both take
 * their z range from the faces of fullTorso, so the two grids line up row by row.
 */
#include "tools/scoliosis/geometry/BraceMapData.h"

#include <vtkPolyData.h>

#include <algorithm>

namespace scoliosis {

namespace {

// A non-empty error rejects the torso even when both meshes are present.
bool usable(const RectifiedTorso& rectified)
{
    return rectified.error.empty() && rectified.torso != nullptr && rectified.fullTorso != nullptr;
}

/// The z range of the faces of the rectified torso. A scan's stray vertices
/// stay in it (no face uses them) and must not stretch the map's rows.
void faceHeightRange(vtkPolyData* torso, double& zMin, double& zMax)
{
    double bounds[6];
    // VTK orders bounds as x, y, z min/max pairs, so z sits at indices 4 and 5.
    torso->GetCellsBounds(bounds);
    zMin = bounds[4];
    zMax = bounds[5];
}

} // namespace

BraceMapData deviationMapData(const RectifiedTorso& rectified, int columns, double rowMm)
{
    BraceMapData data;
    if (!usable(rectified))
        return data;
    double zMin = 0.0, zMax = 0.0;
    faceHeightRange(rectified.fullTorso, zMin, zMax);
    data.deviation = sampleSurfaceMap(
        rectified.fullTorso, rectified.profile, kDeviationArray, columns, rowMm, zMin, zMax);
    data.rowRadius.reserve(static_cast<std::size_t>(data.deviation.rows));
    // Samples at the row's middle: with 5 mm rows, row 3 reads the radius at zStart + 17.5.
    for (int r = 0; r < data.deviation.rows; ++r)
        data.rowRadius.push_back(
            profileRadiusAt(rectified.profile, data.deviation.zStart + (r + 0.5) * rowMm));
    for (int level = 0; level < kSpineLevelCount; ++level)
        data.levelZ[static_cast<std::size_t>(level)] = spineLevelHeight(rectified.landmarks, level);
    data.valid = data.deviation.rows > 0;
    return data;
}

BraceMapData braceMapData(const RectifiedTorso& rectified, vtkPolyData* scan, const TorsoProfile& scanProfile,
    const BraceTrim& trim, const CurveSummary& curves)
{
    if (scan == nullptr || !usable(rectified))
        return {};
    BraceMapData data = deviationMapData(rectified, kPanelMapColumns, kPanelMapRowMm);
    double zMin = 0.0, zMax = 0.0;
    faceHeightRange(rectified.fullTorso, zMin, zMax);
    // Must use the same columns, row height and z range as the deviation call, or equal cells
    // would describe different places.
    data.anatomy = sampleSurfaceMap(scan, scanProfile, nullptr, kPanelMapColumns, kPanelMapRowMm, zMin, zMax);

    const TorsoLandmarks& l = rectified.landmarks;
    data.axillaLeftZ = l.axillaLeft[2];
    data.axillaRightZ = l.axillaRight[2];
    // Left and right merge into one height: 96 and 104 give 100, so a tilt between the sides is
    // lost here.
    data.asisZ = 0.5 * (l.asisLeft[2] + l.asisRight[2]);
    data.pubisZ = l.pubis[2];
    data.xiphoidZ = l.xiphoid[2];
    data.crestLeftZ = l.crestLeft[2];
    data.crestRightZ = l.crestRight[2];
    data.trochanterLeftZ = l.trochanterLeft[2];
    data.trochanterRightZ = l.trochanterRight[2];
    data.scapulaZ = 0.5 * (l.scapulaLeft[2] + l.scapulaRight[2]);
    data.trim = trimHeights(l, trim);

    data.mainThoracicApex = curves.mainThoracic.apexLevel;
    data.thoracolumbarApex = curves.thoracolumbar.apexLevel;
    data.mainThoracicRight = curves.mainThoracic.convexRight;
    data.thoracolumbarRight = curves.thoracolumbar.convexRight;
    return data;
}

} // namespace scoliosis

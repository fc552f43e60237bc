#pragma once

/// The integer id under which the tool container files a tool. The same
/// number space is used by SetActiveToolEvent, ActiveToolChangedEvent,
/// ToolManager and the viewport's ToolType (which adds sub-modes such as 4,
/// 9, 14, 38 and 40 that have no tool in the container). 0 means no tool.
using ToolId = int;

/// The ids of the container's tools. Numbers are fixed; 4, 5, 7, 8, 9, 14,
/// 33, 38, 40, 47, 50, 56 and 60 are not used by the container.
namespace ToolIds {
enum : ToolId {
    Import = 1,
    ImportCleanup = 2,
    Alignment = 3,
    Crop = 6,
    Ring = 10,
    Flange = 11,
    Volume = 12,
    HeadAlignment = 13,
    Sculpt = 15,
    Smoothing = 16,
    Densify = 17,
    UniformRemesh = 18,
    VectorMeasurement = 19,
    DistanceMeasure = 20,
    PerimeterRing = 21,
    AngleMeasure = 22,
    VolumeMeasure = 23,
    LocalSmooth = 24,
    LocalRemesh = 25,
    LocalInflate = 26,
    FingerRotationSelection = 27,
    FingerRotation = 28,
    InsolesRegionSelection = 29,
    InsolesShell = 30,
    AnchorExtension = 31,
    LegEdgeCurl = 32,
    SplintPattern = 34,
    SplintGrow = 35,
    PalmarCut = 36,
    SplintFlare = 37,
    SplintBridge = 39,
    StrapSlot = 41,
    LimbLengthening = 42,
    RegionSelect = 43,
    RegionPush = 44,
    HsdHinge = 45,
    HsdHole = 46,
    HsdLid = 48,
    HsdSlice = 49,
    Defeature = 51,
    SideCleanup = 52,
    ToeCap = 53,
    Mold = 54,
    TrimLine = 55,
    HelmetSmooth = 57,
    HsdDeformity = 58,
    AfoAlignment = 59,
    HsdFlatten = 61,
    Scoliosis = 62,
    InsolesLandmark = 63,
    InsolesArchFill = 64,
};
} // namespace ToolIds

/// Support tools have their own id space.
namespace SupportToolIds {
enum : int {
    CropSpline = 0,
};
} // namespace SupportToolIds

#pragma once

#include <array>
#include <string_view>

/// The integer id of every tool and interaction sub-mode.
///
/// The tool container files its tools under these ids, `ActiveToolChangedEvent`
/// carries them and the viewport's interactor style uses them as its
/// interaction mode. The numbers are stable within one build; the names
/// (`toolTypeName`) are what logs store and must never change.
enum class ToolType : int {
    None = 0,
    Import = 1,
    ImportCleanup = 2,
    Alignment = 3,
    Marker = 4,                    ///< marker editing of the crop loop (sub-mode)
    SnapDrag = 5,
    Crop = 6,
    CropCircle = 7,                ///< circular crop (sub-mode)
    DrawingPlane = 8,              ///< sub-mode
    Ring = 9,                      ///< ring placement (sub-mode)
    Constriction = 10,
    Flange = 11,
    Volume = 12,
    HeadAlignment = 13,
    HeadSlices = 14,               ///< sub-mode
    Sculpt = 15,
    Smoothing = 16,
    Densify = 17,
    UniformRemesh = 18,
    VectorMeasurement = 19,
    DistanceMeasure = 20,
    PerimeterMeasure = 21,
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
    SplintBelt = 33,
    SplintPattern = 34,
    SplintGrow = 35,
    SplintPalmarCut = 36,
    SplintFlare = 37,
    SplintFlarePicker = 38,        ///< flare segment picking (sub-mode)
    SplintBridge = 39,
    SplintBridgePicker = 40,       ///< bridge point picking (sub-mode)
    StrapSlot = 41,
    LimbLengthening = 42,
    RegionSelect = 43,
    RegionPush = 44,
    HsdHinge = 45,
    HsdHole = 46,
    HsdHoleRegion = 47,            ///< hole region editing (sub-mode)
    HsdLid = 48,
    HsdSlice = 49,
    CranialSand = 50,              ///< cranial sanding brush (sub-mode)
    Defeature = 51,
    LassoCleanup = 52,
    ToeCap = 53,
    Mold = 54,
    TrimLine = 55,
    TrimLinePick = 56,             ///< trim-line point picking (sub-mode)
    HelmetSmooth = 57,
    HsdDeformity = 58,
    AfoAlign = 59,
    HsdBumpRegion = 60,            ///< bump region editing (sub-mode)
    HsdFlatten = 61,
    ScoliosisLandmark = 62,
    InsolesLandmarks = 63,
    InsolesArchFill = 64,
};

/// Number of ids; valid ids are 0 .. kToolTypeCount - 1.
inline constexpr int kToolTypeCount = 65;

/// The id as the int that events and the interactor style carry.
constexpr int toolId(ToolType type) { return static_cast<int>(type); }

/// True for 0 .. 64.
constexpr bool isToolTypeId(int id) { return id >= 0 && id < kToolTypeCount; }

/// True for the viewport's side tools, which open over a step's tool: the
/// distance, perimeter, angle and volume measurements and the local smooth,
/// remesh and inflate brushes (ids 20 .. 26).
constexpr bool isSideToolId(int id)
{
    return id >= static_cast<int>(ToolType::DistanceMeasure)
        && id <= static_cast<int>(ToolType::LocalInflate);
}

namespace tooltype_detail {
inline constexpr std::array<std::string_view, kToolTypeCount> kNames = {
    "none", "import", "import_cleanup", "alignment", "marker", "snapdrag", "crop", "crop_circle",
    "drawing_plane", "ring", "constriction", "flange", "volume", "head_alignment", "head_slices",
    "sculpt", "smoothing", "densify", "uniform_remesh", "vector_measurement", "distance_measure",
    "perimeter_measure", "angle_measure", "volume_measure", "local_smooth", "local_remesh",
    "local_inflate", "finger_rotation_selection", "finger_rotation", "insoles_region_selection",
    "insoles_shell", "anchor_extension", "leg_edge_curl", "splint_belt", "splint_pattern",
    "splint_grow", "splint_palmar_cut", "splint_flare", "splint_flare_picker", "splint_bridge",
    "splint_bridge_picker", "strap_slot", "limb_lengthening", "region_select", "region_push",
    "hsd_hinge", "hsd_hole", "hsd_hole_region", "hsd_lid", "hsd_slice", "cranial_sand",
    "defeature", "lasso_cleanup", "toe_cap", "mold", "trim_line", "trim_line_pick",
    "helmet_smooth", "hsd_deformity", "afo_align", "hsd_bump_region", "hsd_flatten",
    "scoliosis_landmark", "insoles_landmarks", "insoles_arch_fill"};
} // namespace tooltype_detail

/// The stable name of an id ("none", "import_cleanup", ...); "unknown" for an
/// id outside 0 .. 64.
constexpr std::string_view toolTypeName(int id)
{
    return isToolTypeId(id) ? tooltype_detail::kNames[static_cast<std::size_t>(id)]
                            : std::string_view("unknown");
}

constexpr std::string_view toolTypeName(ToolType type) { return toolTypeName(toolId(type)); }

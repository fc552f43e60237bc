#pragma once

#include <array>
#include <string>
#include <vector>

class vtkPolyData;

/// The entry checks the splint kernels share, built on the program-wide ones
/// (scene/GeometryInputChecks.h): each answers with the translation key a
/// kernel refuses its input with, or nullptr when the input is fit. The keys
/// are short fragments ("the model has …") that a handler puts into its own
/// status text. Pure; any thread; they read their input only.
namespace splint {

/// A point or a value that is not a number or is infinite.
inline constexpr const char* kRefusedNotFinite = "splint_input_err_not_finite";
/// Coordinates beyond geom::kMaxCoordinateMm or a box wider than geom::kMaxExtentMm.
inline constexpr const char* kRefusedOutOfScale = "splint_input_err_out_of_scale";
/// Points far from the bulk of the model (geom::withoutFarPoints), such as a
/// stray scanner vertex: a construction would size itself on them.
inline constexpr const char* kRefusedStrayPoints = "splint_input_err_stray_points";
/// A parameter that is not a number, infinite or outside the range the kernel works in.
inline constexpr const char* kRefusedBadValue = "splint_input_err_bad_value";

/// Why a kernel refuses the points of `mesh`: not finite, or out of scale
/// (geom::pointsUsable). nullptr for a usable mesh, and for a null or empty
/// one (the kernels' own rules for those stay). O(points).
const char* pointsRefusal(vtkPolyData* mesh);

/// pointsRefusal, then kRefusedStrayPoints when the mesh has far points: the
/// check of a kernel that builds a device surface on the model and would
/// size or place it by a stray vertex. O(points).
const char* constructionRefusal(vtkPolyData* mesh);

/// pointsRefusal, then kRefusedStrayPoints when a face (polygon or strip)
/// reaches a far point: the check of a kernel built on the faces alone (the
/// palmar cut). A far point no face uses, the lone vertex a scanner leaves in
/// the air, is not part of the model: such a kernel leaves it out instead of
/// refusing the scan. O(points + faces).
const char* faceConstructionRefusal(vtkPolyData* mesh);

/// One flag per point of `mesh`: whether a polygon or strip uses it. All
/// set for a mesh without faces (its points are all it has).
std::vector<char> pointsOnFaces(vtkPolyData* mesh);

/// The diagonal of the box of the points the faces use (pointsOnFaces): the
/// size of the model a lone stray vertex does not stretch. 0 without points.
double faceDiagonal(vtkPolyData* mesh);

/// True when every value is finite (true for an empty list).
bool allFinite(const std::vector<double>& values);
/// True when every coordinate of every point is finite and within ±geom::kMaxCoordinateMm.
bool allUsable(const std::vector<std::array<double, 3>>& points);

/// Writes `key` to `*errorKey` when errorKey is given; returns true when a key
/// was set (key not null), so that a kernel can write
/// `if (refused(errorKey, pointsRefusal(mesh))) return {};`.
bool refused(std::string* errorKey, const char* key);

} // namespace splint

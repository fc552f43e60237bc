#pragma once

#include "tools/hsd/HsdLidEvents.h"

#include <vtkSmartPointer.h>

#include <functional>
#include <optional>
#include <string>

class vtkPolyData;

/// The three printed parts of a lid lock as models in lock coordinates
/// (x along the seam, y across it, z above the plate base; millimetres),
/// loaded once per process from the program's resources, and the moves that
/// put them onto the shell.
namespace lidlock {

inline constexpr const char* kFrameModelPath = ":/src/resources/models/hsd/vuvade_r5_frame.stl";
inline constexpr const char* kKeyModelPath = ":/src/resources/models/hsd/vuvade_r5_key.stl";
inline constexpr const char* kKeeperModelPath = ":/src/resources/models/hsd/vuvade_r5_keeper.stl";
/// The keeper and the key turn about the axis parallel to x at y = 0 and this
/// height above the plate base.
inline constexpr double kPivotHeightMm = 2.854;

/// The whole content of a resource, or nothing when it cannot be read.
using ResourceReader = std::function<std::optional<std::string>(const std::string& path)>;

/// Replaces the reader of the model resources (default: the Qt resource
/// system). Takes effect only while the models have not been loaded yet (the
/// first lock placement loads them): true when it did.
bool setResourceReader(ResourceReader reader);

struct Models {
    vtkSmartPointer<vtkPolyData> frame;
    vtkSmartPointer<vtkPolyData> key;
    vtkSmartPointer<vtkPolyData> keeper;
    bool complete() const { return frame && key && keeper; }
};

/// The models, read on the first call (frame, key, keeper) and kept for the
/// rest of the process; a model that failed to load stays null. Thread-safe;
/// the models must only be read.
const Models& loadLidLockModels();

/// A binary STL from its bytes: null when shorter than its 84-byte header or
/// than 84 + 50·n bytes for its triangle count n (counted in 64 bits). Points
/// as doubles, coincident points merged; stored normals are ignored.
vtkSmartPointer<vtkPolyData> parseBinaryStl(const std::string& bytes);

/// `parseBinaryStl` of the resource at `path` read through `reader`; null when
/// it cannot be read.
vtkSmartPointer<vtkPolyData> readStlResource(const std::string& path, const ResourceReader& reader);

/// A copy of `model` with each point (x, y, z) moved to
/// origin + x·along + y·across + (z + heightMm)·normal of `frame`. Null for a
/// null model.
vtkSmartPointer<vtkPolyData> placeLockModel(vtkPolyData* model, const LidLockFrame& frame, double heightMm);

/// The keeper turned by `thetaRad` about the pivot axis: (x, y, z) becomes
/// (x, y·cos θ − (z − p)·sin θ, p + y·sin θ + (z − p)·cos θ), p the pivot
/// height. The model itself (no copy) for a null model or |θ| < 1e-9.
vtkSmartPointer<vtkPolyData> tiltKeeperModel(vtkPolyData* model, double thetaRad);

} // namespace lidlock

#pragma once

#include "tools/helmet/geometry/HelmetZoneMap.h"

#include <vtkScalarsToColors.h>
#include <vtkSmartPointer.h>
#include <vtkWeakPointer.h>

#include <cstdint>
#include <memory>
#include <string>

class Mesh;
class MeshHandler;
class vtkDataArray;
class vtkLookupTable;
class vtkPointData;
class vtkPolyData;

// Scene-mesh helpers shared by the helmet pipeline steps and their commands.
// Main thread for everything that takes a Mesh; the array helpers run on any
// thread over meshes no other thread uses.

namespace ortivex {
class ISceneView;
}

/// The scene mesh of that name, or null (also without a handler).
Mesh* findSceneMesh(MeshHandler* meshes, const std::string& name);
/// Takes the named mesh's actor out of the view (when the view holds it) and
/// erases the entry; nothing when it does not exist.
void removeSceneMeshFrom(MeshHandler* meshes, ortivex::ISceneView* view, const std::string& name);
/// Replaces the named mesh by a copy of `mesh` and shows its actor in the
/// view (when given); the stored Mesh, or null without a handler.
Mesh* putSceneMesh(MeshHandler* meshes, ortivex::ISceneView* view, const std::string& name, const Mesh& mesh);

/// Identity of one state of a mesh: the object (compared by address only,
/// never dereferenced), its point array's modification time and its point
/// count. Empty: null, 0, -1.
struct MeshFingerprint {
    const vtkPolyData* mesh = nullptr;
    std::uint64_t pointsMTime = 0;
    std::int64_t pointCount = -1;

    /// True when `current` is non-null, is `mesh`, has a point array and the
    /// two counters equal the stored ones (`pointCount` ≥ 0).
    bool matches(const vtkPolyData* current) const;
};

/// The fingerprint of `mesh`; the counters are 0 and -1 when it is null or
/// has no point array.
MeshFingerprint meshFingerprint(const vtkPolyData* mesh);
/// The two counters of meshFingerprint.
MeshStateKey meshStateKey(const vtkPolyData* mesh);

/// A new array of the same class and name holding a deep copy; null for null.
vtkSmartPointer<vtkDataArray> copyDataArray(vtkDataArray* array);

/// Copies every named data array of `from`'s point data into `to`'s
/// (replacing arrays of the same name, keeping the others) and marks `to`
/// modified. Nothing unless both have point data and equal point counts.
void copyNamedPointArrays(vtkPolyData* from, vtkPolyData* to);

/// A target's point data before a step put its arrays on it.
struct CapturedPointData {
    vtkSmartPointer<vtkPointData> pointData; ///< deep copy; empty when the mesh had none
    vtkWeakPointer<vtkPolyData> mesh;
    std::int64_t pointCount = -1;
};
CapturedPointData capturePointData(vtkPolyData* mesh);

/// A mesh's display settings as a step found them.
struct MapperState {
    bool hadMapper = false;
    int scalarVisibility = 0;
    int scalarMode = 0;
    int colorMode = 0;
    double scalarRange[2] = {0.0, 1.0};
    int useLookupTableScalarRange = 0;
    vtkSmartPointer<vtkScalarsToColors> lookupTable;
    bool hadActor = false;
    double opacity = 1.0;
};
MapperState captureMapperState(const Mesh* mesh);
/// Puts the captured settings back; nothing unless captured with a mapper.
void restoreMapperState(Mesh* mesh, const MapperState& state);

/// 256 colours from brown-orange (smallest gap) to blue (largest) over
/// [low, high]; NaN grey.
vtkSmartPointer<vtkLookupTable> makeClearanceLookupTable(double low, double high);

/// Colours the mesh by its "helmetClearanceMm" point array over the session's
/// activeMinMm … max(activeMinMm + 0.5, passiveMaxMm), opacity 0.85. Nothing
/// without poly data, mapper or that array.
void applyClearanceColouring(Mesh* mesh);

#pragma once

#include "support/MeshFactory.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <map>

namespace benchinputs {

/// The 270k-triangle scan-like head (testsupport::MeshFactory::scanLikeHead:
/// irregular triangulation with slivers, near points and points numbered in
/// no spatial order, 0.2 mm noise) with `holes` small ragged holes (0 to 4;
/// 0 is closed). Built once per hole count and kept for the whole run, as one
/// takes about a minute to triangulate; benchmarks only read it.
inline vtkPolyData* scanLike270k(int holes)
{
    static std::map<int, vtkSmartPointer<vtkPolyData>> built;
    auto& mesh = built[holes];
    if (!mesh)
        mesh = testsupport::MeshFactory::scanLikeHead({.targetTriangles = 270000, .holes = holes});
    return mesh;
}

} // namespace benchinputs

#pragma once

#include <memory>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "tools/sculpt/Brush.h"

/// How the painted strokes of a brush change a mesh, chosen per workspace.
/// Strategies keep no state between calls and may run on a worker thread.
class ISculptingStrategy {
public:
    virtual ~ISculptingStrategy() = default;
    /// The sculpted copy of `mesh` (which is read only), or null when the
    /// brush cannot be applied.
    virtual vtkSmartPointer<vtkPolyData> apply(vtkPolyData* mesh, const Brush& brush) = 0;
};

/// Strategy kinds of the sculpt handler.
namespace SculptStrategyKind {
enum : int { Standard = 0, Splint = 1, Insoles = 2 };
}

/// The strategy of `kind` (standard, splint or insoles), or null for any
/// other kind. Every kind currently moves the painted points along their
/// normals: by strength x parametric falloff of (distance to the region's
/// centroid / brush size); a point painted by several regions takes the
/// largest weight.
std::unique_ptr<ISculptingStrategy> createSculptingStrategy(int kind);

#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "tools/sculpt/Brush.h"

/// Which sculpt kernel a workspace uses.
enum class SculptWorkspaceKind : std::int32_t {
    Standard = 0,
    Insoles = 1,
    Splint = 2,
};

/// How a brush's painted region deforms a mesh in one workspace ("Shape with
/// Strength"). Implementations keep no state, so one object may be used on
/// any thread; `apply` only reads the polydata and the brush.
class ISculptingStrategy {
public:
    virtual ~ISculptingStrategy() = default;
    /// The sculpted mesh (a new polydata), or null. A result without points
    /// changes nothing for the callers.
    virtual vtkSmartPointer<vtkPolyData> apply(vtkSmartPointer<vtkPolyData> mesh, const Brush& brush) = 0;
    /// "STANDARD", "SPLINT" or "INSOLES".
    virtual const char* name() const = 0;
};

/// Every workspace but the two below: standardSculptKernel.
class StandardSculptingStrategy : public ISculptingStrategy {
public:
    vtkSmartPointer<vtkPolyData> apply(vtkSmartPointer<vtkPolyData> mesh, const Brush& brush) override;
    const char* name() const override { return "STANDARD"; }
};

/// The splint workspace: standardSculptKernel under its own name.
class SplintSculptingStrategy : public ISculptingStrategy {
public:
    vtkSmartPointer<vtkPolyData> apply(vtkSmartPointer<vtkPolyData> mesh, const Brush& brush) override;
    const char* name() const override { return "SPLINT"; }
};

/// The insoles workspace: insoleSculptKernel (vertical displacement).
class InsolesSculptingStrategy : public ISculptingStrategy {
public:
    vtkSmartPointer<vtkPolyData> apply(vtkSmartPointer<vtkPolyData> mesh, const Brush& brush) override;
    const char* name() const override { return "INSOLES"; }
};

/// A new strategy: insoles for 1, splint for 2, standard for any other value.
std::unique_ptr<ISculptingStrategy> createSculptingStrategy(std::int32_t kind);
inline std::unique_ptr<ISculptingStrategy> createSculptingStrategy(SculptWorkspaceKind kind)
{
    return createSculptingStrategy(static_cast<std::int32_t>(kind));
}

/// The workspace kind of a workspace name, compared in ASCII lower case:
/// exactly "insoles" or "splint", anything else standard.
SculptWorkspaceKind sculptWorkspaceKindForName(const std::string& workspaceName);

/// A new strategy for a workspace name (see sculptWorkspaceKindForName).
std::unique_ptr<ISculptingStrategy> createSculptingStrategyByName(const std::string& workspaceName);

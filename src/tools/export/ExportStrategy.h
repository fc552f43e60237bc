#pragma once

#include "scene/ProductMeshCheck.h"

#include <vtkSmartPointer.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QString;
class vtkPolyData;

/// How a workspace prepares a mesh before it is written for manufacturing.
///
/// The export path asks requiresWatertight(); when true (and the user agrees)
/// it runs makeWatertight on a worker thread with a private copy of the mesh
/// and a progress function (whole percentages, called on that worker thread
/// only when it holds a target). Strategies are stateless and may be called
/// from any thread; the result belongs to the caller, null meaning that no
/// usable result exists (the caller keeps its mesh); `failure`, when given,
/// then receives why, as a translated text for the user.
class IExportStrategy {
public:
    virtual ~IExportStrategy() = default;
    virtual bool requiresWatertight() const = 0;
    virtual vtkSmartPointer<vtkPolyData> makeWatertight(vtkPolyData* mesh, const std::function<void(int)>& progress,
                                                        std::string* failure = nullptr) const = 0;
};

/// Writes the mesh as it is: makeWatertight returns the given object itself,
/// without copying or reporting progress.
class StandardExportStrategy : public IExportStrategy {
public:
    bool requiresWatertight() const override { return false; }
    vtkSmartPointer<vtkPolyData> makeWatertight(vtkPolyData* mesh, const std::function<void(int)>& progress,
                                                std::string* failure = nullptr) const override;
};

/// Closes the mesh for CNC milling: every closed boundary loop gets a relaxed
/// lattice patch (budget 20000 points, 24 relaxation steps), what stays open
/// is closed by VTK's hole filler, the largest connected piece is kept (with
/// only the points its cells use) and oriented consistently. Progress: 1, 8, one step per loop up to 48, 50 after
/// the merge, 51..88 during relaxation, 92 after the fill, 100 on success.
/// The result is checked before it is returned: null for a null input, one
/// with a non-finite point or out of scale (geom::pointsUsable), when 3
/// points or fewer remain, or when the result still has a border edge or an
/// edge shared by more than two faces (the reason names how many).
class CncWatertightExportStrategy : public IExportStrategy {
public:
    bool requiresWatertight() const override { return true; }
    vtkSmartPointer<vtkPolyData> makeWatertight(vtkPolyData* mesh, const std::function<void(int)>& progress,
                                                std::string* failure = nullptr) const override;
};

/// The watertight strategy when `cncMode` is set and `workspaceName` is exactly
/// "Lower Extremity" or "AFO" (case-sensitive), the standard one otherwise.
std::unique_ptr<IExportStrategy> createExportStrategy(const QString& workspaceName, bool cncMode);

/// What the export of workspace `workspaceName` (compared exactly) makes for
/// manufacturing, as the product check's expectation: one closed part in
/// "Lower Extremity" (socket), "AFO", "Upper Extremity" and "Splint"; none in
/// the other workspaces, whose export writes the scan or a working mesh. The
/// helmet design workspace has its own (helmetProductCheckParams), the
/// solid insole too (closedInsoleExportCheck); the cut sole the insole
/// workspace exports before its shell exists is a working surface.
/// A device's wall is held to the minimum `product` states
/// (mesh::statedMinimumWall: the Volume step's wall less its allowance);
/// without one (`product` null, or a model the Volume step did not wall) it
/// is not measured.
std::optional<mesh::ProductMeshCheckParams> deviceExportCheck(
    const QString& workspaceName, vtkPolyData* product = nullptr);

/// The solid insole: one closed part, nowhere thinner than its base.
mesh::ProductMeshCheckParams closedInsoleExportCheck();

#pragma once

#include "tools/import/ImportCleanupMaskOverlay.h"
#include "core/ITool.h"
#include "tools/common/MeshToolDependencies.h"

#include <vtkSmartPointer.h>
#include <vtkStaticPointLocator.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Mesh;
class vtkIdList;
class vtkPolyData;
class vtkRenderer;

/// The cleanup tool's services: the whole-mesh tool record plus, for hosts
/// without a viewport widget, a renderer to pick in. Nothing is owned.
struct ImportCleanupDependencies : MeshToolDependencies {
    /// Used in place of the viewport's scene renderer when set; normally null.
    vtkRenderer* renderer = nullptr;

    /// `renderer` when set, else the viewport's scene renderer, else null.
    vtkRenderer* sceneRenderer() const;
};

/// Manual cleanup of a raw scan with a brush (active tool 2 while manual
/// cleanup is on).
///
/// While active, a stroke of the viewport's cleanup brush marks the points of
/// the scene mesh "default" within the brush radius in its "cleanupMask"
/// array (left button: 1 on points facing the camera; right button: 0; smooth
/// mode: Taubin smoothing of the mask), tinted purple by the overlay. Every
/// stroke that changed the mask becomes one CleanupMaskStrokeCommand, pushed
/// already painted. Apply cuts the scan along the mask's 0.5 level through
/// the undoable CleanupCommand (nothing when no point is marked or nothing
/// would be left); reset and deactivation clear the mask and give the mesh
/// its own colours back.
///
/// Performance: one point locator per stroke, one radius query per paint
/// step, at most one render per 40 ms while painting.
///
/// Subscriptions are made on the record's bus (workspace lifetime) and
/// released by the destructor. The record is copied; none of its services is
/// owned. Main thread only.
class ImportCleanupTool : public ITool {
public:
    explicit ImportCleanupTool(const ImportCleanupDependencies& dependencies);
    ~ImportCleanupTool() override;
    ImportCleanupTool(const ImportCleanupTool&) = delete;
    ImportCleanupTool& operator=(const ImportCleanupTool&) = delete;

    void activate() override { active_ = true; }
    /// Inactive, then reset: unapplied marks are discarded.
    void deactivate() override;
    void refresh() override { }
    bool isActive() const override { return active_; }

    /// Subscribes the stroke, brush, apply, reset and mask-changed events on
    /// the record's bus (workspace lifetime), once; nothing without a bus.
    void registerEvents();

    /// Run after every change of the mesh by a cleanup apply (execute, undo,
    /// redo); set by the workspace bootstrap. May be empty.
    std::function<void()> afterApply;

    double brushRadius() const { return brushRadius_; }
    bool smoothMode() const { return smoothMode_; }
    bool painting() const { return painting_; }
    const ImportCleanupMaskOverlay& overlay() const { return *overlay_; }

    // Handlers of the viewport's brush events (public for hosts and tests).
    void startStroke(double x, double y, bool erase);
    void paintAt(double x, double y);
    void finishStroke();
    void setBrushSize(double size);
    void setSmoothMode(bool on) { smoothMode_ = on; }
    void apply();
    void reset();

private:
    Mesh* defaultMesh() const;
    vtkPolyData* defaultPolyData() const;
    void render();
    void renderThrottled();

    ImportCleanupDependencies deps_;
    bool active_ = false;
    bool painting_ = false;
    bool smoothMode_ = false;
    bool erase_ = false;
    std::int64_t lastRenderNs_ = 0;
    bool renderedOnce_ = false;
    double brushRadius_ = 8.0; ///< mm
    std::vector<float> strokeSnapshot_;
    vtkSmartPointer<vtkStaticPointLocator> locator_;
    std::unique_ptr<ImportCleanupMaskOverlay> overlay_;

    bool linksReady_ = false; ///< the polydata's links were built for this stroke
    vtkSmartPointer<vtkIdList> ids_;
    std::vector<std::uint64_t> subscriptions_;
};

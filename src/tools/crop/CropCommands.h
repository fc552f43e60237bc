#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <vtkSmartPointer.h>

#include "core/ICommand.h"
#include "tools/common/DefaultMeshSurfaceSwap.h"
#include "tools/crop/CropSpline.h"

class IMeshModule;
class MarkerHandler;
class Mesh;
class vtkPolyData;

namespace ortivex {
class ISceneView;
}

// Undoable steps of the crop loop. Every command keeps non-owning pointers to
// the scene's marker handler, the scene view and the crop spline, which must
// outlive its place in the history. A null view skips showing and rendering.
// Main thread only.

/// Rebuilds the crop spline through the marker centres (ascending id) when
/// there are at least two, re-adds its curve actor to the view so that it is
/// drawn once and over the markers, and requests a render. Nothing without a
/// spline or marker handler.
void syncCropSplineToMarkers(MarkerHandler* markers, ortivex::ISceneView* view, CropSpline* spline);

/// Inserts one crop marker after id `index` (the new one gets index + 1, the
/// later ones move up), shows it and rebuilds the spline; undo removes it and
/// renumbers.
class InsertMarkerCommand : public ICommand {
public:
    InsertMarkerCommand(MarkerHandler* markers, ortivex::ISceneView* view, CropSpline* spline, int index,
                        const std::array<double, 3>& point, double size);
    bool execute() override;
    void undo() override;
    void redo() override { execute(); }
    std::string typeId() const override { return "InsertMarkerCommand"; }
    std::string category() const override { return "marker"; }
    int insertedId() const { return insertedId_; }

private:
    MarkerHandler* markers_ = nullptr;
    ortivex::ISceneView* view_ = nullptr;
    CropSpline* spline_ = nullptr;
    int index_ = 0;
    std::array<double, 3> point_{0, 0, 0};
    double size_ = 4.0;
    int insertedId_ = -1;
};

/// Closes the crop loop (the owner's flag and the spline); undo reopens it.
class CloseCropLoopCommand : public ICommand {
public:
    CloseCropLoopCommand(bool* loopClosed, MarkerHandler* markers, ortivex::ISceneView* view, CropSpline* spline);
    bool execute() override;
    void undo() override;
    void redo() override { execute(); }
    std::string typeId() const override { return "CloseCropLoopCommand"; }
    std::string category() const override { return "marker"; }

private:
    void setClosed(bool closed);

    bool* loopClosed_ = nullptr;
    MarkerHandler* markers_ = nullptr;
    ortivex::ISceneView* view_ = nullptr;
    CropSpline* spline_ = nullptr;
};

/// Builds a whole closed loop from ready-made points in one undoable step
/// (one marker per point, then the closing). Two points or fewer build
/// nothing and are not recorded.
class InjectCropLoopCommand : public ICommand {
public:
    InjectCropLoopCommand(MarkerHandler* markers, ortivex::ISceneView* view, CropSpline* spline, bool* loopClosed,
                          std::vector<std::array<double, 3>> points, double markerSize = 4.0);
    bool execute() override;
    void undo() override;
    void redo() override;
    bool recordsInHistory() const override { return applied_; }
    std::string typeId() const override { return "InjectCropLoopCommand"; }
    std::string category() const override { return "marker"; }

private:
    MarkerHandler* markers_ = nullptr;
    ortivex::ISceneView* view_ = nullptr;
    CropSpline* spline_ = nullptr;
    bool* loopClosed_ = nullptr;
    std::vector<std::array<double, 3>> points_;
    double markerSize_ = 4.0;
    std::vector<std::unique_ptr<ICommand>> children_;
    bool applied_ = false;
};

/// A dragged stretch of the crop spline; applies only to the curve it was
/// made on (the spline refuses another revision). Invalid records are not kept.
class AdjustCropSegmentCommand : public ICommand {
public:
    AdjustCropSegmentCommand(CropSpline* spline, CropSpline::SegmentAdjustment adjustment);
    bool execute() override;
    void undo() override;
    void redo() override { execute(); }
    bool recordsInHistory() const override { return adjustment_.valid; }
    std::string typeId() const override { return "AdjustCropSegmentCommand"; }
    std::string category() const override { return "marker"; }

private:
    CropSpline* spline_ = nullptr;
    CropSpline::SegmentAdjustment adjustment_;
};

/// Replaces the polydata of mesh layer `layerName` by `cropped`, reduced to
/// one connected region (the only one, else the region that does not hold
/// cell 0). Undo puts a snapshot of the old mesh back as a new mesh object;
/// redo the cropped one. On "default" the camera is focused on the result and
/// DefaultMeshSurfaceReplacedEvent is published. A missing layer makes every
/// step a no-op.
class ApplyCroppedPolyDataCommand : public ICommand {
public:
    ApplyCroppedPolyDataCommand(IMeshModule* meshModule, ortivex::ISceneView* view,
                                vtkSmartPointer<vtkPolyData> cropped, std::string layerName);
    bool execute() override;
    void undo() override;
    void redo() override;

private:
    IMeshModule* meshModule_ = nullptr;
    ortivex::ISceneView* view_ = nullptr;
    vtkSmartPointer<vtkPolyData> cropped_;
    std::string layerName_;
    DefaultMeshSurfaceHistory history_;
};

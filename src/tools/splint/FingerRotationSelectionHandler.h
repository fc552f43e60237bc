#pragma once

#include "core/ITool.h"
#include "tools/splint/FingerRotationSegmentStrategy.h"
#include "tools/splint/LassoOverlay.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

struct FingerRotationToolContext;
class Mesh;
class vtkActor;
class vtkDataArray;
class vtkRenderer;
class vtkUnsignedCharArray;

/// One named vertex set of the segment selection.
struct SegmentRegion {
    int id = -1;
    int parentId = -1; ///< the region it was split from, -1 for a top-level region
    bool locked = false; ///< split at joints: takes no lasso and no joints
    bool custom = false; ///< added with Add Region
    std::string name; ///< translated display name, UTF-8
    std::array<unsigned char, 3> colour {255, 255, 255};
    std::vector<vtkIdType> vertexIds; ///< mesh point ids, no particular order
};

/// The selection half of the finger rotation step (tool 27): the list of
/// segment regions of the scan (standard segments from the workspace's
/// strategy, custom regions, sub-regions split at joints), filled by lasso,
/// painted into the scan's point colours "Colors" (not a command) and read
/// by the rotation handler.
///
/// It subscribes (workspace lifetime) to the lasso, lasso edit, joint, add,
/// remove and region-selection requests, WorkspaceSelectedEvent (strategy)
/// and FingerRotationStepActiveChangedEvent (paint on entry, the scan's own
/// colours back on exit), and publishes the region and mode events of
/// tools/splint/FingerRotationEvents.h and viewport/FingerRotationEvents.h.
/// The viewport events count only while the tool is active.
///
/// Failure: whatever lacks what it needs (renderer, mesh, points, a colour
/// array, the region, an unlocked region, vertices, 3 lasso points, a click
/// near the region) does nothing and publishes nothing. Ids outside the
/// mesh's point range are skipped wherever coordinates or colours are used.
/// The destructor neither restores colours nor removes actors.
///
/// Threading: main thread only.
class FingerRotationSelectionHandler : public ITool {
public:
    explicit FingerRotationSelectionHandler(const FingerRotationToolContext* context);
    ~FingerRotationSelectionHandler() override;

    FingerRotationSelectionHandler(const FingerRotationSelectionHandler&) = delete;
    FingerRotationSelectionHandler& operator=(const FingerRotationSelectionHandler&) = delete;

    void activate() override { active_ = true; }
    void deactivate() override;
    void refresh() override { }
    bool isActive() const override { return active_; }

    void subscribeToEvents();

    const std::vector<SegmentRegion>& regions() const { return regions_; }
    /// The vertices that move when region `regionId` rotates: in a chained
    /// strategy the region with its non-empty successors (each id once,
    /// order undefined) and nothing for the chain's root; otherwise a copy
    /// of the region's ids; empty for an unknown id.
    std::vector<vtkIdType> rotationVertexIds(int regionId) const;

    // ---- operations behind the events (public for the panel's binder and tests) ----
    void setStrategy(std::unique_ptr<IFingerRotationSegmentStrategy> strategy);
    void setStepActive(bool active);
    void createDefaultSegments();
    void addCustomRegion();
    void removeRegion(int selectionId);
    void resetRegions();
    void setSelectedRegion(int regionId) { selectedRegionId_ = regionId; }

    void beginLasso(double x, double y);
    void extendLasso(double x, double y);
    void finishLasso();
    void enterLassoEdit(const std::vector<splint::DisplayPoint>& polygon);
    void grabLassoHandle(double x, double y);
    void moveLassoHandle(double x, double y);
    void releaseLassoHandle();
    void confirmLassoEdit();
    void leaveLassoEdit();
    void applyLassoToSelectedRegion(const std::vector<splint::DisplayPoint>& polygon);

    void setAddJointMode(bool enabled, int targetId);
    void addJointPoint(double x, double y);

    // ---- colouring ----
    static const std::array<std::array<unsigned char, 3>, 6>& segmentPalette();
    std::array<unsigned char, 3> meshBaseColour() const;
    void ensurePointColours();
    void saveScanColours();
    void restoreVertexColours(const std::vector<vtkIdType>& ids);
    void paintVertices(const std::vector<vtkIdType>& ids, const std::array<unsigned char, 3>& colour);
    void paintAllRegions();
    void restoreScanColours();

    // ---- read access ----
    int selectedRegionId() const { return selectedRegionId_; }
    int jointRegionId() const { return jointRegionId_; }
    bool lassoEditMode() const { return lassoEditMode_; }
    bool lassoDrawing() const { return lassoDrawing_; }
    int grabbedHandle() const { return grabbedHandle_; }
    const std::vector<std::array<double, 3>>& jointPoints() const { return jointPoints_; }
    const std::vector<vtkSmartPointer<vtkActor>>& jointMarkers() const { return jointMarkers_; }
    const IFingerRotationSegmentStrategy* strategy() const { return strategy_.get(); }
    const splint::LassoOverlay& lassoOverlay() const { return lassoOverlay_; }
    const splint::LassoEditOverlay& lassoEditOverlay() const { return lassoEditOverlay_; }
    vtkUnsignedCharArray* savedColours() const { return savedColours_; }
    double jointMarkerRadius(const SegmentRegion& region) const;

private:
    Mesh* mesh() const;
    vtkRenderer* renderer() const;
    void render() const;
    SegmentRegion* findRegion(int id);
    const SegmentRegion* findRegion(int id) const;
    void appendRegion(SegmentRegion region);
    std::array<unsigned char, 3> nextPaletteColour();
    std::vector<int> chainSuccessorIds(int regionId) const;
    void publishContentChanged();
    void leaveJointMode(int eventRegionId);
    void applyJoints();
    void splitRegionAtJoints(const SegmentRegion& region);
    void clearJointMarkers();
    /// The scan's colour array when it is a 3-component unsigned-char array with one tuple per point.
    vtkUnsignedCharArray* writableColours() const;
    bool savedColoursMatch() const;
    void reinstateReplacedScalars();
    template <class E> void publish(E event) const;

    const FingerRotationToolContext* context_ = nullptr;
    bool active_ = false;
    bool lassoDrawing_ = false;
    bool lassoEditMode_ = false;
    int jointRegionId_ = -1;
    int selectedRegionId_ = -1;
    std::unique_ptr<IFingerRotationSegmentStrategy> strategy_;
    std::unordered_set<int> baseRegionIds_;
    int chainRootId_ = -1;
    std::vector<int> chainOrder_;
    int grabbedHandle_ = -1;
    int nextRegionId_ = 1;
    int nextColourIndex_ = 1;
    int nextChildNumber_ = 1;
    int nextCustomNumber_ = 1;
    std::vector<SegmentRegion> regions_;
    std::vector<std::array<double, 3>> jointPoints_;
    splint::LassoOverlay lassoOverlay_;
    splint::LassoEditOverlay lassoEditOverlay_;
    std::vector<vtkSmartPointer<vtkActor>> jointMarkers_;
    vtkSmartPointer<vtkUnsignedCharArray> savedColours_;
    /// Scan scalars of another type that "Colors" replaced, and the "Colors"
    /// array itself: the scan's own scalars are the active ones again while
    /// the step is inactive, and the region colours come back at the next entry.
    vtkSmartPointer<vtkDataArray> replacedScalars_;
    vtkSmartPointer<vtkUnsignedCharArray> regionColours_;
};

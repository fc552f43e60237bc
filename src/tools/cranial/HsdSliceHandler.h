#pragma once

#include "core/ITool.h"
#include "tools/common/ToolJob.h"
#include "tools/cranial/CranialEvents.h"
#include "tools/cranial/HsdSectionContours.h"
#include "tools/headanalysis/CranialIndices.h"

#include <vtkSmartPointer.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class EventBus;
class IMainThreadDispatcher;
class IMeshModule;
class VtkWidget;
class vtkActor;
class vtkPlane;
class vtkPlaneSource;
class vtkPolyData;
class vtkPolyDataMapper;
class vtkRenderer;

/// Services of the helmet design slice tool; kept by pointer, not owned.
struct HsdSliceContext {
    EventBus* bus = nullptr;
    IMeshModule* meshModule = nullptr;
    VtkWidget* viewport = nullptr;                  ///< may be null (no outlines, quads or renders)
    IMainThreadDispatcher* dispatcher = nullptr;    ///< where the preparation's results return
};

/// The cranial analysis step of the helmet design workspace (tool 49).
///
/// While the step is active (HsdCranialStepActiveChangedEvent) it slices the
/// head scan (scene mesh "default") with an axial plane at height Z, X and Y
/// planes, and any number of tilted cutting planes; shows the axial outline
/// on an overlay renderer (layer 1) and the cutting planes' outlines; and
/// publishes every scene layer's outline on each plane as
/// HsdSectionContourReadyEvent for the cross-section panel. Activation
/// prepares the analysis on Qt's global thread pool (a private copy, the
/// axial section, CVAI and CI once per mesh modification time) with
/// progress keys "hel_slice_*"; results come back through the dispatcher and
/// are dropped when stale (process-wide prep token).
///
/// Slice values are clamped to their ranges; out-of-range plane indices are
/// ignored. Interactive slice moves publish head and target outlines only and
/// present through the fast path; the full layer set follows with a 75 ms
/// refresh. The subscriptions are released in the destructor.
/// Main thread, except the preparation task.
class HsdSliceHandler : public ITool {
public:
    /// A tilted cutting plane with its outline in the scene.
    struct CuttingPlane {
        vtkSmartPointer<vtkPlane> plane;
        vtkSmartPointer<vtkActor> actor;
        vtkSmartPointer<vtkPolyDataMapper> mapper;
        double tiltDeg = 0.0;
        double azimuthDeg = 0.0;
    };

    explicit HsdSliceHandler(HsdSliceContext* context);
    ~HsdSliceHandler() override;
    HsdSliceHandler(const HsdSliceHandler&) = delete;
    HsdSliceHandler& operator=(const HsdSliceHandler&) = delete;

    void activate() override;
    void deactivate() override;
    void refresh() override { }
    bool isActive() const override { return active_; }

    /// Subscribes the fourteen events once (a second call does nothing).
    void subscribeToEvents();

    void setSliceZ(double z);
    /// Axis 0 moves the X plane, 1 the Y plane, 2 the axial plane; others are ignored.
    void moveSlicePlane(int axis, double value);
    void addCuttingPlane();
    void removeCuttingPlane(int index);
    void setCuttingAngle(int index, double tiltDeg, double azimuthDeg);
    void dragCuttingPlane(int index, double dx, double dy, double dz);
    void publishCuttingStates();
    /// Publishes the axial section with every layer and every cutting plane's
    /// section, or restarts the preparation when the head changed since.
    void refreshSections();
    void startAsyncPrep();
    /// A copy of the head a confirmed target was made from; null while no
    /// target is confirmed (the default mesh is then the head itself).
    static vtkSmartPointer<vtkPolyData> confirmedTargetsHead();

    /// Outlines on the plane where axis k has `coordinate`, in axes (a, b).
    std::vector<SectionContour> buildSectionContours(int k, int a, int b, bool headAndTargetOnly, double coordinate);
    std::vector<SectionContour> buildCuttingPlaneContours(vtkPlane* plane);
    void publishAxialSection(bool headAndTargetOnly);

    // State, for the panels' binders and tests.
    bool isPrepDone() const { return prepDone_; }
    double sliceZ() const { return z_; }
    double zLowerLimit() const { return zLower_; }
    double zUpperLimit() const { return zUpper_; }
    double sliceX() const { return x_; }
    double sliceY() const { return y_; }
    const std::vector<CuttingPlane>& cuttingPlanes() const { return cuttingPlanes_; }
    const CranialIndices& cachedIndices() const { return cachedIndices_; }
    vtkPolyData* workingCopy() const;
    vtkPolyData* symmetrySnapshot() const;
    vtkRenderer* overlayRenderer() const;
    vtkActor* outlineActor() const;
    vtkActor* planeQuadActor(int axis) const;
    bool symmetryOverlay() const { return symmetryOverlay_; }

    /// Colour of the n-th cutting plane's outline (n mod 6 of a fixed table).
    static std::array<double, 3> cuttingPlaneColour(int n);
    /// Unit normal of a cutting plane from tilt and azimuth (degrees).
    static std::array<double, 3> cuttingPlaneNormal(double tiltDeg, double azimuthDeg);

private:
    struct PlaneQuad {
        vtkSmartPointer<vtkPlaneSource> source;
        vtkSmartPointer<vtkPolyDataMapper> mapper;
        vtkSmartPointer<vtkActor> actor;
    };
    struct SavedBackground {
        std::array<double, 3> colour{0.0, 0.0, 0.0};
        std::array<double, 3> colour2{0.0, 0.0, 0.0};
        bool gradient = false;
        bool saved = false;
    };
    struct PrepResult;

    vtkRenderer* mainRenderer() const;
    void render();
    void presentFast();
    void publishPrepProgress(int percent, const std::string& key, bool finished, bool succeeded);
    void publishSliceState();
    void publishSection(int sectionId, std::vector<SectionContour> contours);
    void scheduleSectionRefresh();
    void invalidateTargetCaches();
    void onSurfaceReplaced();
    void applyPrep(const PrepResult& result);
    void failPrep(const char* key);
    void readBoundsAndLimits();
    std::vector<std::pair<int, vtkPolyData*>> sectionCandidates(bool restricted, int highestLayer) const;
    void updateCuttingPlane(int index);

    // Viewport state.
    void applyWorkspaceBackground();
    void restoreWorkspaceBackground();
    void ensureOverlayRenderer();
    void ensureSectionOutlineActor();
    void removeSectionOutline();
    void updateSectionOutline(vtkPlane* plane, vtkPolyDataMapper* mapper);
    void showPlaneQuads();
    void updatePlaneQuads();
    void removePlaneQuads();
    void removeCuttingPlaneActors();

    HsdSliceContext* context_ = nullptr;
    bool subscribed_ = false;
    bool active_ = false;
    bool symmetryOverlay_ = false;
    bool prepDone_ = false;
    vtkSmartPointer<vtkPolyData> sourceMesh_;
    unsigned long long indicesMeshTime_ = 0;
    CranialIndices cachedIndices_;
    vtkSmartPointer<vtkPolyData> symmetrySnapshot_;
    vtkSmartPointer<vtkPolyData> workingCopy_;
    vtkSmartPointer<vtkPlane> axialPlane_;
    int refreshGeneration_ = 0;
    std::array<hsdsections::TargetSectionCache, 3> targetCaches_;
    double z_ = 0.0;
    double zLower_ = 0.0;
    double zUpper_ = 0.0;
    double x_ = 0.0;
    double y_ = 0.0;
    double centreX_ = 0.0;
    double centreY_ = 0.0;
    double middleZ_ = 0.0;
    vtkSmartPointer<vtkActor> outlineActor_;
    vtkSmartPointer<vtkPolyDataMapper> outlineMapper_;
    vtkSmartPointer<vtkRenderer> overlayRenderer_;
    std::array<PlaneQuad, 3> planeQuads_;
    std::array<double, 6> bounds_{0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    std::vector<CuttingPlane> cuttingPlanes_;
    SavedBackground savedBackground_;
    std::vector<std::uint64_t> subscriptions_;
    /// Cleared in the destructor; every timer and posted call checks it first.
    std::shared_ptr<std::atomic<bool>> alive_;
    /// Moves on with every preparation start and deactivation: a deferred
    /// start made before is stale.
    std::uint64_t prepToken_ = 0;
    /// The cranial preparation (section and indices) off the main thread; a
    /// newer start or a deactivation cancels the running one.
    ToolJobRunner prepRunner_;
};

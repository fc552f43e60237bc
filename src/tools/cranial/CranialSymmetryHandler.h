#pragma once

#include "tools/cranial/SymmetricHeadShape.h"
#include "tools/cranial/SymmetryDistanceField.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <cstdint>
#include <vector>

class CommandManager;
class EventBus;
class IMeshModule;
class VtkWidget;
class vtkPolyData;
class vtkStaticPointLocator;

/// Services of the cranial symmetry tool; not owned, any may be null (the
/// tool then skips what needs it).
struct CranialSymmetryContext {
    EventBus* bus = nullptr;
    IMeshModule* meshModule = nullptr;
    VtkWidget* viewport = nullptr;
    CommandManager* commandManager = nullptr;
};

/// The symmetry mode of the helmet design workspace's cranial step.
///
/// Compares the head scan (scene mesh "default", looked up on every use) with
/// its mirror image across the mid-sagittal plane, and with an optional
/// synthesised symmetric target, as the per-vertex "cranialSymmetry" array
/// (negative where the head is flatter than its symmetric shape). The
/// clinician builds the flat side up with a mirrored sand brush (interaction
/// mode 50) or one automatic fill; the moves stay uncommitted against a
/// baseline until a commit records them as one CranialSandStrokeCommand, or a
/// reset, leaving the step or switching the mode off puts the baseline back.
///
/// Driven by bus events (subscribeToEvents); the subscriptions are released in
/// the destructor. The mesh's mapper colouring is left alone. Main thread only.
class CranialSymmetryHandler {
public:
    /// The symmetry plane; `referenceX` is the plane's position when it is an X plane.
    struct Plane {
        std::array<double, 3> origin{0.0, 0.0, 0.0};
        std::array<double, 3> normal{1.0, 0.0, 0.0};
        double referenceX = 0.0;
        bool computed = false;
    };

    explicit CranialSymmetryHandler(const CranialSymmetryContext& context);
    ~CranialSymmetryHandler();
    CranialSymmetryHandler(const CranialSymmetryHandler&) = delete;
    CranialSymmetryHandler& operator=(const CranialSymmetryHandler&) = delete;

    /// Subscribes the thirteen requests once (a second call does nothing).
    void subscribeToEvents();

    void setSymmetryEnabled(bool on);
    void setStepActive(bool active);
    /// Sets the plane from the ear and orbitale markers or by detection.
    void computeSymmetryPlane(vtkPolyData* mesh);
    /// Recomputes the display array and the push field for `mesh`.
    void updateSymmetryFields(vtkPolyData* mesh);
    void refreshSymmetryOverlay();
    void captureBaseline();
    void resetToBaseline();
    void commitSymmetry();
    /// The symmetric target for `poly` across the handler's plane, or null.
    vtkSmartPointer<vtkPolyData> buildSymmetricTarget(vtkPolyData* poly, const cranial::SymmetricShapeParams& params);

    // Sand brush and fill.
    void rebuildBrushLocator();
    void beginSandStroke();
    /// Picks the head under display position (x, y) and paints there.
    void paintSand(double x, double y);
    /// One brush sample at an already picked world point (mm).
    void paintSandAt(const std::array<double, 3>& hit);
    void endSandStroke();
    void autoFill();

    bool isEnabled() const { return enabled_; }
    bool isModified() const { return modified_; }
    bool isStepActive() const { return stepActive_; }
    bool isOverlayShown() const { return overlayShown_; }
    const Plane& plane() const { return plane_; }
    vtkPolyData* cachedTarget() const { return cachedTarget_; }
    const cranial::SymmetryDistanceField& pushField() const { return pushField_; }
    double predictedCephalicIndex() const { return predictedCephalicIndex_; }
    /// The shape parameters the target is built with (the predicted cephalic
    /// index clamped into 75..90 when positive; cut below the slice height).
    cranial::SymmetricShapeParams targetParams(vtkPolyData* reference) const;

private:
    vtkPolyData* defaultPolyData() const;
    /// The "default" mesh with the push field built, while the mode is on and
    /// the step active; else null.
    vtkPolyData* meshToPaint();
    void render();
    void setInteractionMode(int mode);
    void onShapeParams(double sym, double ratio, double local);
    void onLayersChanged();
    std::array<double, 3> strokeCentre(vtkPolyData* mesh) const;

    CranialSymmetryContext context_;
    cranial::SymmetryDistanceField displayField_;
    cranial::SymmetryDistanceField pushField_;
    vtkSmartPointer<vtkStaticPointLocator> brushLocator_;
    bool subscribed_ = false;
    bool enabled_ = false;
    bool stepActive_ = false;
    bool overlayShown_ = false;
    Plane plane_;
    vtkSmartPointer<vtkPolyData> referenceMesh_;
    double sym_ = 1.0;
    double ratio_ = 0.0;
    double local_ = 0.0;
    double predictedCephalicIndex_ = 0.0;
    vtkSmartPointer<vtkPolyData> cachedTarget_;
    int paintSampleCounter_ = 0;
    bool painting_ = false;
    vtkMTimeType locatorTime_ = 0;
    std::array<double, 3> strokeCentre_{0.0, 0.0, 0.0};
    double sliceHeight_ = 0.0;
    bool sliceHeightKnown_ = false;
    std::vector<std::array<double, 3>> baseline_;
    bool modified_ = false;
    std::vector<std::array<double, 3>> strokeStart_;
    std::vector<std::array<double, 3>> brushNormals_;
    std::vector<std::uint64_t> subscriptions_;
    /// What the push field was built from; it is rebuilt only when this changes.
    struct PushFieldKey {
        const vtkPolyData* reference = nullptr;
        vtkMTimeType referenceTime = 0;
        const vtkPolyData* target = nullptr;
        vtkMTimeType targetTime = 0; ///< with the times, a reused address is still a new surface
        std::array<double, 3> origin{0.0, 0.0, 0.0};
        std::array<double, 3> normal{0.0, 0.0, 0.0};
        bool operator==(const PushFieldKey&) const = default;
    };
    PushFieldKey pushFieldKey_;
};

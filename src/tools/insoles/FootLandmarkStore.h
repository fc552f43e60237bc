#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <vtkType.h>

#include "tools/insoles/FootFrameSource.h"
#include "tools/insoles/FootLandmarks.h"

class EventBus;
class IMeshModule;
class vtkPolyData;

namespace insoles {

/// One landmark anchored to the scan surface: the cell that carries it and
/// its parametric coordinates in that cell, plus the last evaluated world
/// position (mm) that answers when the cell can no longer be evaluated.
struct LandmarkSlot {
    bool set = false;
    vtkIdType cellId = -1;
    int subId = 0;
    std::array<double, 3> pcoords {0, 0, 0};
    FootPoint position {0, 0, 0};
};

/// The nine foot landmarks of a workspace and the pose of the foot (side,
/// aligned, applied rearfoot angle), shared by the insole, AFO and trim-line
/// tools (the tool container owns it).
///
/// A landmark lives on the surface of the mesh "default": while the mesh keeps
/// its cell and point counts (a rigid transform, a flip, their undo), every
/// landmark moves with its cell; when the topology changes (crop, remesh) each
/// one is projected onto the nearest point of the new surface, and one that
/// cannot be projected is removed. The store re-anchors on
/// DefaultMeshSurfaceReplacedEvent and forgets everything when a new scan is
/// loaded (DefaultMeshLoadedEvent); its subscriptions live as long as it does
/// (`bus` must outlive it). Without a bus it subscribes nothing and publishes
/// nothing. Every possible change publishes InsolesLandmarksChangedEvent.
///
/// Main thread only.
class FootLandmarkStore : public IFootFrameSource {
public:
    FootLandmarkStore(IMeshModule* meshModule, EventBus* bus);
    ~FootLandmarkStore() override;

    FootLandmarkStore(const FootLandmarkStore&) = delete;
    FootLandmarkStore& operator=(const FootLandmarkStore&) = delete;

    /// Places or moves landmark `index` at the surface point nearest `point`
    /// (mm); `cellHint` is the picked cell or -1. Returns true when the
    /// landmark was stored; false (nothing changed, nothing published) for an
    /// index outside 0..8, a point that is not usable (usableFootPoint),
    /// without a surface, or when the point cannot be projected. A topology change since the last call
    /// re-anchors first.
    bool setLandmark(int index, const FootPoint& point, vtkIdType cellHint = -1);
    /// Re-anchors the placed landmarks on the current surface (see above).
    void rebindToSurface();
    /// Removes all landmarks and resets the alignment and rearfoot angle; the
    /// foot side stays.
    void clear();

    bool isSet(int index) const;
    /// Current world position (mm) of a placed landmark; empty for an index
    /// outside 0..8 or a landmark not placed.
    std::optional<FootPoint> position(int index) const override;
    int requiredCount() const; ///< how many of landmarks 0..2 are placed
    std::optional<FootFrame> footFrame() const override;
    FootLandmarkSnapshot snapshot() const;
    const LandmarkSlot& slot(int index) const { return slots_[static_cast<std::size_t>(index)]; }

    void setFootSide(int side); ///< 0 right, 1 left; publishes only on a change
    int footSide() const { return footSide_; }
    void setPoseState(bool aligned, double rearfootAngleDeg); ///< always publishes
    bool isAligned() const { return aligned_; }
    double rearfootAngle() const { return rearfootAngle_; }

private:
    vtkPolyData* surface() const;
    std::optional<FootPoint> evaluate(const LandmarkSlot& slot, vtkPolyData* surface) const;
    bool project(vtkPolyData* surface, const FootPoint& point, vtkIdType cellHint, LandmarkSlot& out) const;
    bool topologyMatches(vtkPolyData* surface) const;
    void publishChanged();

    IMeshModule* meshModule_ = nullptr;
    EventBus* bus_ = nullptr;
    std::array<LandmarkSlot, kFootLandmarkCount> slots_ {};
    vtkIdType signatureCells_ = -1;
    vtkIdType signaturePoints_ = -1;
    int footSide_ = 0;
    bool aligned_ = false;
    double rearfootAngle_ = 0.0;
    std::uint64_t replacedSubscription_ = 0;
    std::uint64_t loadedSubscription_ = 0;
};

} // namespace insoles

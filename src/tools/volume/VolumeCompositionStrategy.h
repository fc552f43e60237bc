#pragma once

#include "tools/hsd/HsdLidEvents.h"
#include "tools/hsd/LidLockPlacement.h"

#include <vtkSmartPointer.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class vtkPolyData;

/// Point position (three doubles) → true when the point is to be left out of
/// the thickness gradient's open-edge set.
using VolumeEdgeExclusion = std::function<bool(const double*)>;
/// (shell, extra part, the job's cancel flag or null) → the composed surface;
/// runs on the volume worker. Once the flag is set its result is dropped, so
/// a long composition may stop early and return null.
using VolumeWorkerComposer = std::function<vtkSmartPointer<vtkPolyData>(
    vtkSmartPointer<vtkPolyData>, vtkSmartPointer<vtkPolyData>, const std::atomic<bool>*)>;

/// What a workspace adds around the volume tool's thickening: what is
/// thickened, which open edges keep their full wall, and what is joined to
/// the shell afterwards. One strategy per workspace, owned by the volume tool.
///
/// Threading: every member runs on the main thread. The predicate and the
/// composer handed out own copies of what they need and may run on the
/// worker (the predicate from several threads at once).
class IVolumeCompositionStrategy {
public:
    virtual ~IVolumeCompositionStrategy() = default;
    /// {base, extra}: the base is thickened, the extra part (null when none)
    /// is set aside and handed back to compose.
    virtual std::pair<vtkSmartPointer<vtkPolyData>, vtkSmartPointer<vtkPolyData>> splitInput(
        vtkPolyData* surface)
        = 0;
    /// The final surface from the closed shell and the extra part.
    virtual vtkSmartPointer<vtkPolyData> compose(
        vtkSmartPointer<vtkPolyData> shell, vtkSmartPointer<vtkPolyData> extra)
        = 0;
    /// May be empty: no boundary point is excluded.
    virtual VolumeEdgeExclusion gradientBoundaryExclusion() = 0;
    /// May be empty: the tool composes on the main thread with compose.
    virtual VolumeWorkerComposer workerComposer() = 0;
    /// The lid locks made by the last composition (compose, or the composer
    /// last handed out once it has run), taken out: the tool publishes them
    /// with the shell when its apply is accepted. Nothing when the strategy
    /// makes no locks (the stored ones are then left alone); an empty pair
    /// when the shell has none.
    virtual std::optional<LidLockPair> takeComposedLocks() { return std::nullopt; }
    /// The translation key (taking the tool's name as %1) of why the last
    /// composition gave no surface, taken out; empty when there is no reason
    /// of the strategy's own (the tool then reports a plain failure).
    virtual std::string takeCompositionFailureKey() { return {}; }
    virtual const char* name() const = 0;
};

/// Every workspace without needs of its own: the shell is the result.
class StandardVolumeCompositionStrategy : public IVolumeCompositionStrategy {
public:
    std::pair<vtkSmartPointer<vtkPolyData>, vtkSmartPointer<vtkPolyData>> splitInput(
        vtkPolyData* surface) override;
    vtkSmartPointer<vtkPolyData> compose(
        vtkSmartPointer<vtkPolyData> shell, vtkSmartPointer<vtkPolyData> extra) override;
    VolumeEdgeExclusion gradientBoundaryExclusion() override { return {}; }
    VolumeWorkerComposer workerComposer() override { return {}; }
    const char* name() const override { return "Standard"; }
};

/// Lower-extremity sockets: cells tagged 1 in the "AnchorExtensionPart" cell
/// array (an applied anchor block or connection shell) are set aside, only the
/// limb surface (tag 0) is thickened, and the extension is fused with the wall
/// into one closed solid afterwards (volume::fuseAnchorExtension, on the
/// worker): a printed socket whose block hangs beside it, or whose connection
/// shell is an open sheet, is no socket. When the fusion cannot be built the
/// composition gives nothing and the apply fails with
/// "volume_status_anchor_not_joined_fmt". A missing, mistyped or mis-sized
/// array, or an empty part, thickens the whole surface.
class LEVolumeCompositionStrategy : public IVolumeCompositionStrategy {
public:
    /// Keeps the limb part of the split for the fusion of the next composition.
    std::pair<vtkSmartPointer<vtkPolyData>, vtkSmartPointer<vtkPolyData>> splitInput(
        vtkPolyData* surface) override;
    /// The fusion on the main thread (the tool runs workerComposer instead);
    /// the shell itself without an extra part.
    vtkSmartPointer<vtkPolyData> compose(
        vtkSmartPointer<vtkPolyData> shell, vtkSmartPointer<vtkPolyData> extra) override;
    VolumeEdgeExclusion gradientBoundaryExclusion() override { return {}; }
    /// The fusion with the limb of the last split; empty when that split set
    /// nothing aside.
    VolumeWorkerComposer workerComposer() override;
    std::string takeCompositionFailureKey() override;
    const char* name() const override { return "LowerExtremityAnchorAware"; }

private:
    /// Why the last composition gave nothing; the worker writes, the main thread takes.
    struct Failure {
        std::mutex mutex;
        std::string key;
    };
    vtkSmartPointer<vtkPolyData> limb_; ///< the base of the last split that set a part aside
    std::shared_ptr<Failure> lastFailure_ = std::make_shared<Failure>();
};

/// Helmet design: keeps the last lid seats announced (HsdLidSeatDefinedEvent
/// on the process-wide bus, from its construction on). With seats, open edges
/// near a seat plane keep the full wall, and the locks and seam pins are fused
/// into the shell on the worker (composeWithLidSeats).
class HSDVolumeCompositionStrategy : public IVolumeCompositionStrategy {
public:
    HSDVolumeCompositionStrategy();
    ~HSDVolumeCompositionStrategy() override;
    HSDVolumeCompositionStrategy(const HSDVolumeCompositionStrategy&) = delete;
    HSDVolumeCompositionStrategy& operator=(const HSDVolumeCompositionStrategy&) = delete;

    std::pair<vtkSmartPointer<vtkPolyData>, vtkSmartPointer<vtkPolyData>> splitInput(
        vtkPolyData* surface) override;
    /// With seats composeWithLidSeats; otherwise the shell, without locks.
    vtkSmartPointer<vtkPolyData> compose(
        vtkSmartPointer<vtkPolyData> shell, vtkSmartPointer<vtkPolyData> extra) override;
    /// True within |(P − anchor) · seamNormal| < cutWidth/2 + 1.5 mm of a seat.
    VolumeEdgeExclusion gradientBoundaryExclusion() override;
    /// composeWithLidSeats over copies of the seats (without their preview
    /// meshes) and seam taken now.
    VolumeWorkerComposer workerComposer() override;
    /// The locks of the last compose or handed-out composer; always a pair
    /// (empty before any composition and after a failed one).
    std::optional<LidLockPair> takeComposedLocks() override;
    const char* name() const override { return "HSD"; }

    /// The seats as last announced (for tests and the tool).
    const HsdLidSeatDefinedEvent& seatState() const { return *seats_; }

private:
    /// Locks of one composition; the worker fills it, the main thread takes it.
    struct ComposedLocks {
        std::mutex mutex;
        LidLockPair locks;
    };
    bool hasSeats() const { return seats_->defined && !seats_->seats.empty(); }

    std::shared_ptr<HsdLidSeatDefinedEvent> seats_;
    std::shared_ptr<ComposedLocks> lastComposition_;
    std::uint64_t subscription_ = 0;
};

/// By workspace display name, compared whole after lower-casing byte by byte:
/// "lower extremity" → lower extremity, "head socket design" → HSD, anything
/// else (the empty name too) → standard.
std::unique_ptr<IVolumeCompositionStrategy> createVolumeCompositionStrategy(const std::string& workspaceName);

/// A vtkAppendPolyData over the non-null inputs with cells, in order, copied
/// into a new polydata; null when no input qualifies.
vtkSmartPointer<vtkPolyData> appendPolyDataList(const std::vector<vtkPolyData*>& parts);

/// Fits every seat's lock onto `shell` and unites the frames, pads, keepers
/// and the seam pin blocks with it by an exact union (volume::composeSolids):
/// the result is the shell's pieces as clean closed solids with the locks
/// grown out of them; the keys are left out (the lock export writes them).
/// The merged lock of each seat goes to `locks` (when given) under its side,
/// a later seat of a side replacing an earlier one; `locks` is emptied first
/// and stays empty on failure. The lock store is not touched. Null for a null
/// shell, when a lock cannot be placed, when the seam pins refuse their input
/// (buildLidLockCompositionSolids), when the shell cannot be made closed, when
/// the union fails (parts laid unfused over the wall would be no solid) and
/// when memory runs out; the shell itself without seats. Never throws. Reads
/// the inputs only; may run on a worker.
vtkSmartPointer<vtkPolyData> composeWithLidSeats(const std::vector<LidSeatEntry>& seats,
    const std::vector<std::vector<std::array<double, 3>>>& seam, vtkSmartPointer<vtkPolyData> shell,
    LidLockPair* locks = nullptr);

#pragma once

#include <QObject>

#include <memory>
#include <string>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "app/ControllerDeps.h"
#include "core/CommandManager.h"
#include "core/QtMainThreadDispatcher.h"
#include "tools/common/ToolJob.h"
#include "tools/sculpt/Brush.h"
#include "tools/sculpt/SculptReapplyState.h"

class AlignmentHandler;
class SculptHandler;
class SculptTool;

namespace application {

/// Application controller behind the align, ring and sculpt tools.
///
/// The panel binders connect the align, ring and sculpt panels' signals to its
/// slots. It switches the active tool, shows and hides the rotation gizmo of
/// the alignment tool, manages the sculpt brushes, and owns the sculpt apply
/// pipeline: the strokes painted with the active brush are baked into a copy
/// of the mesh on a worker while a history lease keeps the history locked,
/// and the result is applied as one undoable ApplySculptedPolyDataCommand.
/// A later strength or falloff change on the brush of the last apply replaces
/// that sculpt (undone silently, `undoingForReapply` set around the undo, then
/// applied again) while it is still on top of the undo stack. Requests made
/// while the history is locked are retried every 50 ms; one made while an
/// apply runs is run once more when it ends.
///
/// A worker that fails, or a job cancelled by cancelPendingSculpt, counts as
/// an empty result: nothing is applied, and the busy state, the suspension of
/// the sculpt handler and the lease always end. A kernel that throws is
/// caught on the worker and reported as the overlay hint "sculpt_apply_failed".
///
/// Threading: main thread (slots and result handling); the worker runs on
/// Qt's global pool on deep copies of the mesh and the brush.
/// Lifetime: outlives every command that points to it; destroying it releases
/// a held lease and drops a running worker's late result without waiting.
class MeshEditingController : public QObject, public SculptReapplyState {
    Q_OBJECT
public:
    explicit MeshEditingController(QObject* parent = nullptr);
    ~MeshEditingController() override;

    MeshEditingController(const MeshEditingController&) = delete;
    MeshEditingController& operator=(const MeshEditingController&) = delete;

    /// Takes the services of the open workspace (an empty record unbinds);
    /// a running sculpt apply is cancelled first.
    void bind(const ControllerDeps& newDeps);

    /// Ends a running sculpt apply at once: not busy, no re-apply pending, the
    /// sculpt handler resumed, the lease given back; the worker is told to
    /// stop and its late result is dropped (nothing waits for it).
    void cancelPendingSculpt();
    /// Forgets the last apply: no replaceable entry, brush -1, undo flags
    /// cleared, busy state cleared, history lease released.
    void resetApplyState();
    /// Re-applies after a change to brush `brushIndex` (-1: a plain apply),
    /// replacing the last sculpt when it was made with that brush.
    void reapplySculptForBrush(int brushIndex);

    /// A copy of `brush` with non-finite values replaced (strength 0, x1 0,
    /// x2 and k 1) and x1, x2, k clamped into their ranges.
    static Brush sanitisedBrush(const Brush& brush);

    ControllerDeps deps; ///< services of the open workspace
    bool sculptBusy = false; ///< a sculpt apply runs (worker or result handling)
    bool reapplyPending = false; ///< an apply was asked for while busy
    /// What a sculpt worker hands back: the sculpted copy (null when nothing
    /// came out) or, when the kernel threw, the reason for the log.
    struct SculptJobResult {
        vtkSmartPointer<vtkPolyData> mesh;
        bool failed = false;
        std::string detail;
    };
    /// Held while a sculpt result waits for the index build (the worker's
    /// lease is the runner's).
    CommandManager::HistoryLease historyLease;
    bool retryScheduled = false; ///< a retry timer is pending
    int pendingBrushIndex = -1; ///< brush to re-apply when the retry fires (-1: plain apply)
    int retryIntervalMs = 50; ///< delay of the retries while the history is locked

public slots:
    void onRingToolActivateRequested();
    void onRingToolDeactivateRequested();
    /// No effect.
    void onDrawingPlaneActivateRequested();
    void onAlignToolActivateRequested();
    void onAlignFlipRequested();
    void onApplyAlignRequested();
    void onSculptToolActivateRequested();
    void onApplySculptRequested();
    void onSculptSizeChanged(int brushIndex, int newSize);
    void onSculptStrengthChanged(int brushIndex, double newStrength);
    void onSculptTypeChanged(int brushIndex, int type);
    void onBrushColorChanged(int brushIndex, int r, int g, int b);
    void onTransitionMultiplierChanged(int brushIndex, double multiplier);
    void onSmoothingPassesChanged(int brushIndex, int passes);
    void onParametricFalloffChanged(int brushIndex, double x1, double x2, double k);
    void onAddBrushRequested();
    void onRemoveBrushRequested(int brushIndex);
    void onActiveBrushChanged(int brushIndex);
    void onRequestBrushSettings(int brushIndex);

private:
    SculptHandler* sculptHandler() const;
    AlignmentHandler* alignmentHandler() const;
    SculptTool* sculptPanel() const;
    void render() const;
    void activateTool(int toolId);
    /// Runs `change` on brush `index`; false (nothing done) for an index
    /// outside the list or without a sculpt handler.
    template <typename F> bool changeBrush(int index, F&& change);
    void setCursorRadius(double radius);
    void scheduleRetry(int brushIndex);
    void handleSculptResult(SculptJobResult result, bool reapply);

    // Last: the runner goes first, before what its callbacks use.
    QtMainThreadDispatcher dispatcher_; ///< brings the sculpt worker's result back
    std::unique_ptr<ToolJobRunner> sculptRunner_; ///< the sculpt apply, over the bound history
};

} // namespace application

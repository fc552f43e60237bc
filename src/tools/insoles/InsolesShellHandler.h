#pragma once

#include "core/ITool.h"
#include "tools/insoles/InsolesShellCreatorService.h"

#include <cstdint>
#include <vector>

class CommandManager;
class EventBus;
class IMeshModule;
namespace ortivex {
class ISceneView;
}

/// What the insole shell handler works with; pointers not owned, any may be
/// null (the handler then reports or does nothing).
struct InsolesShellContext {
    IMeshModule* meshModule = nullptr;
    ortivex::ISceneView* sceneView = nullptr;
    CommandManager* commands = nullptr;
    EventBus* bus = nullptr;
};

/// The insole shell step: on ApplyInsolesShellRequestedEvent (or `refresh`)
/// builds the walls and flat base under the cropped sole ("default") as the
/// mesh "insoles_shell" in one undo step, and reports InsolesShellAppliedEvent
/// with "Shell created.", the failure text (no open edge: the sole was not
/// cropped), the no-mesh text or, while another operation holds the history,
/// the busy text. On InsolesShellRefreshRequestedEvent (a sculpt of the sole,
/// its undo or redo) it rebuilds a shown shell in place, without a history
/// entry or event; a failed rebuild keeps the shell shown.
///
/// Subscriptions (subscribeToEvents) end with the handler. Main thread only;
/// the shell is built synchronously.
class InsolesShellHandler : public ITool {
public:
    explicit InsolesShellHandler(InsolesShellContext context);
    ~InsolesShellHandler() override;

    InsolesShellHandler(const InsolesShellHandler&) = delete;
    InsolesShellHandler& operator=(const InsolesShellHandler&) = delete;

    void subscribeToEvents();

    void activate() override { active_ = true; }
    void deactivate() override { active_ = false; }
    /// Builds and applies the shell (the "Apply Shell" action).
    void refresh() override;
    bool isActive() const override { return active_; }

private:
    void publishApplied(bool success, const char* messageKey);
    void rebuildShownShell();

    InsolesShellContext context_;
    InsolesShellCreatorService service_;
    std::vector<std::uint64_t> subscriptions_;
    bool active_ = false;
};

#pragma once

/// The rule units that fill every StepCompletionWatcher; each registers its
/// rules in a fixed order (a name registers once, so the order decides which
/// of two registrations of one name counts). Called only while a watcher is
/// constructed.

#include <string>

namespace ortivex::tutorial {

class StepCompletionWatcher;

/// Design tools, helmet design, upper extremity, lower extremity, scoliosis,
/// then insoles.
void registerWorkspaceEvents(StepCompletionWatcher& watcher);

void registerDesignToolEvents(StepCompletionWatcher& watcher);
void registerHsdEvents(StepCompletionWatcher& watcher);
void registerUpperExtremityEvents(StepCompletionWatcher& watcher);
void registerLowerExtremityEvents(StepCompletionWatcher& watcher);
void registerScoliosisEvents(StepCompletionWatcher& watcher);
void registerInsolesEvents(StepCompletionWatcher& watcher);

namespace rules {

/// "on" / "off".
inline std::string onOff(bool on)
{
    return on ? "on" : "off";
}
/// "success" / "failed".
inline std::string result(bool ok)
{
    return ok ? "success" : "failed";
}
/// Signed decimal text.
inline std::string number(long long value)
{
    return std::to_string(value);
}

} // namespace rules

} // namespace ortivex::tutorial

#pragma once

#include "tools/helmet/HelmetSession.h"
#include "ui/components/tools/HelmetGateState.h"

/// What the manufacturing gate page shows of a session snapshot: the shell,
/// donning, fit, checklist, clinical and approval fields, the readiness of
/// either design path, and the blocking items. The blocker producer keeps its
/// own copy of `state` and translates anew on every call (current language
/// and unit). Pure apart from that copy; main thread for the blocker texts.
HelmetGateState helmetGateState(const HelmetSessionState& state);

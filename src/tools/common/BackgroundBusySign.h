#pragma once

class EventBus;

/// Shows the busy sign of a tool's background work (`on`, with the text of
/// translation key `labelKey`) or ends it, once: nothing when `shown` already
/// says so. `shown` is the tool's own record of its sign; `bus` may be null
/// (nothing is published, `shown` still follows). Main thread.
void setBackgroundBusySign(EventBus* bus, bool& shown, bool on, const char* labelKey);

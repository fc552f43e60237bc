/*
 * Turns a change of the caller's flag into one started or finished event.
 */
#include "tools/common/BackgroundBusySign.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/Lang.h"

void setBackgroundBusySign(EventBus* bus, bool& shown, bool on, const char* labelKey)
{
    if (on == shown)
        return;
    // Recorded before publishing, so a repeated call made from within publish returns early.
    shown = on;
    if (!bus)
        return;
    if (on)
        bus->publish(BackgroundTaskStartedEvent {Lang::tr(labelKey).toStdString()});
    else
        bus->publish(BackgroundTaskFinishedEvent {});
}

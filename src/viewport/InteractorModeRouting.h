#pragma once

// Internal to the interactor style: the per-mode routing of its input
// callbacks. Included only by the style's own source files.

#include <utility>

#include "core/EventBus.h"
#include "viewport/CustomInteractorStyle.h"

class vtkRenderWindowInteractor;

/// Press, move, release and key handling of every interaction mode once the
/// style's general steps (chrome guard, gizmo drags, rings, navigation cube,
/// throttling) have passed the event on. Every function answers whether it
/// took the event; false hands it to the trackball camera. Main thread only.
struct InteractorModeRouting {
    using Style = CustomInteractorStyle;

    // ---- shared helpers -------------------------------------------------------------
    /// The interactor's event position; false without an interactor.
    static bool eventPosition(Style& s, int& x, int& y);
    static bool altHeld(Style& s);
    static bool leftButtonDown();
    static bool anyButtonDown();
    /// Publishes on the style's bus; nothing without one.
    template <typename E>
    static void publish(Style& s, E event)
    {
        if (s.eventBus)
            s.eventBus->publish(std::move(event));
    }
    /// Arms a pending click that runs `action` with the press position, only
    /// while the bus is present.
    template <typename Action>
    static void armClick(Style& s, Action action)
    {
        Style* style = &s;
        s.armPendingClick([style, action]() {
            int x = 0;
            int y = 0;
            if (!style->eventBus || !eventPosition(*style, x, y))
                return;
            action(*style, x, y);
        });
    }

    // ---- entry points (CustomInteractorStyleToolClicks.cpp) ------------------------
    static bool press(Style& s);
    static bool move(Style& s);
    static bool release(Style& s);
    static bool rightPress(Style& s);
    static bool rightRelease(Style& s);
    static bool keyBeforePendingClick(Style& s);
    static void key(Style& s);
    static bool moveCropCircle(Style& s);

    // ---- tool families (CustomInteractorStyleToolClicks.cpp, ...ToolFamilies.cpp) ---
    static bool pressTool(Style& s, int mode, int x, int y);
    static bool moveTool(Style& s, int mode, int x, int y);
    static bool releaseTool(Style& s, int mode, int x, int y);
    static bool pressMarkerMode(Style& s, int x, int y);
    static bool pressCropCircle(Style& s, int x, int y);
    static bool pressMeasurement(Style& s, int mode, int x, int y);
    static bool pressSplintPattern(Style& s, int x, int y);
    static bool pressBridge(Style& s, int x, int y);
    static bool moveMarkerMode(Style& s, int x, int y);
    static void releaseMarkerMode(Style& s);
    static bool pressGrabMarkerMode(Style& s, int mode, int x, int y);
    static bool moveGrabMarkerMode(Style& s, int mode, int x, int y);
    static void releaseGrabMarkerMode(Style& s, int mode);
    static bool pressSurfaceTool(Style& s, int mode, int x, int y);
    static bool moveSurfaceTool(Style& s, int mode, int x, int y);
    static bool releaseSurfaceTool(Style& s, int mode);
    static bool pressFingerSelection(Style& s, int x, int y);
    static bool moveFingerSelection(Style& s, int x, int y);
    static bool releaseFingerSelection(Style& s);
    static bool pressPickClick(Style& s, int mode);
    static bool pressPalmarCut(Style& s, int x, int y);
    static bool movePalmarCut(Style& s, int x, int y);
    static bool releasePalmarCut(Style& s, int x, int y);

    // ---- mode switch and brushes (CustomInteractorStyleModes.cpp) --------------------
    static void applyModeCursors(Style& s);
    static bool isBrushMode(int mode);
    static bool brushPress(Style& s, int mode, int x, int y);
    static bool brushMove(Style& s, int mode, int x, int y);
    static bool brushRelease(Style& s, int mode, int x, int y);
    static bool cleanupPress(Style& s, bool rightButton, int x, int y);
    static bool cleanupMove(Style& s, int x, int y);
    static void cleanupRelease(Style& s, bool rightButton, int x, int y);
    /// Moves a visible cursor to (x, y), re-sizes it and, while `idle`,
    /// presents at most one frame per 16 ms.
    static void followPointer(Style& s, BrushCursor& cursor, int x, int y, bool idle);
};

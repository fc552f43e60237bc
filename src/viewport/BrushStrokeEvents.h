#pragma once

// Stroke events of the viewport's brush tools. Display positions are
// interactor pixels with the origin at the bottom left.

// ---- import cleanup brush (mode 2): left removes, right restores ------------------
struct ImportCleanupStartedEvent {
    double x = 0, y = 0;
    bool rightButton = false; ///< true: restore stroke
};
struct ImportCleanupUpdatedEvent {
    int x = 0, y = 0;
};
struct ImportCleanupFinishedEvent {
    int x = 0, y = 0;
};

// ---- lasso cleanup (mode 52) ----------------------------------------------------------
struct LassoCleanupStartedEvent {
    int x = 0, y = 0;
};
struct LassoCleanupUpdatedEvent {
    int x = 0, y = 0;
};
struct LassoCleanupFinishedEvent {
    int x = 0, y = 0;
};

// ---- sculpt brush (mode 15) ------------------------------------------------------------
struct SculptPaintStartEvent {
    bool alt = false; ///< the Alt key was held at the press
};
struct SculptMouseMoveEvent {
    int x = 0, y = 0;
};
struct SculptPaintEndEvent {};

// ---- local smooth (24), local remesh (25), local inflate (26), cranial sand (50) --------
struct LocalSmoothPaintStartEvent {};
struct LocalSmoothMouseMoveEvent {
    int x = 0, y = 0;
};
struct LocalSmoothPaintEndEvent {};

struct LocalRemeshPaintStartEvent {};
struct LocalRemeshMouseMoveEvent {
    int x = 0, y = 0;
};
struct LocalRemeshPaintEndEvent {};

struct LocalInflatePaintStartEvent {};
struct LocalInflateMouseMoveEvent {
    int x = 0, y = 0;
};
struct LocalInflatePaintEndEvent {};

struct CranialSandPaintStartEvent {};
struct CranialSandMouseMoveEvent {
    int x = 0, y = 0;
};
struct CranialSandPaintEndEvent {};

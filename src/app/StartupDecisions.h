#pragma once

#include <QFont>
#include <QString>
#include <QSurfaceFormat>
#include <QVariant>

/// The decisions start-up takes from the environment and the settings, as pure
/// functions so that each can be checked on its own. The application manager
/// reads the environment and settings and applies the results.
namespace application::startup {

/// Whether the session is a Wayland session. `qpaPlatform` (QT_QPA_PLATFORM)
/// decides whenever it is not empty after trimming: Wayland when it starts
/// with "wayland" (case-insensitive). Otherwise a non-empty `waylandDisplay`
/// (WAYLAND_DISPLAY) means Wayland, else `xdgSessionType` (XDG_SESSION_TYPE,
/// trimmed, lower-cased) must equal "wayland".
bool isWaylandSession(const QString& qpaPlatform, const QString& waylandDisplay, const QString& xdgSessionType);

/// The default surface format of the program's OpenGL surfaces: the VTK view's
/// format (OpenGL 3.2 core, RGBA 8 bits, no stereo, no multisampling) with
/// double buffering, depth 24, stencil 8 and swap interval 0 on Wayland, 1 otherwise.
QSurfaceFormat defaultSurfaceFormat(bool wayland);

/// True when `sceneGraphVariable` (ORTIVEX_SCENEGRAPH_BACKEND, trimmed,
/// case-insensitive) is "software" or the setting `ui/forceSoftwareSceneGraph` is true.
bool useSoftwareSceneGraph(const QString& sceneGraphVariable, bool forceSoftwareSetting);

/// The value to give QSG_RENDER_LOOP: "basic" when `current` is empty, else
/// empty (leave it unchanged).
QString renderLoopToSet(const QString& current);

/// The interface scale applied at start-up.
struct ScaleDecision {
    int appliedPercent = 100; ///< the scale start-up reports (100 when QT_SCALE_FACTOR was preset)
    QString scaleFactorToSet; ///< new QT_SCALE_FACTOR ("1.10" for 110); empty: leave it unchanged
};

/// With `presetScaleFactor` (QT_SCALE_FACTOR) empty, the stored `ui/scale`
/// (integer percent, default 100) is applied when it lies within 90..130;
/// other values are ignored. A scale other than 100 becomes QT_SCALE_FACTOR
/// with two decimals. A preset QT_SCALE_FACTOR is kept and the scale is 100.
ScaleDecision decideInterfaceScale(const QString& presetScaleFactor, const QVariant& storedScale);

/// `base` resized for a scale change from `startupPercent` to `newPercent`:
/// point size × factor when the base has a point size, else pixel size ×
/// factor rounded, at least 1. `startupPercent` must be positive.
QFont rescaledApplicationFont(const QFont& base, int startupPercent, int newPercent);

/// The running application bundle: two levels above `applicationDir` when it
/// ends with "/Contents/MacOS" (case-sensitive), as a cleaned absolute path;
/// empty otherwise (not started from a bundle).
QString bundlePathFromApplicationDir(const QString& applicationDir);

/// Whether QTWEBENGINE_DISABLE_SANDBOX=1 must be set before the web engine
/// starts: the engine refuses to run as root (effective user id 0) with its
/// sandbox, and ends the whole process when a report is printed. False when
/// not root, or when the sandbox is already off (the variable set to anything
/// but empty or "0", or "--no-sandbox" among QTWEBENGINE_CHROMIUM_FLAGS).
bool needsWebEngineSandboxOff(
    bool runningAsRoot, const QString& disableSandboxVariable, const QString& chromiumFlags);

} // namespace application::startup

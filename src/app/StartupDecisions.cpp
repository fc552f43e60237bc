/*
 * Computes start-up choices from values passed in as arguments, without reading or changing the
 * environment itself. Where a result is a string, empty means that nothing is to be set or was
 * found, so callers must test for it before applying it. The functions share no state and can be
 * called in any order.
 */
#include "app/StartupDecisions.h"

#include <QDir>

#include <algorithm>
#include <cmath>

namespace application::startup {

bool isWaylandSession(const QString& qpaPlatform, const QString& waylandDisplay, const QString& xdgSessionType)
{
    const QString platform = qpaPlatform.trimmed().toLower();
    // A named platform outranks the session: "xcb" gives false even when a Wayland display is set.
    if (!platform.isEmpty())
        return platform.startsWith(QLatin1String("wayland"));
    if (!waylandDisplay.isEmpty())
        return true;
    return xdgSessionType.trimmed().toLower() == QLatin1String("wayland");
}

QSurfaceFormat defaultSurfaceFormat(bool wayland)
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 2);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(8);
    format.setStereo(false);
    format.setSamples(0);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setSwapInterval(wayland ? 0 : 1);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    return format;
}

bool useSoftwareSceneGraph(const QString& sceneGraphVariable, bool forceSoftwareSetting)
{
    return forceSoftwareSetting || sceneGraphVariable.trimmed().toLower() == QLatin1String("software");
}

QString renderLoopToSet(const QString& current)
{
    return current.isEmpty() ? QStringLiteral("basic") : QString();
}

ScaleDecision decideInterfaceScale(const QString& presetScaleFactor, const QVariant& storedScale)
{
    ScaleDecision decision;
    if (!presetScaleFactor.isEmpty())
        return decision;
    bool ok = false;
    // A missing setting counts as 100 and leaves ok false, which is why the next test also asks
    // isValid(). Text that is no number keeps the default decision.
    const int stored = storedScale.isValid() ? storedScale.toInt(&ok) : 100;
    if (storedScale.isValid() && !ok)
        return decision;
    // Values outside the range are dropped, not clamped: 140 gives 100, not 130.
    if (stored >= 90 && stored <= 130)
        decision.appliedPercent = stored;
    if (decision.appliedPercent != 100)
        decision.scaleFactorToSet = QString::number(decision.appliedPercent / 100.0, 'f', 2);
    return decision;
}

QFont rescaledApplicationFont(const QFont& base, int startupPercent, int newPercent)
{
    QFont font = base;
    // The base already carries the start-up scale, so only the ratio is applied: from 110 to 130
    // percent, a 12 pixel font becomes 14 (14.18 rounded).
    const double factor = static_cast<double>(newPercent) / static_cast<double>(startupPercent);
    if (base.pointSizeF() > 0) {
        font.setPointSizeF(factor * base.pointSizeF());
    } else if (base.pixelSize() > 0) {
        // Qt rejects pixel sizes of zero or less, hence the lower bound.
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(factor * base.pixelSize()))));
    }
    return font;
}

QString bundlePathFromApplicationDir(const QString& applicationDir)
{
    const QString suffix = QStringLiteral("/Contents/MacOS");
    if (!applicationDir.endsWith(suffix))
        return {};
    // For example, /Applications/X.app/Contents/MacOS gives /Applications/X.app.
    return QDir::cleanPath(QDir(applicationDir).absoluteFilePath(QStringLiteral("../..")));
}

bool needsWebEngineSandboxOff(
    bool runningAsRoot, const QString& disableSandboxVariable, const QString& chromiumFlags)
{
    if (!runningAsRoot)
        return false;
    const QString disabled = disableSandboxVariable.trimmed();
    if (!disabled.isEmpty() && disabled != QLatin1String("0"))
        return false;
    // Splitting at spaces compares whole flags, so a longer flag that merely begins with the same
    // text does not count.
    return !chromiumFlags.split(QLatin1Char(' '), Qt::SkipEmptyParts)
                .contains(QStringLiteral("--no-sandbox"));
}

} // namespace application::startup

// The viewport preference properties of the QML bridge.
#include "shell/QmlBridge.h"

bool QmlBridge::viewportDarkPlane() const { return m_viewport.value("viewportDarkPlane").toBool(); }

void QmlBridge::setViewportDarkPlane(bool value)
{
    if (m_viewport.set("viewportDarkPlane", value))
        emit viewportDarkPlaneChanged(value);
}

bool QmlBridge::invertOrbitX() const { return m_viewport.value("invertOrbitX").toBool(); }

void QmlBridge::setInvertOrbitX(bool value)
{
    if (m_viewport.set("invertOrbitX", value))
        emit invertOrbitXChanged(value);
}

bool QmlBridge::invertOrbitY() const { return m_viewport.value("invertOrbitY").toBool(); }

void QmlBridge::setInvertOrbitY(bool value)
{
    if (m_viewport.set("invertOrbitY", value))
        emit invertOrbitYChanged(value);
}

bool QmlBridge::invertZoom() const { return m_viewport.value("invertZoom").toBool(); }

void QmlBridge::setInvertZoom(bool value)
{
    if (m_viewport.set("invertZoom", value))
        emit invertZoomChanged(value);
}

bool QmlBridge::showNavCube() const { return m_viewport.value("showNavCube").toBool(); }

void QmlBridge::setShowNavCube(bool value)
{
    if (m_viewport.set("showNavCube", value))
        emit showNavCubeChanged(value);
}

bool QmlBridge::showCornerAxes() const { return m_viewport.value("showCornerAxes").toBool(); }

void QmlBridge::setShowCornerAxes(bool value)
{
    if (m_viewport.set("showCornerAxes", value))
        emit showCornerAxesChanged(value);
}

bool QmlBridge::showPerfHud() const { return m_viewport.value("showPerfHud").toBool(); }

void QmlBridge::setShowPerfHud(bool value)
{
    if (m_viewport.set("showPerfHud", value))
        emit showPerfHudChanged(value);
}

bool QmlBridge::ssaoEnabled() const { return m_viewport.value("ssaoEnabled").toBool(); }

void QmlBridge::setSsaoEnabled(bool value)
{
    if (m_viewport.set("ssaoEnabled", value))
        emit ssaoEnabledChanged(value);
}

int QmlBridge::orbitSensitivity() const { return m_viewport.value("orbitSensitivity").toInt(); }

void QmlBridge::setOrbitSensitivity(int value)
{
    if (m_viewport.set("orbitSensitivity", value))
        emit orbitSensitivityChanged(value);
}

int QmlBridge::zoomSensitivity() const { return m_viewport.value("zoomSensitivity").toInt(); }

void QmlBridge::setZoomSensitivity(int value)
{
    if (m_viewport.set("zoomSensitivity", value))
        emit zoomSensitivityChanged(value);
}

int QmlBridge::lightIntensity() const { return m_viewport.value("lightIntensity").toInt(); }

void QmlBridge::setLightIntensity(int value)
{
    if (m_viewport.set("lightIntensity", value))
        emit lightIntensityChanged(value);
}

int QmlBridge::fillLightRatio() const { return m_viewport.value("fillLightRatio").toInt(); }

void QmlBridge::setFillLightRatio(int value)
{
    if (m_viewport.set("fillLightRatio", value))
        emit fillLightRatioChanged(value);
}

int QmlBridge::warmth() const { return m_viewport.value("warmth").toInt(); }

void QmlBridge::setWarmth(int value)
{
    if (m_viewport.set("warmth", value))
        emit warmthChanged(value);
}

int QmlBridge::ambient() const { return m_viewport.value("ambient").toInt(); }

void QmlBridge::setAmbient(int value)
{
    if (m_viewport.set("ambient", value))
        emit ambientChanged(value);
}

int QmlBridge::diffuse() const { return m_viewport.value("diffuse").toInt(); }

void QmlBridge::setDiffuse(int value)
{
    if (m_viewport.set("diffuse", value))
        emit diffuseChanged(value);
}

int QmlBridge::specular() const { return m_viewport.value("specular").toInt(); }

void QmlBridge::setSpecular(int value)
{
    if (m_viewport.set("specular", value))
        emit specularChanged(value);
}

int QmlBridge::specularPower() const { return m_viewport.value("specularPower").toInt(); }

void QmlBridge::setSpecularPower(int value)
{
    if (m_viewport.set("specularPower", value))
        emit specularPowerChanged(value);
}

int QmlBridge::ssaoRadius() const { return m_viewport.value("ssaoRadius").toInt(); }

void QmlBridge::setSsaoRadius(int value)
{
    if (m_viewport.set("ssaoRadius", value))
        emit ssaoRadiusChanged(value);
}

QString QmlBridge::viewportCursor() const { return m_viewport.value("viewportCursor").toString(); }

void QmlBridge::setViewportCursor(const QString& value)
{
    if (m_viewport.set("viewportCursor", value))
        emit viewportCursorChanged(value);
}

QString QmlBridge::inputDevice() const { return m_viewport.value("inputDevice").toString(); }

void QmlBridge::setInputDevice(const QString& value)
{
    if (m_viewport.set("inputDevice", value))
        emit inputDeviceChanged(value);
}

QString QmlBridge::antiAliasing() const { return m_viewport.value("antiAliasing").toString(); }

void QmlBridge::setAntiAliasing(const QString& value)
{
    if (m_viewport.set("antiAliasing", value))
        emit antiAliasingChanged(value);
}

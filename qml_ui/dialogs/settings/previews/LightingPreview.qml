import QtQuick
import OrtivexTheme 1.0

// A clay sphere lit with the current light, material and occlusion values on
// the current viewport plane.
PreviewBase {
    id: p
    readonly property var b: bridge || ({})
    readonly property bool darkPlane: b.viewportDarkPlane !== false
    readonly property real key: Number(b.lightIntensity === undefined ? 75 : b.lightIntensity) / 100
    readonly property real fill: Number(b.fillLightRatio === undefined ? 40 : b.fillLightRatio) / 100
    readonly property real warm: Number(b.warmth === undefined ? 50 : b.warmth) / 100
    readonly property real ambient: Number(b.ambient === undefined ? 30 : b.ambient) / 100
    readonly property real diffuse: Number(b.diffuse === undefined ? 70 : b.diffuse) / 100
    readonly property real specular: Number(b.specular === undefined ? 15 : b.specular) / 100
    readonly property real shininess: Number(b.specularPower === undefined ? 40 : b.specularPower) / 100
    readonly property bool ssao: b.ssaoEnabled === true
    readonly property real ssaoRadius: Number(b.ssaoRadius === undefined ? 15 : b.ssaoRadius) / 100
    readonly property string signature: [darkPlane, key, fill, warm, ambient, diffuse, specular, shininess, ssao,
                                         ssaoRadius, phase].join()
    onSignatureChanged: canvas.requestPaint()
    onValueChanged: canvas.requestPaint()

    Rectangle {
        anchors.fill: parent
        radius: Theme.radius.lg
        color: p.darkPlane ? "#1b2330" : "#e7ecf2"
    }
    Canvas {
        id: canvas
        anchors.fill: parent
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            var r = 44, cx = width / 2, cy = height / 2 + 4
            var angle = p.phase * 2 * Math.PI
            var lx = cx - r * 0.45 * Math.cos(angle), ly = cy - r * 0.45
            if (p.ssao) {
                ctx.fillStyle = Qt.rgba(0, 0, 0, 0.15 + 0.35 * p.ssaoRadius)
                ctx.beginPath()
                ctx.ellipse(cx - r, cy + r - 8, 2 * r, 16)
                ctx.fill()
            }
            var base = Math.min(1, p.ambient * 0.6 + p.diffuse * p.key)
            var red = Math.min(1, base * (0.85 + 0.25 * p.warm)), blue = Math.min(1, base * (1.1 - 0.25 * p.warm))
            var g = ctx.createRadialGradient(lx, ly, 2, cx, cy, r)
            g.addColorStop(0, Qt.rgba(Math.min(1, red + p.specular), Math.min(1, base * 0.95 + p.specular),
                                      Math.min(1, blue + p.specular), 1))
            g.addColorStop(0.15 + 0.5 * p.shininess, Qt.rgba(red, base * 0.92, blue, 1))
            g.addColorStop(1, Qt.rgba(red * (0.2 + 0.5 * p.fill), base * 0.2 * (1 + p.fill), blue * (0.25 + 0.5 * p.fill), 1))
            ctx.fillStyle = g
            ctx.beginPath()
            ctx.arc(cx, cy, r, 0, 2 * Math.PI)
            ctx.fill()
        }
    }
}

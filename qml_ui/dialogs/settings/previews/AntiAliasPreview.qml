import QtQuick
import OrtivexTheme 1.0

// A magnified sphere edge: stepped without anti-aliasing, smoothed with fxaa.
PreviewBase {
    id: p
    readonly property bool smooth: String(value) === "fxaa"
    onSmoothChanged: canvas.requestPaint()
    Canvas {
        id: canvas
        anchors.fill: parent
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            var cell = 8, r = 150
            for (var y = 0; y < height; y += cell) {
                for (var x = 0; x < width; x += cell) {
                    var d = Math.sqrt(Math.pow(x + cell / 2 + 40, 2) + Math.pow(y + cell / 2 - height - 40, 2))
                    var cover = p.smooth ? Math.max(0, Math.min(1, (r - d) / cell + 0.5)) : (d < r ? 1 : 0)
                    if (cover <= 0)
                        continue
                    ctx.fillStyle = Qt.rgba(0.55, 0.6, 0.7, cover)
                    ctx.fillRect(x, y, cell, cell)
                }
            }
        }
    }
}

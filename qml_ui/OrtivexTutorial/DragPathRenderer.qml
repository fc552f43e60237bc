import QtQuick
import OrtivexTheme 1.0

// The dashed path of a demonstrated drag, with a start dot and an arrowhead.
Canvas {
    id: path
    property point from: Qt.point(0, 0)
    property point to: Qt.point(0, 0)
    property real dashOffset: 0
    renderStrategy: Canvas.Cooperative

    onFromChanged: requestPaint()
    onToChanged: requestPaint()
    onDashOffsetChanged: requestPaint()
    onVisibleChanged: requestPaint()

    NumberAnimation on dashOffset {
        from: 0; to: 16; duration: 1100
        loops: Animation.Infinite
        running: path.visible
    }

    onPaint: {
        var ctx = getContext("2d")
        ctx.reset()
        var dx = to.x - from.x, dy = to.y - from.y
        var len = Math.sqrt(dx * dx + dy * dy)
        if (len < 1)
            return
        var bend = Math.min(40, len * 0.25)
        var cx = (from.x + to.x) / 2 - dy / len * bend
        var cy = (from.y + to.y) / 2 + dx / len * bend
        ctx.strokeStyle = Theme.colors.primary
        ctx.fillStyle = Theme.colors.primary
        ctx.lineWidth = 2.4
        ctx.lineCap = "round"
        ctx.setLineDash([8, 6])
        ctx.lineDashOffset = -dashOffset
        ctx.beginPath()
        ctx.moveTo(from.x, from.y)
        ctx.quadraticCurveTo(cx, cy, to.x, to.y)
        ctx.stroke()
        ctx.setLineDash([])
        ctx.beginPath()
        ctx.arc(from.x, from.y, 4, 0, 2 * Math.PI)
        ctx.fill()
        var ux = to.x - cx, uy = to.y - cy
        var ul = Math.sqrt(ux * ux + uy * uy) || 1
        ux /= ul; uy /= ul
        ctx.beginPath()
        ctx.moveTo(to.x, to.y)
        ctx.lineTo(to.x - 10 * ux - 5.5 * uy, to.y - 10 * uy + 5.5 * ux)
        ctx.lineTo(to.x - 10 * ux + 5.5 * uy, to.y - 10 * uy - 5.5 * ux)
        ctx.closePath()
        ctx.fill()
    }
}

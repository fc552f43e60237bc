import QtQuick
import OrtivexTheme 1.0

// Dims the window and leaves a glowing hole around the target. Draws nothing
// while there is no target (zero width or height).
Item {
    id: spot
    property rect targetRect: Qt.rect(0, 0, 0, 0)
    property int padding: 8
    property real cornerRadius: 12
    property string shape: "RoundedRect"
    property bool reduceMotion: false

    readonly property bool spotActive: targetRect.width > 0 && targetRect.height > 0
    readonly property real px: targetRect.x - padding
    readonly property real py: targetRect.y - padding
    readonly property real pw: Math.max(0, targetRect.width + 2 * padding)
    readonly property real ph: Math.max(0, targetRect.height + 2 * padding)
    readonly property real holeRadius: shape === "Circle" ? Math.min(pw, ph) / 2 : (shape === "Rect" ? 0 : cornerRadius)
    readonly property color dimColor: Theme.darkMode ? Qt.rgba(0, 0, 0, 0.66) : Qt.rgba(0, 0, 0, 0.52)
    property real pulse: 0.6

    SequentialAnimation on pulse {
        running: spot.spotActive && !spot.reduceMotion
        loops: Animation.Infinite
        NumberAnimation { from: 0.55; to: 1.0; duration: 1600; easing.type: Easing.InOutSine }
        NumberAnimation { from: 1.0; to: 0.55; duration: 1600; easing.type: Easing.InOutSine }
    }

    Canvas {
        id: dim
        anchors.fill: parent
        visible: spot.spotActive
        renderStrategy: Canvas.Cooperative
        opacity: 0
        Component.onCompleted: if (spot.spotActive) fade.start()
        NumberAnimation { id: fade; target: dim; property: "opacity"; from: 0; to: 1
                          duration: spot.reduceMotion ? 0 : 220; easing.type: Easing.OutCubic }
        Connections {
            target: spot
            function onSpotActiveChanged() { if (spot.spotActive && dim.opacity < 1) fade.start(); dim.requestPaint() }
            function onPxChanged() { dim.requestPaint() }
            function onPyChanged() { dim.requestPaint() }
            function onPwChanged() { dim.requestPaint() }
            function onPhChanged() { dim.requestPaint() }
            function onHoleRadiusChanged() { dim.requestPaint() }
            function onDimColorChanged() { dim.requestPaint() }
        }
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            if (!spot.spotActive)
                return
            ctx.fillStyle = spot.dimColor
            ctx.fillRect(0, 0, width, height)
            ctx.globalCompositeOperation = "destination-out"
            ctx.fillStyle = "#000000"
            ctx.beginPath()
            if (spot.shape === "Circle") {
                ctx.arc(spot.px + spot.pw / 2, spot.py + spot.ph / 2, Math.min(spot.pw, spot.ph) / 2, 0, 2 * Math.PI)
            } else if (spot.shape === "Rect" || spot.holeRadius <= 0) {
                ctx.rect(spot.px, spot.py, spot.pw, spot.ph)
            } else {
                var r = Math.min(spot.holeRadius, spot.pw / 2, spot.ph / 2)
                ctx.roundedRect(spot.px, spot.py, spot.pw, spot.ph, r, r)
            }
            ctx.fill()
            ctx.globalCompositeOperation = "source-over"
        }
    }

    Item {
        id: glow
        visible: spot.spotActive
        x: spot.px
        y: spot.py
        width: spot.pw
        height: spot.ph
        Behavior on x { enabled: !spot.reduceMotion; NumberAnimation { duration: 320; easing.type: Easing.InOutQuad } }
        Behavior on y { enabled: !spot.reduceMotion; NumberAnimation { duration: 320; easing.type: Easing.InOutQuad } }
        Behavior on width { enabled: !spot.reduceMotion; NumberAnimation { duration: 320; easing.type: Easing.InOutQuad } }
        Behavior on height { enabled: !spot.reduceMotion; NumberAnimation { duration: 320; easing.type: Easing.InOutQuad } }

        Repeater {
            model: 3
            Rectangle {
                readonly property int grow: (index + 1) * 6
                x: -grow / 2
                y: -grow / 2
                width: glow.width + grow
                height: glow.height + grow
                radius: spot.shape === "Circle" ? Math.min(width, height) / 2 : (spot.shape === "Rect" ? 0 : 12 + (index + 1) * 3)
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b,
                                      (0.30 - 0.08 * index) * spot.pulse)
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: spot.shape === "Circle" ? Math.min(width, height) / 2 : spot.holeRadius
            color: "transparent"
            border.width: 2
            border.color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b,
                                  0.75 + 0.25 * spot.pulse)
        }
    }
}

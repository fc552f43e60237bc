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

    // The dim layer: one rectangle whose border is the dimmed window and whose
    // inside is the hole, so the scene graph draws it without a canvas. The
    // border reaches beyond every edge of the overlay; its inner corners have
    // the hole's radius. A circle's hole is the square of the smaller side.
    Rectangle {
        id: dim
        visible: spot.spotActive
        readonly property real reach: Math.max(spot.width, spot.height) * 2 + 64
        readonly property bool circle: spot.shape === "Circle"
        readonly property real holeW: circle ? Math.min(spot.pw, spot.ph) : spot.pw
        readonly property real holeH: circle ? Math.min(spot.pw, spot.ph) : spot.ph
        readonly property real innerRadius: circle ? holeW / 2
                                          : Math.min(spot.holeRadius, spot.pw / 2, spot.ph / 2)
        x: spot.px + (spot.pw - holeW) / 2 - reach
        y: spot.py + (spot.ph - holeH) / 2 - reach
        width: holeW + 2 * reach
        height: holeH + 2 * reach
        radius: innerRadius > 0 ? innerRadius + reach : 0
        color: "transparent"
        border.width: reach
        border.color: spot.dimColor
        opacity: 0
        NumberAnimation { id: fade; target: dim; property: "opacity"; from: 0; to: 1
                          duration: spot.reduceMotion ? 0 : 220; easing.type: Easing.OutCubic }
        Component.onCompleted: if (spot.spotActive) fade.start()
        onVisibleChanged: if (visible && opacity < 1) fade.start()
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

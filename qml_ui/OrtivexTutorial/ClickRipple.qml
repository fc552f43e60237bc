import QtQuick
import OrtivexTheme 1.0

// A ring that spreads from a click point.
Item {
    id: ripple
    property point center: Qt.point(0, 0)
    function play() { anim.restart() }

    Rectangle {
        id: ring
        x: ripple.center.x - width / 2
        y: ripple.center.y - height / 2
        width: 8
        height: width
        radius: width / 2
        color: "transparent"
        border.width: 2
        border.color: Theme.colors.primary
        opacity: 0
    }
    ParallelAnimation {
        id: anim
        NumberAnimation { target: ring; property: "width"; from: 8; to: 48; duration: 420; easing.type: Easing.OutCubic }
        NumberAnimation { target: ring; property: "opacity"; from: 0.9; to: 0; duration: 420; easing.type: Easing.OutCubic }
    }
}

import QtQuick
import OrtivexTheme 1.0

// The navigation cube (top left) or the corner axes (bottom right) in place;
// a dashed ghost when switched off.
PreviewBase {
    id: p
    property bool axes: false
    readonly property bool on: String(value) === "true"
    Rectangle {
        anchors.centerIn: parent
        width: 70
        height: 50
        radius: 10
        color: Theme.colors.backgroundTertiary
        rotation: p.phase * 30
    }
    Rectangle {
        visible: !p.axes
        x: 12
        y: 12
        width: 30
        height: 30
        color: p.on ? Theme.colors.primary : "transparent"
        border.color: Theme.colors.primary
        border.width: p.on ? 0 : 1
        opacity: p.on ? 1 : 0.4
    }
    Item {
        visible: p.axes
        x: parent.width - 48
        y: parent.height - 48
        width: 36
        height: 36
        opacity: p.on ? 1 : 0.35
        Rectangle { y: 34; width: 34; height: 2; color: "#ef4444" }
        Rectangle { width: 2; height: 34; color: "#22c55e" }
    }
}

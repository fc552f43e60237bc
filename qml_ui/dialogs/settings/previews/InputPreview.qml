import QtQuick
import OrtivexTheme 1.0
import OrtivexLang 1.0

// Mouse: the wheel zooms. Trackpad: two fingers pan, and with the command
// key (Ctrl elsewhere) they zoom.
PreviewBase {
    id: p
    readonly property bool trackpad: String(value) === "trackpad"
    readonly property real t: Math.sin(phase * 2 * Math.PI)
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        x: 90 + (p.trackpad ? 30 * p.t : 0)
        width: 50
        height: 50
        radius: 25
        color: Theme.colors.primary
        scale: p.trackpad ? 1 : 1 + 0.3 * p.t
    }
    Text {
        x: 10
        y: parent.height - 22
        text: p.trackpad ? (Qt.platform.os === "osx" ? "⌘ + ✌" : "Ctrl + ✌") : "🖱"
        color: Theme.colors.textSecondary
        font.pixelSize: 12
    }
}

import QtQuick
import OrtivexTheme 1.0

// A wheel turning forward then back; the model grows on forward unless
// zoom is inverted, scaled by the zoom speed.
PreviewBase {
    id: p
    readonly property var b: bridge || ({})
    readonly property real turn: Math.sin(phase * 2 * Math.PI)
    readonly property real gain: Number(b.zoomSensitivity === undefined ? 100 : b.zoomSensitivity) / 100
    Rectangle {
        anchors.centerIn: parent
        width: 50
        height: 50
        radius: 25
        color: Theme.colors.primary
        scale: Math.max(0.3, 1 + 0.4 * p.turn * p.gain * (p.b.invertZoom === true ? -1 : 1))
    }
    Text {
        x: 200
        y: 50
        text: p.turn >= 0 ? "▲" : "▼"
        color: Theme.colors.textSecondary
        font.pixelSize: 14
    }
}

import QtQuick
import OrtivexTheme 1.0

// The frame-rate and triangle counter at the bottom left; a faint ghost when off.
PreviewBase {
    id: p
    readonly property bool on: String(value) === "true"
    Text {
        x: 10
        y: parent.height - 24
        text: Math.round(58 + 4 * Math.sin(p.phase * 2 * Math.PI)) + " fps · 1.2M ▲"
        color: Theme.colors.textPrimary
        opacity: p.on ? 1 : 0.2
        font.pixelSize: 11
        font.family: "monospace"
    }
}

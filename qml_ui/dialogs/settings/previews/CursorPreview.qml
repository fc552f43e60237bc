import QtQuick
import OrtivexTheme 1.0

// The chosen viewport cursor (arrow, open hand, cross) moving over the model.
PreviewBase {
    id: p
    readonly property var glyphs: ({ arrow: "➤", hand: "✋", crosshair: "✛" })
    Rectangle {
        anchors.centerIn: parent
        width: 90
        height: 60
        radius: 30
        color: Theme.colors.backgroundTertiary
    }
    Text {
        objectName: "cursorGlyph"
        x: 60 + 110 * p.phase
        y: 40 + 30 * Math.sin(p.phase * 2 * Math.PI)
        text: p.glyphs[String(p.value)] || p.glyphs.arrow
        color: Theme.colors.textPrimary
        font.pixelSize: 20
    }
}

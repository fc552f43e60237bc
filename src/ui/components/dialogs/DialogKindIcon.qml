import QtQuick 6.0

// The round kind icon of the dialog cards: a tinted disc with an accent
// border and a glyph.
Rectangle {
    property color accent: "#3b82f6"
    property string glyph: "?"
    property int glyphSize: 22

    width: 52; height: 52; radius: 26
    color: Qt.rgba(accent.r, accent.g, accent.b, 0.15)
    border.width: 2
    border.color: accent
    Text {
        anchors.centerIn: parent
        text: parent.glyph
        color: parent.accent
        font.pixelSize: parent.glyphSize
        font.weight: Font.Black
    }
}

import QtQuick
import OrtivexTheme

// A short label tinted with a colour.
Rectangle {
    id: chip
    property string text: ""
    property color tint: Theme.colors.textSecondary
    implicitWidth: label.implicitWidth + 12
    implicitHeight: 20
    radius: 10
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.16)
    border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.5)
    Text {
        id: label
        anchors.centerIn: parent
        text: chip.text
        color: chip.tint
        font.pixelSize: 11
        font.bold: true
    }
}

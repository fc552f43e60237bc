import QtQuick
import QtQuick.Controls
import OrtivexTheme 1.0

// A secondary action of the card: an outlined pill.
AbstractButton {
    id: button
    implicitHeight: 28
    implicitWidth: Math.max(64, label.implicitWidth + 32)
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: button.clicked()

    background: Rectangle {
        radius: height / 2
        color: button.pressed ? (Theme.darkMode ? Qt.rgba(1, 1, 1, 0.10) : Qt.rgba(0, 0, 0, 0.06))
             : button.hovered ? (Theme.darkMode ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(0, 0, 0, 0.04)) : "transparent"
        border.width: button.activeFocus ? 2 : 1
        border.color: button.activeFocus ? Theme.colors.primary : Theme.colors.border
        Behavior on color { ColorAnimation { duration: 120 } }
    }
    contentItem: Text {
        id: label
        text: button.text
        color: Theme.colors.textSecondary
        font.family: Typography.fontFamily
        font.pixelSize: Typography.body
        font.weight: Typography.weight.medium
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}

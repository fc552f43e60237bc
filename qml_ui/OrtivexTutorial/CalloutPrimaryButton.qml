import QtQuick
import QtQuick.Controls
import OrtivexTheme 1.0

// The card's primary action: a filled pill.
AbstractButton {
    id: button
    implicitHeight: 28
    implicitWidth: Math.max(82, label.implicitWidth + 32)
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: button.clicked()

    background: Rectangle {
        radius: height / 2
        color: button.pressed ? Qt.darker(Theme.colors.primary, 1.18)
             : button.hovered ? Qt.darker(Theme.colors.primary, 1.08) : Theme.colors.primary
        Behavior on color { ColorAnimation { duration: 140 } }
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: height / 2
            color: "transparent"
            visible: button.activeFocus
            border.width: 2
            border.color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.55)
        }
    }
    contentItem: Text {
        id: label
        text: button.text
        color: Theme.colors.textOnPrimary
        font.family: Typography.fontFamily
        font.pixelSize: Typography.body
        font.weight: Typography.weight.semibold
        font.letterSpacing: Typography.letterSpacing.wide
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}

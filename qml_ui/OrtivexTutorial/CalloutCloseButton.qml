import QtQuick
import QtQuick.Controls
import OrtivexTheme 1.0
import OrtivexLang 1.0

// The card's close cross.
AbstractButton {
    id: button
    implicitWidth: 28
    implicitHeight: 28
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: Lang.tut_action_close
    Accessible.onPressAction: button.clicked()

    background: Item {
        Rectangle {
            anchors.centerIn: parent
            width: 22
            height: 22
            radius: 4
            color: button.hovered ? (Theme.darkMode ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.05)) : "transparent"
            border.width: button.activeFocus ? 1 : 0
            border.color: Theme.colors.primary
        }
    }
    contentItem: Text {
        text: "\u2715"
        font.pixelSize: 12
        font.bold: true
        color: Theme.colors.textSecondary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}

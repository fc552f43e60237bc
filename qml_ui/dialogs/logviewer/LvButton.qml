import QtQuick
import QtQuick.Controls.Fusion
import OrtivexTheme

// A flat button of the log viewer: primary (filled) or plain, checkable look.
Button {
    id: control
    property bool primary: false
    property bool compact: false
    checkable: false
    implicitHeight: compact ? 26 : 32
    leftPadding: compact ? 8 : 12
    rightPadding: compact ? 8 : 12
    font.pixelSize: compact ? 12 : 13
    contentItem: Text {
        text: control.text
        font: control.font
        color: control.primary || control.checked ? Theme.colors.textOnPrimary : Theme.colors.textPrimary
        opacity: control.enabled ? 1.0 : 0.45
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: Theme.radius.md
        color: control.primary || control.checked ? Theme.colors.primary
             : (control.hovered ? Theme.colors.buttonHover : Theme.colors.buttonBackground)
        border.color: Theme.colors.border
        opacity: control.enabled ? 1.0 : 0.6
    }
}

import QtQuick
import QtQuick.Controls
import OrtivexTheme 1.0

// Button of the patients pages: variant "primary", "secondary" (default),
// "ghost" or "danger"; `busy` disables it and shows "…".
Button {
    id: control
    property string variant: "secondary"
    property bool busy: false

    enabled: !busy
    implicitHeight: 34
    leftPadding: 14
    rightPadding: 14
    contentItem: Text {
        text: control.busy ? "…" : control.text
        font.pixelSize: 13
        font.weight: Font.DemiBold
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        color: control.variant === "primary" ? Theme.colors.textOnPrimary
             : control.variant === "danger" ? Theme.colors.error
             : control.enabled ? Theme.colors.textPrimary : Theme.colors.textDisabled
    }
    background: Rectangle {
        radius: Theme.radius.md
        color: control.variant === "primary" ? (control.down ? Theme.colors.primaryDark : Theme.colors.primary)
             : control.variant === "ghost" ? (control.hovered ? Theme.colors.surfaceHover : "transparent")
             : (control.hovered ? Theme.colors.surfaceHover : Theme.colors.surface)
        border.color: control.variant === "ghost" || control.variant === "primary" ? "transparent"
                    : control.variant === "danger" ? Theme.colors.error : Theme.colors.border
        opacity: control.enabled ? 1.0 : 0.6
    }
}

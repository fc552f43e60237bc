import QtQuick
import QtQuick.Controls
import OrtivexTheme 1.0

// Check box with a wrapping label in the theme's colours.
CheckBox {
    id: control
    contentItem: Text {
        text: control.text
        leftPadding: control.indicator.width + control.spacing
        wrapMode: Text.Wrap
        color: control.enabled ? Theme.colors.textPrimary : Theme.colors.textDisabled
        font.pixelSize: 13
        verticalAlignment: Text.AlignVCenter
    }
}

import QtQuick
import OrtivexTheme 1.0

// A section heading inside a settings panel.
Text {
    property string title: ""
    text: title
    topPadding: Theme.metrics.groupTopPad
    bottomPadding: Theme.metrics.groupGap
    color: Theme.colors.textSecondary
    font.pixelSize: Theme.metrics.fontMicro
    font.weight: Font.DemiBold
    font.capitalization: Font.AllUppercase
}

import QtQuick
import OrtivexTheme 1.0

// A small label with a tone: "neutral", "primary" or "danger".
Rectangle {
    property string text: ""
    property string tone: "neutral"
    implicitWidth: label.implicitWidth + 2 * Theme.metrics.badgePadH
    implicitHeight: Theme.metrics.badgeH
    radius: height / 2
    color: tone === "primary" ? Theme.colors.primary : (tone === "danger" ? Theme.colors.error : Theme.colors.backgroundTertiary)
    Text {
        id: label
        anchors.centerIn: parent
        text: parent.text
        color: parent.tone === "neutral" ? Theme.colors.textSecondary : Theme.colors.textOnPrimary
        font.pixelSize: Theme.metrics.fontBadge
        font.weight: Font.DemiBold
    }
}

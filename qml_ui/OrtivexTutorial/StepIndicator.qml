import QtQuick
import OrtivexTheme 1.0

// "current / total" pill with a progress bar under it.
Item {
    id: indicator
    property int current: 0
    property int total: 0
    readonly property real fraction: total > 0 ? Math.max(0, Math.min(1, current / total)) : 0

    implicitWidth: pill.width
    implicitHeight: pill.height + 6 + 3

    Rectangle {
        id: pill
        width: label.implicitWidth + 32
        height: Math.round(28 * 0.86)
        radius: height / 2
        color: Theme.darkMode ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(0, 0, 0, 0.04)
        border.width: 1
        border.color: Theme.colors.border
        Text {
            id: label
            anchors.centerIn: parent
            text: indicator.current + " / " + indicator.total
            color: Theme.colors.textSecondary
            font.family: Typography.fontFamily
            font.pixelSize: Typography.bodySmall
            font.weight: Typography.weight.medium
            font.letterSpacing: Typography.letterSpacing.wide
        }
    }
    Rectangle {
        y: pill.height + 6
        width: pill.width
        height: 3
        radius: 2
        color: Theme.darkMode ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.06)
        Rectangle {
            height: parent.height
            radius: 2
            width: parent.width * indicator.fraction
            color: Theme.colors.primary
            Behavior on width { NumberAnimation { duration: 320; easing.type: Easing.OutCubic } }
        }
    }
}

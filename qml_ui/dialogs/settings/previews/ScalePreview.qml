import QtQuick
import OrtivexTheme 1.0

// A small window whose bars and buttons grow with the chosen interface scale.
PreviewBase {
    id: p
    readonly property real k: Math.max(0.9, Math.min(1.3, Number(value || 100) / 100))
    Rectangle {
        anchors.centerIn: parent
        width: 200
        height: 100
        radius: 6
        color: Theme.colors.surface
        border.color: Theme.colors.border
        Rectangle { width: parent.width; height: 14 * p.k; color: Theme.colors.backgroundTertiary; radius: 6 }
        Column {
            x: 10
            y: 20 * p.k
            spacing: 5 * p.k
            Repeater {
                model: 3
                Rectangle { width: 120 * p.k; height: 7 * p.k; radius: 3; color: Theme.colors.border }
            }
        }
        Rectangle {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 8
            width: 44 * p.k
            height: 16 * p.k
            radius: 4
            color: Theme.colors.primary
        }
    }
}

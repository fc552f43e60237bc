import QtQuick
import QtQuick.Layouts
import OrtivexTheme

// A figure of the summary: title, value and a sub-line, with an accent colour.
Rectangle {
    id: card
    property string title: ""
    property string value: ""
    property string sub: ""
    property color accent: Theme.colors.primary
    property bool alert: false
    implicitWidth: 220
    implicitHeight: 92
    radius: Theme.radius.lg
    color: Theme.colors.surface
    border.color: alert ? Theme.colors.error : Theme.colors.border
    Rectangle {
        width: 4
        radius: 2
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom; margins: 8 }
        color: card.alert ? Theme.colors.error : card.accent
    }
    ColumnLayout {
        anchors { fill: parent; leftMargin: 20; rightMargin: 12; topMargin: 10; bottomMargin: 10 }
        spacing: 2
        LvSectionTitle { text: card.title }
        Text {
            text: card.value
            font.pixelSize: 20
            font.bold: true
            color: card.alert ? Theme.colors.error : Theme.colors.textPrimary
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        Text {
            text: card.sub
            font.pixelSize: 11
            color: Theme.colors.textSecondary
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
    }
}

import QtQuick 6.0
import OrtivexTheme 1.0

// Title bar of the dialog cards: rounded top corners, square lower corners,
// the title at the left and a close button that turns `closeHoverColor`
// under the pointer.
Rectangle {
    id: bar
    property string title: ""
    property color closeHoverColor: "#ef4444"
    signal closeClicked()

    height: 44
    color: Colors.background
    radius: 14
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 14
        color: parent.color
    }
    Text {
        anchors.left: parent.left
        anchors.leftMargin: 18
        anchors.verticalCenter: parent.verticalCenter
        text: bar.title
        textFormat: Text.PlainText
        color: Colors.textPrimary
        font.pixelSize: 13
        font.bold: true
    }
    Rectangle {
        width: 28; height: 28; radius: 6
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        color: closeArea.containsMouse ? bar.closeHoverColor : "transparent"
        Behavior on color { ColorAnimation { duration: 120 } }
        Text {
            anchors.centerIn: parent
            text: "\u2715"
            font.pixelSize: 13
            color: closeArea.containsMouse ? "white" : Colors.textSecondary
        }
        MouseArea {
            id: closeArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: bar.closeClicked()
        }
    }
}

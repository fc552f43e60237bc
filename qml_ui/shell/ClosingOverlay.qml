import QtQuick
import QtQuick.Controls

// Shown while the program sends its pending diagnostic logs before quitting.
// The window sets the texts; the button quits without waiting.
Rectangle {
    id: root
    property string titleText: ""
    property string detailText: ""
    property string closeNowText: ""
    signal closeNowRequested()

    color: "#0f172a"

    Column {
        anchors.centerIn: parent
        spacing: 16

        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: true
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.titleText
            color: "#f8fafc"
            font.pixelSize: 24
            font.weight: Font.DemiBold
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.detailText
            color: "#cbd5e1"
            font.pixelSize: 14
        }
        Button {
            objectName: "closeNowButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.closeNowText
            onClicked: root.closeNowRequested()
        }
    }
}

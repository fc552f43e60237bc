import QtQuick 6.0
import OrtivexTheme 1.0

// The scene of CranialPhotoPreviewDialog: a dark backdrop over the window with
// one card holding the caption, a close button and the picture.
// `backend` is the dialog; the picture comes from the "preview" provider.
Item {
    id: root

    readonly property bool hasBackend: typeof backend !== "undefined" && backend !== null

    Component.onCompleted: {
        if (typeof _langBridge !== "undefined" && _langBridge)
            Colors.darkMode = _langBridge.darkMode === true
    }
    Connections {
        target: (typeof _langBridge !== "undefined") ? _langBridge : null
        ignoreUnknownSignals: true
        function onDarkModeChanged() { Colors.darkMode = _langBridge.darkMode === true }
    }

    Rectangle {
        id: backdrop
        objectName: "previewBackdrop"
        anchors.fill: parent
        color: "#000000"
        opacity: 0.78
        MouseArea {
            anchors.fill: parent
            onClicked: if (root.hasBackend) backend.doClose()
        }
    }

    Rectangle {
        id: card
        objectName: "previewCard"
        anchors.centerIn: parent
        width: Math.min(root.width * 0.85, 900)
        height: Math.min(root.height * 0.85, 700)
        color: Colors.cardBackground
        radius: 12
        border.width: 1
        border.color: Colors.border

        // Takes the clicks on the card so they never reach the backdrop.
        MouseArea { anchors.fill: parent }

        Text {
            id: caption
            objectName: "previewTitle"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.topMargin: 15
            anchors.leftMargin: 16
            text: root.hasBackend ? backend.title : ""
            font.pixelSize: 14
            font.bold: true
            color: Colors.textPrimary
        }

        Rectangle {
            id: closeButton
            objectName: "previewClose"
            width: 28
            height: 28
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 10
            radius: 6
            color: closeArea.containsMouse ? Colors.buttonHover : "transparent"
            Behavior on color { ColorAnimation { duration: 80 } }
            border.width: 1
            border.color: Colors.border
            Text {
                anchors.centerIn: parent
                text: "\u2715"
                font.pixelSize: 13
                color: Colors.textPrimary
            }
            MouseArea {
                id: closeArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: if (root.hasBackend) backend.doClose()
            }
        }

        Image {
            id: picture
            objectName: "previewImage"
            anchors.top: caption.bottom
            anchors.topMargin: 10
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            anchors.bottomMargin: 14
            source: "image://preview/img"
            fillMode: Image.PreserveAspectFit
            smooth: true
            antialiasing: true
        }
    }
}

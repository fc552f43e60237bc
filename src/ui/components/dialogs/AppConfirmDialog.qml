import QtQuick 6.0
import QtQuick.Controls 6.0
import QtQuick.Layouts 6.0
import OrtivexTheme 1.0

// The card of AppConfirmDialog: title bar with close button, question icon,
// message, and the cancel and confirm buttons. `backend` is the dialog.
Item {
    id: root
    width: 420
    height: card.height
    // The dialog follows it: the card settles only once its column is laid out.
    implicitHeight: card.height

    readonly property bool hasBackend: typeof backend !== "undefined" && backend !== null
    readonly property color accent: "#3b82f6"
    readonly property color danger: "#ef4444"

    Component.onCompleted: {
        if (typeof _langBridge !== "undefined" && _langBridge)
            Colors.darkMode = _langBridge.darkMode === true
    }
    Connections {
        target: (typeof _langBridge !== "undefined") ? _langBridge : null
        ignoreUnknownSignals: true
        function onDarkModeChanged(dark) { Colors.darkMode = dark }
    }

    Rectangle {
        id: card
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.width
        height: content.height + titleBar.height + 32
        color: Colors.backgroundSecondary
        radius: 14
        border.width: 1
        border.color: Colors.border

        DialogTitleBar {
            id: titleBar
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            title: root.hasBackend ? backend.title : ""
            closeHoverColor: root.danger
            onCloseClicked: if (root.hasBackend) backend.cancel()
        }

        ColumnLayout {
            id: content
            anchors.top: titleBar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 20
            spacing: 18

            DialogKindIcon {
                Layout.alignment: Qt.AlignHCenter
                accent: root.accent
                glyph: "?"
                glyphSize: 24
            }
            Text {
                Layout.fillWidth: true
                text: root.hasBackend ? backend.message : ""
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                color: Colors.textPrimary
                font.pixelSize: 13
                lineHeight: 1.4
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 4
                Layout.bottomMargin: 4
                spacing: 12

                Rectangle {
                    objectName: "cancelButton"
                    width: cancelLabel.implicitWidth + 40
                    height: 38
                    radius: 8
                    color: cancelArea.containsMouse ? Colors.background : "transparent"
                    border.width: 1
                    border.color: Colors.border
                    Text {
                        id: cancelLabel
                        anchors.centerIn: parent
                        text: root.hasBackend ? backend.cancelText : ""
                        color: Colors.textPrimary
                        font.pixelSize: 13
                        font.weight: Font.Medium
                    }
                    MouseArea {
                        id: cancelArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: if (root.hasBackend) backend.cancel()
                    }
                }
                Rectangle {
                    objectName: "confirmButton"
                    width: confirmLabel.implicitWidth + 40
                    height: 38
                    radius: 8
                    color: confirmArea.containsMouse ? Qt.darker(root.accent, 1.15) : root.accent
                    Behavior on color { ColorAnimation { duration: 120 } }
                    Text {
                        id: confirmLabel
                        anchors.centerIn: parent
                        text: root.hasBackend ? backend.confirmText : ""
                        color: "white"
                        font.pixelSize: 13
                        font.bold: true
                    }
                    MouseArea {
                        id: confirmArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: if (root.hasBackend) backend.confirm()
                    }
                }
            }
        }
    }
}

import QtQuick 6.0
import QtQuick.Controls 6.0
import QtQuick.Layouts 6.0
import OrtivexTheme 1.0
import OrtivexLang 1.0

// The card of AppAlertDialog: title bar with close button, kind icon,
// message and one OK button. `backend` is the dialog.
Item {
    id: root
    width: 400
    height: card.height

    readonly property bool hasBackend: typeof backend !== "undefined" && backend !== null
    readonly property string kind: hasBackend ? backend.type : "warning"
    readonly property color accent: kind === "error" ? "#ef4444" : (kind === "info" ? "#3b82f6" : "#f59e0b")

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

        Rectangle {
            id: titleBar
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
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
                text: root.hasBackend ? backend.title : ""
                textFormat: Text.PlainText
                color: Colors.textPrimary
                font.pixelSize: 13
                font.bold: true
            }
            Rectangle {
                id: closeButton
                width: 28; height: 28; radius: 6
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                color: closeArea.containsMouse ? "#ef4444" : "transparent"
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
                    onClicked: if (root.hasBackend) backend.requestClose()
                }
            }
        }

        ColumnLayout {
            id: content
            anchors.top: titleBar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 20
            spacing: 18

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                width: 52; height: 52; radius: 26
                color: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.15)
                border.width: 2
                border.color: root.accent
                Text {
                    anchors.centerIn: parent
                    text: root.kind === "error" ? "\u2715" : (root.kind === "info" ? "i" : "!")
                    color: root.accent
                    font.pixelSize: 22
                    font.weight: Font.Black
                }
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
            Rectangle {
                id: okButton
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 4
                width: okText.implicitWidth + 48
                height: 38
                radius: 8
                color: okArea.containsMouse ? Qt.darker(root.accent, 1.15) : root.accent
                Behavior on color { ColorAnimation { duration: 120 } }
                Text {
                    id: okText
                    anchors.centerIn: parent
                    text: Lang.t("ok")
                    color: "white"
                    font.pixelSize: 13
                    font.bold: true
                }
                MouseArea {
                    id: okArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: if (root.hasBackend) backend.requestClose()
                }
            }
        }
    }
}

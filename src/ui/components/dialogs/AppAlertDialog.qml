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
    // The dialog follows it: the card settles only once its column is laid out.
    implicitHeight: card.height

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

        DialogTitleBar {
            id: titleBar
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            title: root.hasBackend ? backend.title : ""
            closeHoverColor: "#ef4444"
            onCloseClicked: if (root.hasBackend) backend.requestClose()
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
                glyph: root.kind === "error" ? "\u2715" : (root.kind === "info" ? "i" : "!")
                glyphSize: 22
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

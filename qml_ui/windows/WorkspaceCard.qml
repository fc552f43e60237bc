import QtQuick
import QtQuick.Controls
import OrtivexTheme 1.0

// One workspace of the welcome screen: its title and description; a click
// asks the screen to open the launch dialog with the card's variants.
Rectangle {
    id: card

    property string title: ""
    property string description: ""
    property string workspaceName: ""
    // [{ key, title, subtitle }]; empty: the workspace has no variants.
    property var variants: []
    property real scaleFactor: 1.0
    property bool isDarkMode: Theme.darkMode

    signal launchRequested(string title, string workspaceName, var variants)

    objectName: "workspaceCard:" + workspaceName
    implicitHeight: content.implicitHeight + 2 * padding
    readonly property real padding: 20 * scaleFactor
    radius: 16 * scaleFactor
    color: hover.hovered ? (isDarkMode ? "#243247" : "#f8fbff") : (isDarkMode ? "#1e293b" : "#ffffff")
    border.color: hover.hovered ? "#3b82f6" : (isDarkMode ? "#334155" : "#e2e8f0")
    border.width: hover.hovered ? 2 : 1
    Behavior on color { ColorAnimation { duration: 150 } }

    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: card.launchRequested(card.title, card.workspaceName, card.variants) }

    Column {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: card.padding
        spacing: 8 * card.scaleFactor

        Row {
            spacing: 10 * card.scaleFactor
            Rectangle {
                width: 36 * card.scaleFactor
                height: width
                radius: 10 * card.scaleFactor
                color: card.isDarkMode ? "#1e3a8a" : "#dbeafe"
                Text {
                    anchors.centerIn: parent
                    text: card.title.length > 0 ? card.title.charAt(0) : ""
                    color: card.isDarkMode ? "#bfdbfe" : "#1d4ed8"
                    font.pixelSize: 17 * card.scaleFactor
                    font.weight: Font.DemiBold
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: card.title
                color: card.isDarkMode ? "#f1f5f9" : "#0f172a"
                font.pixelSize: 18 * card.scaleFactor
                font.weight: Font.DemiBold
            }
        }
        Text {
            width: parent.width
            text: card.description
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            color: card.isDarkMode ? "#94a3b8" : "#64748b"
            font.pixelSize: 13 * card.scaleFactor
        }
    }
}

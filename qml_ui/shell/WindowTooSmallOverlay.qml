import QtQuick

// Covers the shell window while it is smaller than the layout needs. The
// window sets the texts and the current size; this page has no Lang module.
Rectangle {
    id: root
    readonly property int minUsableWidth: 950
    readonly property int minUsableHeight: 600
    property string titleText: ""
    property string neededText: ""
    property string widthLabel: ""
    property string heightLabel: ""
    property int currentWidth: 0
    property int currentHeight: 0

    color: "#0f172a"

    Column {
        anchors.centerIn: parent
        spacing: 6

        component Line: Text {
            anchors.horizontalCenter: parent.horizontalCenter
            color: "#e2e8f0"
            font.family: "monospace"
            font.pixelSize: 15
        }

        Line { text: root.titleText; font.bold: true }
        Line { text: root.widthLabel + root.currentWidth + root.heightLabel + root.currentHeight }
        Item { width: 1; height: 18 }
        Line { text: root.neededText; font.bold: true }
        Line { text: root.widthLabel + root.minUsableWidth + root.heightLabel + root.minUsableHeight }
    }
}

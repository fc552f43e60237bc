import QtQuick

// The banner at the top of the viewport: the name of the tool that works with
// the Alt key held, or the latest temporary hint. Only the pill takes space;
// clicks beside it reach the 3D view.
Item {
    id: root

    readonly property string label: vtkWidget ? vtkWidget.altGatedToolLabel : ""
    readonly property bool darkMode: vtkWidget ? vtkWidget.darkMode : false

    Rectangle {
        id: pill
        objectName: "hintPill"
        visible: root.label !== ""
        anchors.horizontalCenter: parent.horizontalCenter
        y: 18
        width: Math.min(root.width - 24, caption.implicitWidth + 36)
        height: 38
        radius: 19
        color: root.darkMode ? "#1e293b" : "#ffffff"
        border.color: root.darkMode ? "#475569" : "#cbd5e1"
        opacity: 0.96

        Text {
            id: caption
            anchors.centerIn: parent
            width: Math.min(implicitWidth, pill.width - 24)
            elide: Text.ElideRight
            text: root.label
            color: root.darkMode ? "#e2e8f0" : "#1e293b"
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
    }
}

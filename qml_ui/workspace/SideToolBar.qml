import QtQuick
import OrtivexLang 1.0
import "SideToolLogic.js" as SideTools

// The side tools of the viewport: one column of checkable buttons (angle,
// distance, perimeter, volume, smoothing, density, inflation), at most one on
// at a time; choosing the one that is on turns it off. The brush and volume
// panels stand beside the column while their tool is on.
Item {
    id: root
    property var view: null
    property bool darkMode: false
    property string activeTool: ""

    readonly property color panelColor: darkMode ? "#1f2937" : Qt.rgba(1, 1, 1, 0.95)
    readonly property color panelBorder: darkMode ? "#374151" : "#e2e8f0"
    readonly property color textColor: darkMode ? "#e5e7eb" : "#334155"
    readonly property color accent: "#2563eb"
    readonly property Item activePanel: activeTool === "density" ? remeshPanel
                                      : activeTool === "volume" ? volumePanel
                                      : (activeTool === "smooth" || activeTool === "inflate") ? brushPanel : null

    width: buttons.width + (activePanel ? activePanel.width + 8 : 0)
    height: Math.max(buttons.height, activePanel ? activePanel.height : 0)

    function choose(tool) {
        var next = SideTools.nextTool(activeTool, tool)
        SideTools.switchTool(view, activeTool, next)
        activeTool = next
    }
    // The rectangles the bar covers, in `target`'s coordinates.
    function opaqueRects(target) {
        var rects = []
        var items = activePanel ? [buttons, activePanel] : [buttons]
        for (var i = 0; i < items.length; ++i) {
            var p = items[i].mapToItem(target, 0, 0)
            rects.push(Qt.rect(p.x, p.y, items[i].width, items[i].height))
        }
        return rects
    }
    function turnOff() {
        if (activeTool !== "")
            choose(activeTool)
    }

    Rectangle {
        id: buttons
        width: 104
        height: buttonColumn.height + 12
        radius: 10
        color: root.panelColor
        border.width: 1
        border.color: root.panelBorder

        Column {
            id: buttonColumn
            x: 6
            y: 6
            spacing: 3
            Repeater {
                model: SideTools.order
                Rectangle {
                    objectName: "sideTool_" + modelData
                    readonly property bool checked: root.activeTool === modelData
                    width: 92
                    height: 26
                    radius: 6
                    color: checked ? root.accent
                                   : (mouse.containsMouse ? (root.darkMode ? "#374151" : "#f1f5f9") : "transparent")
                    Text {
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 6
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        text: Lang.t("toolbar_" + modelData)
                        font.pixelSize: 12
                        font.weight: parent.checked ? Font.DemiBold : Font.Normal
                        color: parent.checked ? "#ffffff" : root.textColor
                    }
                    MouseArea {
                        id: mouse
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.choose(modelData)
                    }
                }
            }
        }
    }

    LocalRemeshPanel {
        id: remeshPanel
        objectName: "localRemeshPanel"
        x: buttons.width + 8
        visible: root.activeTool === "density"
        view: root.view
        darkMode: root.darkMode
    }
    LocalBrushPanel {
        id: smoothPanel
        objectName: "localSmoothPanel"
        x: buttons.width + 8
        visible: root.activeTool === "smooth"
        kind: "smooth"
        view: root.view
        darkMode: root.darkMode
    }
    LocalBrushPanel {
        id: inflatePanel
        objectName: "localInflatePanel"
        x: buttons.width + 8
        visible: root.activeTool === "inflate"
        kind: "inflate"
        view: root.view
        darkMode: root.darkMode
    }
    VolumeRegionPanel {
        id: volumePanel
        objectName: "volumeRegionPanel"
        x: buttons.width + 8
        visible: root.activeTool === "volume"
        view: root.view
        darkMode: root.darkMode
    }
    readonly property Item brushPanel: activeTool === "inflate" ? inflatePanel : smoothPanel
}

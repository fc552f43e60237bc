import QtQuick
import OrtivexLang 1.0
import "SideToolLogic.js" as SideTools

// The density brush's panel: brush size and target density. The density
// turns into the target edge length (0 -> 2.0 mm, 100 -> 0.3 mm); size and
// length go to the viewport when the panel is created and on every move.
Rectangle {
    id: root
    property var view: null
    property bool darkMode: false
    property real brushSize: 10.0
    property real density: 76
    readonly property real targetEdgeLength: SideTools.edgeLengthForDensity(density)

    width: 220
    height: column.height + 20
    radius: 10
    color: darkMode ? "#1f2937" : Qt.rgba(1, 1, 1, 0.95)
    border.width: 1
    border.color: darkMode ? "#374151" : "#e2e8f0"

    function send() {
        if (!view)
            return
        view.setLocalRemeshBrushSize(brushSize)
        view.setLocalRemeshTargetDensity(targetEdgeLength)
    }

    Column {
        id: column
        x: 10
        y: 10
        width: root.width - 20
        spacing: 6
        Text {
            text: Lang.t("remesh_yogunluk_fircasi")
            font.pixelSize: 12
            font.bold: true
            color: root.darkMode ? "#e5e7eb" : "#0f172a"
        }
        SideToolSlider {
            objectName: "remeshSizeSlider"
            label: Lang.t("size")
            valueText: Lang.lenText(root.brushSize, 1)
            from: 1
            to: 50
            stepSize: 0.5
            value: root.brushSize
            ink: root.darkMode ? "#d1d5db" : "#475569"
            onMoved: function(v) { root.brushSize = v; root.send() }
        }
        SideToolSlider {
            objectName: "remeshDensitySlider"
            label: Lang.t("remesh_hedef_yogunluk")
            valueText: Math.round(root.density) + " · " + Lang.lenText(root.targetEdgeLength, 2)
            from: 0
            to: 100
            stepSize: 1
            value: root.density
            ink: root.darkMode ? "#d1d5db" : "#475569"
            onMoved: function(v) { root.density = v; root.send() }
        }
    }

    Component.onCompleted: send()
}

import QtQuick
import OrtivexLang 1.0

// The panel of the smoothing or the inflation brush (`kind` "smooth" or
// "inflate"): brush size and strength (smoothing) or amount (inflation, a
// negative amount pushes in). Values go to the viewport when the panel is
// created and on every move.
Rectangle {
    id: root
    property var view: null
    property bool darkMode: false
    property string kind: "smooth"
    readonly property bool inflate: kind === "inflate"
    property real brushSize: 10.0
    property real strength: 4
    property real amount: 1.5

    width: 220
    height: column.height + 20
    radius: 10
    color: darkMode ? "#1f2937" : Qt.rgba(1, 1, 1, 0.95)
    border.width: 1
    border.color: darkMode ? "#374151" : "#e2e8f0"

    function send() {
        if (!view)
            return
        if (inflate) {
            view.setLocalInflateBrushSize(brushSize)
            view.setLocalInflateAmount(amount)
        } else {
            view.setLocalSmoothBrushSize(brushSize)
            view.setLocalSmoothBrushStrength(strength)
        }
    }

    Column {
        id: column
        x: 10
        y: 10
        width: root.width - 20
        spacing: 6
        Text {
            text: Lang.t(root.inflate ? "toolbar_inflate" : "toolbar_smooth")
            font.pixelSize: 12
            font.bold: true
            color: root.darkMode ? "#e5e7eb" : "#0f172a"
        }
        SideToolSlider {
            objectName: root.kind + "SizeSlider"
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
            objectName: root.kind + (root.inflate ? "AmountSlider" : "StrengthSlider")
            label: Lang.t(root.inflate ? "sidetool_amount" : "sculpt_strength_short")
            valueText: root.inflate ? Lang.lenText(root.amount, 1) : Lang.num(root.strength, 0)
            from: root.inflate ? -5 : 1
            to: root.inflate ? 5 : 10
            stepSize: root.inflate ? 0.1 : 1
            value: root.inflate ? root.amount : root.strength
            ink: root.darkMode ? "#d1d5db" : "#475569"
            onMoved: function(v) {
                if (root.inflate)
                    root.amount = v
                else
                    root.strength = v
                root.send()
            }
        }
    }

    Component.onCompleted: send()
}

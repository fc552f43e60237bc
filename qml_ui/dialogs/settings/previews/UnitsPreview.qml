import QtQuick
import OrtivexLang 1.0
import OrtivexTheme 1.0

// A distance measurement labelled in millimetres or inches, two decimals with
// the interface language's decimal separator.
PreviewBase {
    id: p
    readonly property real mm: 123.45 + 20 * Math.sin(phase * 2 * Math.PI)
    readonly property string label: String(value) === "in" ? Lang.num(mm / 25.4, 2) + " in" : Lang.num(mm, 2) + " mm"
    Rectangle {
        x: 34
        y: 70
        width: 180
        height: 2
        color: Theme.colors.primary
    }
    Repeater {
        model: [34, 212]
        Rectangle { required property int modelData; x: modelData; y: 62; width: 2; height: 18; color: Theme.colors.primary }
    }
    Text {
        objectName: "unitsLabel"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 38
        text: p.label
        color: Theme.colors.textPrimary
        font.pixelSize: 14
        font.weight: Font.DemiBold
    }
}

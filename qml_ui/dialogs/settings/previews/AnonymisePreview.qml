import QtQuick
import OrtivexTheme 1.0

// The patient line of a report header: name, identifier and birth-date bars,
// or a pseudonym code with hatched blanks when anonymised.
PreviewBase {
    id: p
    readonly property bool on: String(value) === "true"
    Column {
        anchors.centerIn: parent
        spacing: 8
        Text {
            text: p.on ? "PX-4F2A" : "▇▇▇▇▇ ▇▇▇▇"
            color: Theme.colors.textPrimary
            font.pixelSize: 13
            font.family: p.on ? "monospace" : ""
        }
        Row {
            spacing: 8
            Repeater {
                model: [70, 50]
                Rectangle {
                    required property int modelData
                    width: modelData
                    height: 8
                    radius: 2
                    color: p.on ? "transparent" : Theme.colors.border
                    border.color: Theme.colors.border
                }
            }
        }
    }
}

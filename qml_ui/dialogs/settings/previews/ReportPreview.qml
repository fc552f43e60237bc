import QtQuick
import OrtivexTheme 1.0

// The report header with the clinic's name and logo as printed.
PreviewBase {
    id: p
    readonly property string clinic: bridge ? String(bridge.clinicName || "") : ""
    readonly property string logo: bridge ? String(bridge.clinicLogoPath || "") : ""
    Rectangle {
        anchors.fill: parent
        anchors.margins: 12
        color: "white"
        border.color: "#cbd5e1"
        Image {
            x: 8
            y: 8
            width: 36
            height: 36
            fillMode: Image.PreserveAspectFit
            source: p.logo !== "" ? "file:" + p.logo : ""
        }
        Text {
            x: 52
            y: 14
            text: p.clinic
            color: "#1e293b"
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        Rectangle { x: 8; y: 54; width: parent.width - 16; height: 1; color: "#cbd5e1" }
    }
}

import QtQuick
import QtQuick.Layouts
import OrtivexTheme 1.0

// Message strip: `seviye` "engelleyici" (error colour), "uyari" (warning,
// default) or "bilgi" (information, "i" instead of "!"); an optional action
// button emits actionTriggered.
Rectangle {
    id: banner
    property string seviye: "uyari"
    property string text: ""
    property string actionText: ""
    signal actionTriggered()

    readonly property color tone: seviye === "engelleyici" ? Theme.colors.error
                                : seviye === "bilgi" ? Theme.colors.info : Theme.colors.warning
    visible: text.length > 0
    implicitHeight: row.implicitHeight + 16
    radius: Theme.radius.md
    color: Qt.rgba(tone.r, tone.g, tone.b, 0.12)
    border.color: Qt.rgba(tone.r, tone.g, tone.b, 0.5)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8
        Rectangle {
            Layout.alignment: Qt.AlignTop
            width: 18; height: 18; radius: 9
            color: banner.tone
            Text {
                anchors.centerIn: parent
                text: banner.seviye === "bilgi" ? "i" : "!"
                color: "white"
                font.pixelSize: 12
                font.bold: true
            }
        }
        Text {
            objectName: "bannerText"
            Layout.fillWidth: true
            text: banner.text
            wrapMode: Text.Wrap
            color: Theme.colors.textPrimary
            font.pixelSize: 13
        }
        HkButton {
            objectName: "bannerAction"
            visible: banner.actionText.length > 0
            text: banner.actionText
            variant: "ghost"
            onClicked: banner.actionTriggered()
        }
    }
}

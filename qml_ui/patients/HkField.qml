import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrtivexTheme 1.0
import OrtivexLang 1.0

// Labelled text field: `seviye` "zorunlu" shows a red "*", "onerilen" a
// "recommended" badge; an error (`hata`) replaces the hint and colours the
// frame. `edited` follows every user edit, `committed` the end of editing.
ColumnLayout {
    id: field
    property string label: ""
    property string seviye: "istege_bagli"
    property string hata: ""
    property string ipucu: ""
    property alias text: input.text
    property alias placeholderText: input.placeholderText
    property alias readOnly: input.readOnly
    property bool mono: false
    property alias input: input
    property alias inputEnabled: input.enabled
    signal edited()
    signal committed()

    function odakla() { input.forceActiveFocus() }

    spacing: 4
    RowLayout {
        visible: field.label.length > 0
        spacing: 6
        Text {
            text: field.label
            color: Theme.colors.textSecondary
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
        Text {
            visible: field.seviye === "zorunlu"
            text: "*"
            color: Theme.colors.error
            font.pixelSize: 12
            font.bold: true
        }
        Rectangle {
            visible: field.seviye === "onerilen"
            implicitWidth: recommended.implicitWidth + 10
            implicitHeight: recommended.implicitHeight + 2
            radius: height / 2
            color: Qt.rgba(Theme.colors.info.r, Theme.colors.info.g, Theme.colors.info.b, 0.14)
            Text {
                id: recommended
                anchors.centerIn: parent
                text: Lang.t("hk_onerilen")
                color: Theme.colors.info
                font.pixelSize: 10
            }
        }
    }
    TextField {
        id: input
        Layout.fillWidth: true
        implicitHeight: 34
        font.pixelSize: 13
        font.family: field.mono ? "monospace" : font.family
        color: Theme.colors.textPrimary
        placeholderTextColor: Theme.colors.inputPlaceholder
        selectByMouse: true
        onTextEdited: field.edited()
        onEditingFinished: field.committed()
        background: Rectangle {
            radius: Theme.radius.md
            color: Theme.colors.inputBackground
            border.width: field.hata.length > 0 || input.activeFocus ? 2 : 1
            border.color: field.hata.length > 0 ? Theme.colors.error
                        : input.activeFocus ? Theme.colors.inputBorderFocus : Theme.colors.inputBorder
        }
    }
    Text {
        Layout.fillWidth: true
        visible: text.length > 0
        text: field.hata.length > 0 ? field.hata : field.ipucu
        color: field.hata.length > 0 ? Theme.colors.error : Theme.colors.textTertiary
        wrapMode: Text.Wrap
        font.pixelSize: 11
    }
}

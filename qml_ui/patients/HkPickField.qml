import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrtivexTheme 1.0

// Labelled editable list: offers the names of `model` and accepts free text
// (for names missing from the region lists). `picked` carries the chosen
// name, or on Enter or leaving the field the typed text.
ColumnLayout {
    id: field
    property string label: ""
    property string seviye: "istege_bagli"
    property string hata: ""
    property var model: []
    property string text: ""
    signal picked(string value)

    function odakla() { combo.forceActiveFocus() }
    function choose(value) {
        if (value === field.text)
            return
        field.text = value
        field.picked(value)
    }
    onTextChanged: if (combo.editText !== text) combo.editText = text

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
            font.bold: true
        }
    }
    HkCombo {
        id: combo
        Layout.fillWidth: true
        editable: true
        model: field.model
        onActivated: function(index) { field.choose(field.model[index]) }
        onAccepted: field.choose(editText)
        onActiveFocusChanged: if (!activeFocus && editText !== field.text) field.choose(editText)
        Component.onCompleted: editText = field.text
        background: Rectangle {
            radius: Theme.radius.md
            color: Theme.colors.inputBackground
            border.width: field.hata.length > 0 ? 2 : 1
            border.color: field.hata.length > 0 ? Theme.colors.error : Theme.colors.inputBorder
        }
    }
    Text {
        visible: field.hata.length > 0
        text: field.hata
        color: Theme.colors.error
        font.pixelSize: 11
    }
}

import QtQuick
import QtQuick.Controls
import OrtivexTheme 1.0

// Combo box drawn with the theme's colours instead of the platform palette.
ComboBox {
    id: control
    implicitHeight: 34
    contentItem: TextField {
        leftPadding: 10
        rightPadding: control.indicator.width + 6
        text: control.editable ? control.editText : control.displayText
        enabled: control.editable
        autoScroll: control.editable
        readOnly: control.down
        inputMethodHints: control.inputMethodHints
        validator: control.validator
        selectByMouse: true
        color: Theme.colors.textPrimary
        font.pixelSize: 13
        verticalAlignment: Text.AlignVCenter
        background: null
    }
    background: Rectangle {
        radius: Theme.radius.md
        color: Theme.colors.inputBackground
        border.color: control.activeFocus ? Theme.colors.inputBorderFocus : Theme.colors.inputBorder
    }
    delegate: ItemDelegate {
        width: control.width
        highlighted: control.highlightedIndex === index
        contentItem: Text {
            text: control.textRole ? (Array.isArray(control.model) ? modelData[control.textRole] : model[control.textRole]) : modelData
            color: Theme.colors.textPrimary
            font.pixelSize: 13
            elide: Text.ElideRight
        }
        background: Rectangle { color: highlighted ? Theme.colors.surfaceHover : Theme.colors.surface }
    }
    popup.background: Rectangle {
        color: Theme.colors.surface
        border.color: Theme.colors.border
        radius: Theme.radius.sm
    }
}

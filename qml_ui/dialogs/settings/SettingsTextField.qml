import QtQuick
import QtQuick.Controls
import OrtivexTheme 1.0

// A one-line text field. What the user types is reported (edited) 300 ms
// after the last keystroke, on focus loss and on Enter, never twice for the
// same text and never for a text pushed in from outside; commit() reports at once.
FocusScope {
    id: root

    property string text: ""
    property string placeholder: ""
    property string lastReported: text
    signal edited(string text)

    implicitWidth: Theme.metrics.fieldW
    implicitHeight: Theme.metrics.fieldH

    onTextChanged: {
        lastReported = text
        if (field.text !== text)
            field.text = text
    }
    function commit() {
        pause.stop()
        if (field.text === lastReported)
            return
        lastReported = field.text
        root.edited(field.text)
    }

    Timer { id: pause; interval: 300; onTriggered: root.commit() }
    TextField {
        id: field
        objectName: "field"
        anchors.fill: parent
        focus: true
        text: root.text
        placeholderText: root.placeholder
        font.pixelSize: Theme.metrics.fontBody
        color: Theme.colors.textPrimary
        placeholderTextColor: Theme.colors.inputPlaceholder
        // The style's own background stays white in the dark theme, where
        // the light text would vanish on it.
        background: Rectangle {
            radius: Theme.radius.sm
            color: Theme.colors.inputBackground
            border.width: 1
            border.color: field.activeFocus ? Theme.colors.inputBorderFocus : Theme.colors.inputBorder
            opacity: field.enabled ? 1 : 0.6
        }
        onTextEdited: pause.restart()
        onAccepted: root.commit()
        onActiveFocusChanged: if (!activeFocus) root.commit()
    }
}

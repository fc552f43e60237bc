import QtQuick
import OrtivexTheme 1.0
import OrtivexLang 1.0

// A row of exclusive choices. It never changes its own value: a choice is
// reported (picked) and the owner sets `value`. Left and Right move the
// choice with wrap-around.
FocusScope {
    id: root

    property var options: []   // [{ value, textKey }] or [{ value, text }]
    property var value
    signal picked(string value)

    implicitWidth: choices.width
    implicitHeight: Theme.metrics.ctlH
    activeFocusOnTab: true

    function indexOfValue() {
        for (var i = 0; i < options.length; ++i)
            if (String(options[i].value) === String(value))
                return i
        return -1
    }
    function pickAt(i) {
        if (options.length === 0)
            return
        var n = options.length
        root.picked(String(options[((i % n) + n) % n].value))
    }
    Keys.onLeftPressed: pickAt(indexOfValue() - 1)
    Keys.onRightPressed: pickAt(indexOfValue() + 1)

    Row {
        id: choices
        spacing: Theme.metrics.segGap
        Repeater {
            model: root.options
            delegate: Rectangle {
                required property var modelData
                required property int index
                readonly property bool selected: String(modelData.value) === String(root.value)
                objectName: "segment_" + String(modelData.value)
                height: Theme.metrics.ctlH
                width: Math.max(Theme.metrics.segMinW, label.implicitWidth + 2 * Theme.metrics.segPadH)
                radius: Theme.radius.md
                color: selected ? Theme.colors.primary : (hover.hovered ? Theme.colors.buttonHover : Theme.colors.buttonBackground)
                border.color: selected ? Theme.colors.primary : Theme.colors.border
                border.width: root.activeFocus && selected ? 2 : 1
                Text {
                    id: label
                    anchors.centerIn: parent
                    text: modelData.text !== undefined ? modelData.text : Lang.t(modelData.textKey)
                    color: parent.selected ? Theme.colors.textOnPrimary : Theme.colors.textPrimary
                    font.pixelSize: Theme.metrics.fontLabel
                }
                MouseArea {
                    id: hover
                    readonly property bool hovered: containsMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        root.forceActiveFocus()
                        root.picked(String(modelData.value))
                    }
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import OrtivexTheme 1.0

// An on/off switch. A click is reported (toggled); one turn of the event loop
// later the switch shows whatever the owner's value really is, so a refused
// or normalised write does not leave it showing the wrong state.
FocusScope {
    id: root

    property bool checked: false
    signal toggled(bool value)

    implicitWidth: Theme.metrics.switchW
    implicitHeight: Theme.metrics.switchH
    activeFocusOnTab: true
    Accessible.role: Accessible.CheckBox
    Accessible.checked: checked

    function flip() {
        var wanted = !sw.showing
        sw.showing = wanted
        root.toggled(wanted)
        Qt.callLater(function() { sw.showing = Qt.binding(function() { return root.checked }) })
    }
    Keys.onSpacePressed: flip()
    Keys.onReturnPressed: flip()

    Rectangle {
        id: sw
        objectName: "switch"
        property bool showing: root.checked
        anchors.fill: parent
        radius: height / 2
        color: showing ? Theme.colors.primary : Theme.colors.backgroundTertiary
        border.color: root.activeFocus ? Theme.colors.primary : "transparent"
        Rectangle {
            width: Theme.metrics.knob
            height: width
            radius: width / 2
            color: "white"
            anchors.verticalCenter: parent.verticalCenter
            x: sw.showing ? parent.width - width - Theme.metrics.knobInset : Theme.metrics.knobInset
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                root.forceActiveFocus()
                root.flip()
            }
        }
    }
}

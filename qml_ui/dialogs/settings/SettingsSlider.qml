import QtQuick
import QtQuick.Controls
import OrtivexTheme 1.0
import "SettingsCatalog.js" as Catalog

// A slider with a read-out. Only the user's own movement is reported
// (moved); externalSet() shows an outside value without reporting it, and a
// handle being dragged is never moved from outside.
Item {
    id: root

    property real from: 0
    property real to: 100
    property real stepSize: 1
    property real value: 0
    property string suffix: ""
    property alias pressed: slider.pressed
    signal moved(real value)

    implicitWidth: slider.width + Theme.metrics.readoutGap + readoutText.width
    implicitHeight: Math.max(slider.implicitHeight, Theme.metrics.ctlH)
    activeFocusOnTab: true
    Accessible.role: Accessible.Slider

    function externalSet(v) {
        if (slider.pressed)
            return
        value = Catalog.snap(v, from, to, stepSize)
    }
    Component.onCompleted: value = Catalog.snap(value, from, to, stepSize)

    Slider {
        id: slider
        objectName: "slider"
        width: Theme.metrics.sliderW
        anchors.verticalCenter: parent.verticalCenter
        from: root.from
        to: root.to
        stepSize: root.stepSize
        snapMode: Slider.SnapAlways
        value: root.value
        focus: true
        onMoved: {
            var v = Catalog.snap(slider.value, root.from, root.to, root.stepSize)
            if (v === root.value)
                return
            root.value = v
            root.moved(v)
        }
    }
    Text {
        id: readoutText
        objectName: "readout"
        anchors.left: slider.right
        anchors.leftMargin: Theme.metrics.readoutGap
        anchors.verticalCenter: parent.verticalCenter
        width: Theme.metrics.readoutW
        horizontalAlignment: Text.AlignRight
        text: Catalog.readout(root.value, root.stepSize, root.suffix)
        color: Theme.colors.textSecondary
        font.pixelSize: Theme.metrics.fontLabel
    }
}

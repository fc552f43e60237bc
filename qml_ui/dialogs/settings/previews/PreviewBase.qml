import QtQuick
import OrtivexTheme 1.0

// The common base of the rows' previews: a 248 x 128 drawing that rests
// (phase 0) while its balloon is closed and runs a 2400 ms cycle while it is
// open. `value` is the row's current value; a change of it is reported
// (changed), which keeps the balloon open for a while.
Item {
    id: base
    property var bridge: null
    property var value
    property bool running: false
    property real phase: 0
    signal changed()

    width: 248
    height: 128
    clip: true
    onValueChanged: changed()

    NumberAnimation on phase {
        running: base.running
        from: 0
        to: 1
        duration: 2400
        loops: Animation.Infinite
        onRunningChanged: if (!running) base.phase = 0
    }
    Rectangle {
        anchors.fill: parent
        radius: Theme.radius.lg
        color: Theme.colors.backgroundSecondary
        z: -1
    }
}

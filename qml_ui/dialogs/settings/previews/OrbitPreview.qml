import QtQuick
import OrtivexTheme 1.0

// A dragging mouse and a model turning with it (against the drag when
// inverted), as far as the orbit sensitivity takes it.
PreviewBase {
    id: p
    readonly property var b: bridge || ({})
    readonly property real sign: (b.invertOrbitX === true ? -1 : 1)
    readonly property real gain: Number(b.orbitSensitivity === undefined ? 100 : b.orbitSensitivity) / 100
    readonly property real drag: Math.sin(phase * 2 * Math.PI)
    Rectangle {
        anchors.centerIn: parent
        width: 60
        height: 60
        radius: 8
        color: Theme.colors.primary
        rotation: 40 * p.drag * p.sign * p.gain
        transform: Rotation { axis { x: 1; y: 0; z: 0 } angle: 20 * p.drag * (p.b.invertOrbitY === true ? -1 : 1) }
    }
    Text { x: 124 + 60 * p.drag; y: 96; text: "🖱"; font.pixelSize: 16; color: Theme.colors.textPrimary }
}

import QtQuick
import OrtivexTheme 1.0

// A side panel sliding in and out, or appearing in place when motion is reduced.
PreviewBase {
    id: p
    readonly property bool reduced: String(value) === "true"
    readonly property real shown: p.phase < 0.5 ? 1 : 0
    readonly property real slide: Math.sin(p.phase * Math.PI)
    Rectangle {
        y: 10
        height: parent.height - 20
        width: 80
        radius: 6
        color: Theme.colors.primary
        opacity: p.reduced ? p.shown : 1
        x: p.reduced ? parent.width - width - 10 : parent.width - 10 - width * p.slide
    }
}

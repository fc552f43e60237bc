import QtQuick

// A labelled slider of the side-tool panels. It shows `valueText` next to the
// label and reports pointer positions through `moved`; the owner sets `value`.
Item {
    id: slider
    property string label
    property string valueText
    property real from: 0
    property real to: 1
    property real stepSize: 0
    property real value: 0
    property color ink: "#475569"
    property color accent: "#2563eb"
    property color trackColor: "#e2e8f0"
    signal moved(real value)
    readonly property real fraction: to > from ? Math.max(0, Math.min(1, (value - from) / (to - from))) : 0

    width: parent ? parent.width : 0
    height: 40

    Text {
        width: slider.width
        text: slider.label + ": " + slider.valueText
        elide: Text.ElideRight
        font.pixelSize: 11
        color: slider.ink
    }
    Rectangle {
        id: track
        x: 7
        y: 27
        width: slider.width - 14
        height: 5
        radius: 2.5
        color: slider.trackColor
        Rectangle {
            width: track.width * slider.fraction
            height: track.height
            radius: 2.5
            color: slider.accent
        }
        Rectangle {
            width: 14
            height: 14
            radius: 7
            x: track.width * slider.fraction - width / 2
            anchors.verticalCenter: parent.verticalCenter
            color: slider.accent
            border.width: 2
            border.color: "#ffffff"
        }
    }
    MouseArea {
        objectName: slider.objectName + "Area"
        x: 0
        y: track.y - 12
        width: slider.width
        height: track.height + 24
        cursorShape: Qt.PointingHandCursor
        preventStealing: true
        function report(px) {
            var t = Math.max(0, Math.min(1, (px - track.x) / track.width))
            var v = slider.from + t * (slider.to - slider.from)
            if (slider.stepSize > 0)
                v = slider.from + Math.round((v - slider.from) / slider.stepSize) * slider.stepSize
            slider.moved(Math.max(slider.from, Math.min(slider.to, v)))
        }
        onPressed: function(mouse) { report(mouse.x) }
        onPositionChanged: function(mouse) { if (pressed) report(mouse.x) }
    }
}

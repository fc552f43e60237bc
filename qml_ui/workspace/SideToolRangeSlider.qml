import QtQuick

// A two-handle slider over 0..1 of the side-tool panels. A press moves the
// nearer handle; the handles never cross.
Item {
    id: range
    property string label
    property real first: 0
    property real second: 1
    property color ink: "#475569"
    property color accent: "#2563eb"
    property color trackColor: "#e2e8f0"
    signal moved(real first, real second)

    width: parent ? parent.width : 0
    height: 40

    Text {
        width: range.width
        text: range.label + ": " + Math.round(range.first * 100) + "–" + Math.round(range.second * 100) + " %"
        elide: Text.ElideRight
        font.pixelSize: 11
        color: range.ink
    }
    Rectangle {
        id: track
        x: 7
        y: 27
        width: range.width - 14
        height: 5
        radius: 2.5
        color: range.trackColor
        Rectangle {
            x: track.width * range.first
            width: track.width * (range.second - range.first)
            height: track.height
            color: range.accent
        }
        Repeater {
            model: 2
            Rectangle {
                width: 14
                height: 14
                radius: 7
                x: track.width * (index === 0 ? range.first : range.second) - width / 2
                anchors.verticalCenter: parent.verticalCenter
                color: range.accent
                border.width: 2
                border.color: "#ffffff"
            }
        }
    }
    MouseArea {
        objectName: range.objectName + "Area"
        x: 0
        y: track.y - 12
        width: range.width
        height: track.height + 24
        cursorShape: Qt.PointingHandCursor
        preventStealing: true
        property int handle: 0
        function at(px) {
            return Math.max(0, Math.min(1, (px - track.x) / track.width))
        }
        function report(px) {
            var t = at(px)
            if (handle === 0)
                range.moved(Math.min(t, range.second), range.second)
            else
                range.moved(range.first, Math.max(t, range.first))
        }
        onPressed: function(mouse) {
            var t = at(mouse.x)
            handle = Math.abs(t - range.first) <= Math.abs(t - range.second) && t <= range.second ? 0 : 1
            report(mouse.x)
        }
        onPositionChanged: function(mouse) { if (pressed) report(mouse.x) }
    }
}

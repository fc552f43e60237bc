import QtQuick
import OrtivexLang 1.0

// The volume tool's region: one range slider per axis, as fractions of the
// scan's bounds. Shown, it starts from the whole scan (0..1 on every axis);
// every move sends the box to the viewport.
Rectangle {
    id: root
    property var view: null
    property bool darkMode: false
    property var bounds: [0, 1, 0, 1, 0, 1]

    width: 220
    height: column.height + 20
    radius: 10
    color: darkMode ? "#1f2937" : Qt.rgba(1, 1, 1, 0.95)
    border.width: 1
    border.color: darkMode ? "#374151" : "#e2e8f0"

    function send() {
        if (view)
            view.setVolumeRegionBounds(bounds[0], bounds[1], bounds[2], bounds[3], bounds[4], bounds[5])
    }
    function reset() {
        bounds = [0, 1, 0, 1, 0, 1]
        send()
    }
    function setAxis(axis, first, second) {
        var b = bounds.slice()
        b[2 * axis] = first
        b[2 * axis + 1] = second
        bounds = b
        send()
    }

    Column {
        id: column
        x: 10
        y: 10
        width: root.width - 20
        spacing: 6
        Text {
            text: Lang.t("sidetool_volume_region")
            font.pixelSize: 12
            font.bold: true
            color: root.darkMode ? "#e5e7eb" : "#0f172a"
        }
        Repeater {
            model: ["X", "Y", "Z"]
            SideToolRangeSlider {
                objectName: "volumeRange" + modelData
                label: modelData
                first: root.bounds[2 * index]
                second: root.bounds[2 * index + 1]
                ink: root.darkMode ? "#d1d5db" : "#475569"
                onMoved: function(a, b) { root.setAxis(index, a, b) }
            }
        }
    }

    onVisibleChanged: if (visible) reset()
    Component.onCompleted: if (visible) reset()
}

import QtQuick
import QtQuick.Controls
import OrtivexTheme 1.0

// Frame that loads a step's small animated demonstration.
Rectangle {
    id: frame
    property string source: ""
    radius: Theme.radius.md
    clip: true
    color: Theme.darkMode ? Qt.rgba(1, 1, 1, 0.03) : Qt.rgba(0, 0, 0, 0.025)
    border.width: 1
    border.color: Theme.colors.border

    Loader {
        id: loader
        anchors.fill: parent
        anchors.margins: 6
        asynchronous: true
        source: frame.source
        visible: frame.source !== "" && status === Loader.Ready
        onStatusChanged: if (status === Loader.Error) console.warn("[Tutorial] mini-demo load failed:", frame.source)
    }
    BusyIndicator {
        anchors.centerIn: parent
        running: frame.source !== "" && loader.status === Loader.Loading
        visible: running
    }
    Text {
        anchors.centerIn: parent
        visible: frame.source === ""
        text: "\u2014"
        color: Theme.colors.textTertiary
        font.pixelSize: Typography.bodySmall
    }
}

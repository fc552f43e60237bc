import QtQuick
import OrtivexTheme 1.0

// One entry of the settings dialog's topic rail; while searching it shows the
// number of hits in its panel.
Rectangle {
    id: tab
    property int index: 0
    property string title: ""
    property bool current: false
    property bool focused: false
    property bool searching: false
    property int hits: 0
    signal picked()

    objectName: "settingsTab_" + index
    height: Theme.metrics.railItem
    radius: Theme.radius.md
    color: current ? Theme.colors.surfaceHover : "transparent"
    border.color: current && focused ? Theme.colors.primary : "transparent"
    Accessible.role: Accessible.PageTab
    Accessible.name: title

    Text {
        objectName: "railTitle"
        anchors.left: parent.left
        anchors.leftMargin: Theme.metrics.railPad
        anchors.right: parent.right
        anchors.rightMargin: Theme.metrics.railPad + (tab.searching ? Theme.metrics.hitBadge + 4 : 0)
        anchors.verticalCenter: parent.verticalCenter
        // The longer topic names of some languages ("Güncellemeler ve
        // tanılama") are set a little smaller rather than cut off.
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: Theme.metrics.fontTip
        elide: Text.ElideRight
        text: tab.title
        color: Theme.colors.textPrimary
        font.pixelSize: Theme.metrics.fontBody
    }
    SettingsBadge {
        objectName: "hitCount"
        anchors.right: parent.right
        anchors.rightMargin: Theme.metrics.railPad
        anchors.verticalCenter: parent.verticalCenter
        visible: tab.searching
        text: String(tab.hits)
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: tab.picked()
    }
}

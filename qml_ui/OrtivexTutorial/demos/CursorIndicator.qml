import QtQuick
import OrtivexTheme 1.0

// The hand cursor of the demonstrations, with a left-button pip and an
// optional caption bar along the bottom of its parent.
Item {
    id: indicator
    anchors.fill: parent
    property real cursorX: 0
    property real cursorY: 0
    property bool lmbDown: false
    property string captionText: ""
    property bool showLmbPip: true
    property bool showCaption: true
    property color cursorColor: "#ffffff"
    property color outlineColor: "#0f172a"
    property color accentColor: Theme.colors.primary

    Item {
        x: indicator.cursorX - 6
        y: indicator.cursorY - 2
        width: 18
        height: 22
        Behavior on x { NumberAnimation { duration: 420; easing.type: Easing.InOutQuad } }
        Behavior on y { NumberAnimation { duration: 420; easing.type: Easing.InOutQuad } }
        Rectangle { // palm
            x: 2; y: 8; width: 14; height: 13; radius: 5
            color: indicator.cursorColor
            border.color: indicator.outlineColor
            border.width: 1.2
        }
        Rectangle { // pointing finger
            x: 4; y: 0; width: 5; height: 12; radius: 2.5
            color: indicator.cursorColor
            border.color: indicator.outlineColor
            border.width: 1.2
        }
        Rectangle { // left-button pip
            visible: indicator.showLmbPip
            x: 11; y: 10; width: 5; height: 5; radius: 2.5
            color: indicator.lmbDown ? indicator.accentColor : "transparent"
            border.color: indicator.accentColor
            border.width: 1
        }
    }
    Rectangle {
        visible: indicator.showCaption && indicator.captionText !== ""
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 22
        radius: 4
        color: Theme.darkMode ? Qt.rgba(0, 0, 0, 0.45) : Qt.rgba(1, 1, 1, 0.8)
        Text {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            text: indicator.captionText
            color: Theme.colors.textPrimary
            font.family: Typography.fontFamily
            font.pixelSize: Typography.caption
        }
    }
}

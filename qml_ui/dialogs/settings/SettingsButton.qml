import QtQuick
import OrtivexTheme 1.0

// The panels' action button: 28 px high, the text plus 20 px wide; a primary
// or danger button is filled, the others use the button background.
Rectangle {
    id: root
    property string text: ""
    property bool primary: false
    property bool danger: false
    signal clicked()

    implicitHeight: Math.round(28 * Theme.k)
    implicitWidth: label.implicitWidth + Math.round(20 * Theme.k)
    radius: Theme.radius.md
    opacity: enabled ? 1 : 0.5
    color: danger ? Theme.colors.error : primary ? Theme.colors.primary
                  : (hover.hovered ? Theme.colors.buttonHover : Theme.colors.buttonBackground)
    border.color: danger ? Theme.colors.error : primary ? Theme.colors.primary : Theme.colors.border
    activeFocusOnTab: enabled
    Accessible.role: Accessible.Button
    Accessible.name: text
    Keys.onSpacePressed: if (enabled) root.clicked()
    Keys.onReturnPressed: if (enabled) root.clicked()

    Text {
        id: label
        anchors.centerIn: parent
        text: root.text
        color: root.primary || root.danger ? Theme.colors.textOnPrimary : Theme.colors.textPrimary
        font.pixelSize: Math.round(12 * Theme.k)
    }
    // A MouseArea rather than a tap handler: it takes the press, so the page
    // beneath a modal dialog never sees it.
    MouseArea {
        id: hover
        readonly property bool hovered: containsMouse
        anchors.fill: parent
        hoverEnabled: true
        enabled: root.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}

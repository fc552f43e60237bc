import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrtivexTheme 1.0
import OrtivexLang 1.0

// One setting: title and tip on the left, its control (the row's content) on
// the right, or below when stacked. Unavailable rows are dimmed, take neither
// clicks nor focus and explain themselves in a tooltip; partial rows add their
// limitation to the tip. A row with a demo shows it in a balloon while the
// pointer is over the row and for 3 s after the demo reports a change.
Item {
    id: root

    property string title: ""
    property string tip: ""
    property bool isNew: false
    property string availability: "available"
    property string limitation: ""
    property string unavailableTip: Lang.t("settings_unavailable_tip")
    property bool stacked: false
    property Component demo: null
    default property alias content: controlHost.data

    readonly property bool unavailable: availability === "unavailable"
    readonly property string shownTip: availability === "partial" && limitation !== ""
                                       ? (tip !== "" ? tip + " — " + limitation : limitation) : tip
    // The balloon is a popup of the window: it closes with the row's page, not by itself.
    readonly property bool balloonWanted: demo !== null && !unavailable && visible
                                          && (hover.hovered || demoLinger.running)

    implicitHeight: layout.implicitHeight + 2 * Theme.metrics.rowPadV
    Layout.fillWidth: true
    opacity: unavailable ? 0.45 : 1

    // Gives the row's title to its control as accessible name, unless it has one.
    function nameControls() {
        for (var i = 0; i < controlHost.children.length; ++i) {
            var c = controlHost.children[i]
            if (c.Accessible && (!c.Accessible.name || c.Accessible.name === ""))
                c.Accessible.name = root.title
        }
    }
    Component.onCompleted: nameControls()

    GridLayout {
        id: layout
        anchors.fill: parent
        anchors.topMargin: Theme.metrics.rowPadV
        anchors.bottomMargin: Theme.metrics.rowPadV
        anchors.leftMargin: Theme.metrics.rowPadH
        anchors.rightMargin: Theme.metrics.rowPadH
        columns: root.stacked ? 1 : 2
        columnSpacing: Theme.metrics.rowGap
        rowSpacing: Theme.metrics.stackGap
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            RowLayout {
                spacing: 6
                Text {
                    objectName: "rowTitle"
                    text: root.title
                    color: Theme.colors.textPrimary
                    font.pixelSize: Theme.metrics.fontRow
                }
                SettingsBadge { visible: root.isNew; text: Lang.t("settings_new"); tone: "primary" }
                SettingsBadge { visible: root.unavailable; text: Lang.t("settings_soon") }
            }
            Text {
                objectName: "rowTip"
                Layout.fillWidth: true
                visible: text !== ""
                text: root.shownTip
                wrapMode: Text.WordWrap
                color: Theme.colors.textSecondary
                font.pixelSize: Theme.metrics.fontTip
            }
        }
        Item {
            id: controlHost
            enabled: !root.unavailable
            Layout.alignment: root.stacked ? Qt.AlignLeft : (Qt.AlignRight | Qt.AlignVCenter)
            Layout.fillWidth: root.stacked
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
    }
    HoverHandler { id: hover; cursorShape: Qt.ArrowCursor }
    ToolTip.visible: root.unavailable && hover.hovered
    ToolTip.delay: 400
    ToolTip.timeout: 6000
    ToolTip.text: root.unavailableTip

    // Keeps the preview open for 3 s, as after a change of the preview's value.
    function lingerPreview() { demoLinger.restart() }
    Timer { id: demoLinger; interval: 3000 }
    Timer { id: balloonClose; interval: 180; onTriggered: balloon.close() }
    onBalloonWantedChanged: {
        if (balloonWanted) {
            balloonClose.stop()
            balloon.open()
        } else if (!visible) {
            balloonClose.stop()
            balloon.close()
        } else {
            balloonClose.restart()
        }
    }
    Popup {
        id: balloon
        objectName: "previewBalloon"
        width: 248
        height: 128
        padding: 0
        closePolicy: Popup.NoAutoClose
        readonly property var origin: root.mapToItem(null, 0, 0)
        y: origin.y >= height + 8 ? -height - 8 : root.height + 8
        x: Math.max(0, root.width - width - Theme.metrics.rowPadH)
        background: Rectangle {
            radius: Theme.radius.lg
            color: Theme.colors.surfaceElevated
            border.color: Theme.colors.border
        }
        contentItem: Loader {
            active: balloon.visible
            sourceComponent: root.demo
            onLoaded: {
                if (item.running !== undefined)
                    item.running = Qt.binding(function() { return balloon.opened })
                if (item.changed !== undefined)
                    item.changed.connect(root.lingerPreview)
            }
        }
    }
}

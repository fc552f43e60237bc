import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Fusion
import OrtivexTheme
import OrtivexLang

// The steps of one session beside its replay: controls, timeline, the
// current record, the replayed state and the mesh interaction points.
Item {
    id: view
    objectName: "lvFlowView"
    readonly property var rec: viewer.replayRecord

    function followReplay() {
        var row = viewer.flow.rowForSource(viewer.replaySourceIndex)
        if (row >= 0)
            flowList.positionViewAtIndex(row, ListView.Contain)
        meshCanvas.requestPaint()
    }
    Connections {
        target: viewer
        function onReplayChanged() { view.followReplay() }
        function onCurrentSessionChanged() { view.followReplay() }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 10
            spacing: 8
            ComboBox {
                objectName: "lvFlowSessionCombo"
                Layout.preferredWidth: 320
                textRole: "label"
                model: viewer.sessions
                currentIndex: viewer.currentSession
                onActivated: (i) => viewer.currentSession = i
            }
            CheckBox {
                objectName: "lvFlowShowNoiseCheck"
                text: Lang.t("lv_flow_show_noise")
                checked: viewer.flowShowNoise
                onToggled: viewer.flowShowNoise = checked
            }
            Item { Layout.fillWidth: true }
            Text { text: Lang.t("lv_flow_steps").arg(viewer.flow.count); color: Theme.colors.textSecondary }
        }

        SplitView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            ListView {
                id: flowList
                objectName: "lvFlowList"
                SplitView.preferredWidth: parent.width * 0.42
                SplitView.minimumWidth: 300
                clip: true
                model: viewer.flow
                ScrollBar.vertical: ScrollBar {}
                delegate: Item {
                    id: step
                    required property int sourceIndex
                    required property string title
                    required property string time
                    required property string flow
                    required property int severity
                    required property string severityColor
                    required property string categoryColor
                    required property var deltaMs
                    required property bool beforeError
                    objectName: "lvFlowRow"
                    width: flowList.width
                    height: 44
                    readonly property bool current: sourceIndex === viewer.replaySourceIndex
                    Rectangle {
                        anchors.fill: parent
                        color: step.current ? Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.18) : "transparent"
                    }
                    Text {
                        x: 6
                        width: 70
                        anchors.verticalCenter: parent.verticalCenter
                        horizontalAlignment: Text.AlignRight
                        text: step.deltaMs >= 0 ? "+" + viewer.formatDuration(step.deltaMs) : ""
                        font.pixelSize: 10
                        font.bold: step.deltaMs > 60000
                        color: step.deltaMs > 60000 ? Theme.colors.warning : Theme.colors.textTertiary
                    }
                    Rectangle { x: 88; width: 2; height: parent.height; color: Theme.colors.border }
                    Rectangle {
                        readonly property int size: (step.flow === "milestone" || step.severity >= 2) ? 14 : 8
                        x: 89 - size / 2
                        anchors.verticalCenter: parent.verticalCenter
                        width: size
                        height: size
                        radius: size / 2
                        color: step.severity >= 2 ? step.severityColor : step.categoryColor
                    }
                    ColumnLayout {
                        x: 104
                        width: parent.width - 110
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 0
                        Text {
                            Layout.fillWidth: true
                            text: step.title
                            elide: Text.ElideRight
                            color: step.severity >= 3 ? Theme.colors.error : Theme.colors.textPrimary
                            font.bold: step.flow === "milestone"
                        }
                        Text {
                            text: step.time + (step.beforeError ? " · " + Lang.t("lv_flow_before_error") : "")
                            font.pixelSize: 10
                            color: step.beforeError ? Theme.colors.error : Theme.colors.textSecondary
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: { viewer.pause(); viewer.seekToSource(step.sourceIndex) }
                    }
                }
            }

            ScrollView {
                id: replayPane
                SplitView.fillWidth: true
                contentWidth: availableWidth
                clip: true
                ColumnLayout {
                    width: replayPane.availableWidth - 24
                    x: 12
                    spacing: 10
                    Item { implicitHeight: 2 }
                    RowLayout {
                        spacing: 6
                        LvButton { objectName: "lvReplayFirstButton"; compact: true; text: "|◀"; onClicked: { viewer.pause(); viewer.seek(0) } }
                        LvButton { objectName: "lvReplayBackButton"; compact: true; text: "◀"; onClicked: viewer.stepBack() }
                        LvButton {
                            objectName: "lvReplayPlayButton"
                            compact: true
                            primary: true
                            text: viewer.playing ? "⏸" : "▶"
                            enabled: viewer.replayLength > 1
                            onClicked: viewer.togglePlay()
                        }
                        LvButton { objectName: "lvReplayForwardButton"; compact: true; text: "▶|"; onClicked: viewer.stepForward() }
                        Item { implicitWidth: 12 }
                        Repeater {
                            model: [1, 4, 16]
                            LvButton {
                                required property int modelData
                                objectName: "lvReplaySpeed" + modelData
                                compact: true
                                text: modelData + "×"
                                checked: viewer.speed === modelData
                                onClicked: viewer.speed = modelData
                            }
                        }
                        CheckBox {
                            objectName: "lvSkipGapsCheck"
                            text: Lang.t("lv_skip_gaps")
                            checked: viewer.skipGaps
                            onToggled: viewer.skipGaps = checked
                        }
                    }
                    Text {
                        objectName: "lvReplayPosText"
                        text: Lang.t("lv_replay_pos").arg(viewer.replayPos + 1).arg(viewer.replayLength)
                              + (view.rec.elapsed ? "  ·  " + view.rec.elapsed + " / " + view.rec.total : "")
                        color: Theme.colors.textSecondary
                    }
                    Item {
                        Layout.fillWidth: true
                        implicitHeight: 40
                        Item {
                            id: marks
                            anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: 8; rightMargin: 8 }
                            height: 14
                            Repeater {
                                model: viewer.replayMarks
                                Rectangle {
                                    required property var modelData
                                    width: modelData.error ? 3 : 2
                                    height: modelData.error ? 14 : 8
                                    y: 14 - height
                                    x: modelData.pos * marks.width - width / 2
                                    color: modelData.color
                                }
                            }
                        }
                        Slider {
                            objectName: "lvReplaySlider"
                            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                            from: 0
                            to: Math.max(1, viewer.replayLength - 1)
                            stepSize: 1
                            value: viewer.replayPos
                            onMoved: viewer.seek(Math.round(value))
                        }
                    }
                    Rectangle {
                        objectName: "lvReplayRecordCard"
                        Layout.fillWidth: true
                        implicitHeight: 58
                        radius: Theme.radius.md
                        color: Theme.colors.surface
                        border.color: view.rec.severityColor || Theme.colors.border
                        ColumnLayout {
                            anchors { fill: parent; margins: 8 }
                            spacing: 2
                            Text {
                                objectName: "lvReplayTitle"
                                Layout.fillWidth: true
                                text: view.rec.title || ""
                                font.bold: true
                                elide: Text.ElideRight
                                color: Theme.colors.textPrimary
                            }
                            Text {
                                text: (view.rec.time || "") + " · " + (view.rec.event || "")
                                font.pixelSize: 11
                                color: Theme.colors.textSecondary
                            }
                        }
                    }
                    LvSectionTitle { text: Lang.t("lv_detail_state") }
                    Text {
                        visible: viewer.replayState.length === 0
                        text: Lang.t("lv_state_empty")
                        color: Theme.colors.textSecondary
                    }
                    Repeater {
                        model: viewer.replayState
                        RowLayout {
                            required property var modelData
                            Layout.fillWidth: true
                            Text {
                                text: modelData.label
                                Layout.preferredWidth: 180
                                elide: Text.ElideRight
                                color: modelData.alert ? Theme.colors.error : Theme.colors.textSecondary
                                font.bold: modelData.alert
                            }
                            Text {
                                text: modelData.value
                                Layout.fillWidth: true
                                wrapMode: Text.WordWrap
                                color: modelData.alert ? Theme.colors.error : Theme.colors.textPrimary
                                font.bold: modelData.alert
                            }
                        }
                    }
                    RowLayout {
                        spacing: 6
                        LvButton { objectName: "lvMeshPlaneXY"; compact: true; text: "XY"; checked: viewer.meshPlane === "xy"; onClicked: viewer.meshPlane = "xy" }
                        LvButton { objectName: "lvMeshPlaneXZ"; compact: true; text: "XZ"; checked: viewer.meshPlane === "xz"; onClicked: viewer.meshPlane = "xz" }
                        Text {
                            text: viewer.meshPointTotal === 0 ? Lang.t("lv_mesh_empty")
                                  : Lang.t("lv_mesh_count").arg(viewer.meshPoints.length).arg(viewer.meshPointTotal)
                            color: Theme.colors.textSecondary
                        }
                    }
                    Canvas {
                        id: meshCanvas
                        objectName: "lvMeshCanvas"
                        Layout.preferredWidth: Math.min(replayPane.availableWidth - 24, 360)
                        Layout.preferredHeight: Layout.preferredWidth
                        onPaint: {
                            var ctx = getContext("2d")
                            ctx.reset()
                            ctx.fillStyle = Theme.colors.backgroundSecondary
                            ctx.fillRect(0, 0, width, height)
                            ctx.strokeStyle = Theme.colors.border
                            ctx.lineWidth = 1
                            for (var g = 1; g < 4; ++g) {
                                ctx.beginPath(); ctx.moveTo(g * width / 4, 0); ctx.lineTo(g * width / 4, height); ctx.stroke()
                                ctx.beginPath(); ctx.moveTo(0, g * height / 4); ctx.lineTo(width, g * height / 4); ctx.stroke()
                            }
                            var points = viewer.meshPoints
                            var n = points.length
                            for (var i = 0; i < n; ++i) {
                                var p = points[i]
                                var px = p.u * width
                                var py = (1 - p.v) * height
                                if (p.last) {
                                    ctx.globalAlpha = 1
                                    ctx.fillStyle = Theme.colors.primary
                                    ctx.beginPath(); ctx.arc(px, py, 4, 0, 2 * Math.PI); ctx.fill()
                                    ctx.strokeStyle = Theme.colors.primary
                                    ctx.beginPath(); ctx.arc(px, py, 8, 0, 2 * Math.PI); ctx.stroke()
                                } else {
                                    ctx.globalAlpha = 0.15 + 0.6 * (i + 1) / n
                                    ctx.fillStyle = Theme.colors.textSecondary
                                    ctx.fillRect(px - 1.5, py - 1.5, 3, 3)
                                }
                            }
                            ctx.globalAlpha = 1
                        }
                    }
                    Item { implicitHeight: 12 }
                }
            }
        }
    }
}

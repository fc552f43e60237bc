import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Fusion
import OrtivexTheme
import OrtivexLang

// Figures of the loaded log, its most frequent problems and its sessions.
ScrollView {
    id: view
    objectName: "lvSummaryView"
    signal openRecords()
    signal openFlow()
    readonly property var s: viewer.summary
    contentWidth: availableWidth
    clip: true

    ColumnLayout {
        width: view.availableWidth
        spacing: 14

        GridLayout {
            Layout.fillWidth: true
            Layout.margins: 14
            columns: Math.max(1, Math.floor((view.availableWidth - 28) / 230))
            columnSpacing: 10
            rowSpacing: 10
            LvCard {
                objectName: "lvCardRecords"
                Layout.fillWidth: true
                title: Lang.t("lv_card_records")
                value: String(view.s.records || 0)
                sub: (view.s.sources || 0) + " · " + (view.s.skipped || 0)
            }
            LvCard {
                objectName: "lvCardSessions"
                Layout.fillWidth: true
                title: Lang.t("lv_card_sessions")
                value: String(view.s.sessions || 0)
                sub: "app_launch × " + (view.s.appLaunches || 0)
            }
            LvCard {
                Layout.fillWidth: true
                title: Lang.t("lv_card_duration")
                value: view.s.totalDuration || ""
                sub: "Ø " + (view.s.avgDuration || "")
            }
            LvCard {
                objectName: "lvCardErrors"
                Layout.fillWidth: true
                title: Lang.t("lv_card_errors")
                value: String(view.s.errors || 0)
                sub: "critical × " + (view.s.criticals || 0)
                alert: (view.s.errors || 0) > 0
            }
            LvCard {
                Layout.fillWidth: true
                title: Lang.t("lv_card_warnings")
                value: String(view.s.warnings || 0)
                accent: Theme.colors.warning
            }
            LvCard {
                objectName: "lvCardUnclean"
                Layout.fillWidth: true
                title: Lang.t("lv_card_unclean")
                value: String(view.s.unclean || 0)
                alert: (view.s.unclean || 0) > 0
            }
            LvCard {
                Layout.fillWidth: true
                title: Lang.t("lv_card_versions")
                value: view.s.versions || "—"
                sub: view.s.oses || ""
            }
            LvCard {
                Layout.fillWidth: true
                title: Lang.t("lv_card_range")
                value: view.s.range || "—"
                sub: (view.s.first || "") + " – " + (view.s.last || "")
            }
        }

        LvSectionTitle { Layout.leftMargin: 14; text: Lang.t("lv_top_problems") }
        Text {
            Layout.leftMargin: 14
            visible: !view.s.topProblems || view.s.topProblems.length === 0
            text: Lang.t("lv_top_problems_none")
            color: Theme.colors.textSecondary
        }
        Repeater {
            model: view.s.topProblems || []
            Rectangle {
                required property var modelData
                objectName: "lvProblemRow"
                Layout.fillWidth: true
                Layout.leftMargin: 14
                Layout.rightMargin: 14
                implicitHeight: problemColumn.implicitHeight + 16
                radius: Theme.radius.md
                color: problemMouse.containsMouse ? Theme.colors.surfaceHover : Theme.colors.surface
                border.color: Theme.colors.border
                ColumnLayout {
                    id: problemColumn
                    anchors { fill: parent; margins: 8 }
                    spacing: 2
                    RowLayout {
                        spacing: 8
                        LvChip { text: modelData.severityLabel; tint: modelData.severityColor }
                        Text {
                            Layout.fillWidth: true
                            text: modelData.title
                            font.bold: true
                            color: Theme.colors.textPrimary
                            elide: Text.ElideRight
                        }
                        Text { text: "× " + modelData.count; color: Theme.colors.textPrimary; font.bold: true }
                    }
                    Text {
                        text: modelData.event + " · " + modelData.lastTime
                        font.pixelSize: 11
                        color: Theme.colors.textSecondary
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: modelData.explain !== ""
                        text: Lang.t("lv_possible_cause") + ": " + modelData.explain
                        wrapMode: Text.WordWrap
                        font.pixelSize: 12
                        color: Theme.colors.textSecondary
                    }
                }
                MouseArea {
                    id: problemMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: {
                        viewer.eventFilter = modelData.event
                        view.openRecords()
                    }
                }
            }
        }

        LvSectionTitle { Layout.leftMargin: 14; text: Lang.t("lv_sessions_title") }
        Repeater {
            model: viewer.sessions
            Rectangle {
                required property var modelData
                objectName: "lvSessionRow"
                Layout.fillWidth: true
                Layout.leftMargin: 14
                Layout.rightMargin: 14
                implicitHeight: 40
                radius: Theme.radius.md
                color: sessionMouse.containsMouse ? Theme.colors.surfaceHover : Theme.colors.surface
                border.color: Theme.colors.border
                RowLayout {
                    anchors { fill: parent; leftMargin: 10; rightMargin: 10 }
                    spacing: 10
                    Text { text: "#" + (modelData.index + 1); font.bold: true; color: Theme.colors.textPrimary }
                    Text { text: modelData.start; color: Theme.colors.textPrimary }
                    Text { text: modelData.duration; color: Theme.colors.textSecondary }
                    Text { text: modelData.version; color: Theme.colors.textSecondary }
                    Text { text: modelData.os; color: Theme.colors.textSecondary }
                    Text { text: String(modelData.count); color: Theme.colors.textSecondary }
                    Item { Layout.fillWidth: true }
                    LvChip { visible: modelData.errors > 0; text: "✕ " + modelData.errors; tint: Theme.colors.error }
                    LvChip { visible: modelData.warnings > 0; text: "! " + modelData.warnings; tint: Theme.colors.warning }
                    LvChip { visible: modelData.unclean; text: Lang.t("lv_chip_unclean"); tint: Theme.colors.error }
                    LvChip { visible: modelData.virtual; text: Lang.t("lv_chip_virtual") }
                }
                MouseArea {
                    id: sessionMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: {
                        viewer.currentSession = modelData.index
                        view.openFlow()
                    }
                }
            }
        }
        Item { implicitHeight: 14 }
    }
}

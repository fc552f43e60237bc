import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Fusion
import OrtivexTheme
import OrtivexLang

// The log viewer: top bar, optional remote panel and three views over the
// controller "viewer". Layout and binding only; the data lives in C++.
Pane {
    id: root
    objectName: "logViewerRoot"
    implicitWidth: 1360
    implicitHeight: 860
    padding: 0

    property int currentTab: 0
    property bool remoteOpen: false

    palette.window: Theme.colors.background
    palette.base: Theme.colors.inputBackground
    palette.alternateBase: Theme.colors.backgroundSecondary
    palette.text: Theme.colors.textPrimary
    palette.windowText: Theme.colors.textPrimary
    palette.button: Theme.colors.buttonBackground
    palette.buttonText: Theme.colors.textPrimary
    palette.highlight: Theme.colors.primary
    palette.highlightedText: Theme.colors.textOnPrimary
    palette.mid: Theme.colors.border
    palette.dark: Theme.colors.borderDark

    background: Rectangle { color: Theme.colors.background }

    Component.onCompleted: {
        if (typeof _langBridge !== "undefined" && _langBridge)
            Theme.setDarkMode(_langBridge.darkMode)
    }
    Connections {
        target: typeof _langBridge !== "undefined" ? _langBridge : null
        ignoreUnknownSignals: true
        function onDarkModeChanged(dark) { Theme.setDarkMode(dark) }
    }
    Binding { target: viewer; property: "language"; value: Lang._lang }

    function openTab(tab) { currentTab = tab }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // ---- top bar ----
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 56
            color: Theme.colors.surface
            border.color: Theme.colors.border
            RowLayout {
                anchors { fill: parent; leftMargin: 16; rightMargin: 16 }
                spacing: 10
                ColumnLayout {
                    spacing: 0
                    Layout.maximumWidth: 320
                    Text {
                        text: Lang.t("lv_window_title")
                        font.pixelSize: 16
                        font.bold: true
                        color: Theme.colors.textPrimary
                    }
                    Text {
                        objectName: "lvSourceNames"
                        Layout.fillWidth: true
                        text: viewer.sourceNames.length > 0 ? viewer.sourceNames.join(", ") : Lang.t("lv_no_source")
                        font.pixelSize: 11
                        color: Theme.colors.textSecondary
                        elide: Text.ElideMiddle
                    }
                }
                LvButton {
                    objectName: "lvOpenLocalButton"
                    text: Lang.t("lv_open_local")
                    primary: true
                    enabled: !viewer.busy
                    onClicked: viewer.openLocalFiles()
                }
                LvButton {
                    objectName: "lvRemoteButton"
                    text: Lang.t("lv_remote")
                    visible: viewer.remoteAvailable
                    checked: root.remoteOpen
                    onClicked: {
                        root.remoteOpen = !root.remoteOpen
                        if (root.remoteOpen && viewer.devices.length === 0)
                            viewer.refreshDevices()
                    }
                }
                LvButton {
                    objectName: "lvClearButton"
                    text: Lang.t("lv_clear")
                    enabled: viewer.recordCount > 0 && !viewer.busy
                    onClicked: viewer.clearAll()
                }
                BusyIndicator {
                    objectName: "lvBusyIndicator"
                    running: viewer.busy || viewer.remoteBusy
                    visible: running
                    implicitWidth: 24
                    implicitHeight: 24
                }
                Text {
                    objectName: "lvStatusText"
                    Layout.fillWidth: true
                    text: viewer.status
                    color: Theme.colors.textSecondary
                    font.pixelSize: 12
                    elide: Text.ElideRight
                }
                LvButton {
                    objectName: "lvExportJsonlButton"
                    text: Lang.t("lv_export_jsonl")
                    enabled: viewer.records.count > 0
                    onClicked: viewer.exportFiltered("jsonl")
                }
                LvButton {
                    objectName: "lvExportCsvButton"
                    text: Lang.t("lv_export_csv")
                    enabled: viewer.records.count > 0
                    onClicked: viewer.exportFiltered("csv")
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            LogRemotePanel {
                objectName: "lvRemotePanel"
                visible: root.remoteOpen && viewer.remoteAvailable
                Layout.preferredWidth: 320
                Layout.fillHeight: true
                onCloseRequested: root.remoteOpen = false
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0

                RowLayout {
                    visible: viewer.recordCount > 0
                    Layout.margins: 10
                    spacing: 6
                    Repeater {
                        model: [
                            { key: "lv_tab_summary", name: "lvTabSummary" },
                            { key: "lv_tab_records", name: "lvTabRecords" },
                            { key: "lv_tab_flow", name: "lvTabFlow" }
                        ]
                        LvButton {
                            required property var modelData
                            required property int index
                            objectName: modelData.name
                            text: Lang.t(modelData.key)
                            checked: root.currentTab === index
                            onClicked: root.currentTab = index
                        }
                    }
                }

                StackLayout {
                    visible: viewer.recordCount > 0
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    currentIndex: root.currentTab
                    LogSummaryView {
                        onOpenRecords: root.currentTab = 1
                        onOpenFlow: root.currentTab = 2
                    }
                    LogRecordsView {
                        onOpenFlow: root.currentTab = 2
                    }
                    LogFlowView {}
                }

                // ---- empty state ----
                Item {
                    visible: viewer.recordCount === 0
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    ColumnLayout {
                        anchors.centerIn: parent
                        spacing: 12
                        Text {
                            objectName: "lvEmptyTitle"
                            Layout.alignment: Qt.AlignHCenter
                            text: Lang.t("lv_empty_title")
                            font.pixelSize: 18
                            font.bold: true
                            color: Theme.colors.textPrimary
                        }
                        Text {
                            Layout.alignment: Qt.AlignHCenter
                            text: Lang.t("lv_empty_hint")
                            color: Theme.colors.textSecondary
                        }
                        RowLayout {
                            Layout.alignment: Qt.AlignHCenter
                            LvButton {
                                objectName: "lvEmptyOpenLocalButton"
                                text: Lang.t("lv_open_local")
                                primary: true
                                enabled: !viewer.busy
                                onClicked: viewer.openLocalFiles()
                            }
                            LvButton {
                                objectName: "lvEmptyRemoteButton"
                                text: Lang.t("lv_remote")
                                visible: viewer.remoteAvailable
                                onClicked: {
                                    root.remoteOpen = true
                                    if (viewer.devices.length === 0)
                                        viewer.refreshDevices()
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

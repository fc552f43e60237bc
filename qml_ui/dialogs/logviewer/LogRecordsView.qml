import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Fusion
import OrtivexTheme
import OrtivexLang

// The filtered record table beside the selected record's detail.
Item {
    id: view
    objectName: "lvRecordsView"
    signal openFlow()
    readonly property var d: viewer.selectedDetail

    function followSelection() {
        if (viewer.selectedIndex < 0)
            return
        var row = viewer.records.rowForSource(viewer.selectedIndex)
        if (row >= 0)
            recordList.currentIndex = row
    }
    function selectRow(row) {
        var count = viewer.records.count
        if (count === 0)
            return
        row = Math.max(0, Math.min(count - 1, row))
        recordList.currentIndex = row
        viewer.selectedIndex = viewer.records.sourceIndex(row)
        recordList.positionViewAtIndex(row, ListView.Contain)
    }
    Connections {
        target: viewer
        function onSelectionChanged() { view.followSelection() }
        function onFilterChanged() { view.followSelection() }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // ---- filter row ----
        // The filters wrap onto a second line in a narrow window, so the
        // table and the detail beside it always fit the window's width.
        RowLayout {
            objectName: "lvFilterRow"
            Layout.fillWidth: true
            Layout.margins: 10
            spacing: 8
            Flow {
                objectName: "lvFilterFlow"
                Layout.fillWidth: true
                spacing: 8
                TextField {
                    id: searchField
                    objectName: "lvSearchField"
                    width: 240
                    placeholderText: Lang.t("lv_search")
                    text: viewer.searchText
                    onTextEdited: searchDelay.restart()
                    onAccepted: { searchDelay.stop(); viewer.searchText = text }
                    Timer {
                        id: searchDelay
                        interval: 220
                        onTriggered: viewer.searchText = searchField.text
                    }
                }
                ComboBox {
                    objectName: "lvCategoryCombo"
                    width: 170
                    textRole: "label"
                    model: [{ key: "", label: Lang.t("lv_all_categories") }].concat(viewer.categories)
                    currentIndex: {
                        for (var i = 0; i < model.length; ++i)
                            if (model[i].key === viewer.categoryFilter) return i
                        return 0
                    }
                    onActivated: (i) => viewer.categoryFilter = model[i].key
                }
                ComboBox {
                    objectName: "lvSeverityCombo"
                    width: 130
                    textRole: "label"
                    model: viewer.severities.map(function (s) { return { value: s.value, label: "≥ " + s.label } })
                    currentIndex: Math.max(0, Math.min(4, viewer.minSeverity))
                    onActivated: (i) => viewer.minSeverity = model[i].value
                }
                ComboBox {
                    objectName: "lvEventCombo"
                    width: 200
                    model: [Lang.t("lv_all_events")].concat(viewer.eventNames)
                    currentIndex: Math.max(0, viewer.eventNames.indexOf(viewer.eventFilter) + 1)
                    onActivated: (i) => viewer.eventFilter = i === 0 ? "" : model[i]
                }
                ComboBox {
                    objectName: "lvSessionCombo"
                    width: 240
                    textRole: "label"
                    model: [{ index: -1, label: Lang.t("lv_all_sessions") }].concat(viewer.sessions)
                    currentIndex: viewer.sessionFilter + 1
                    onActivated: (i) => viewer.sessionFilter = model[i].index
                }
                CheckBox {
                    objectName: "lvShowNoiseCheck"
                    text: Lang.t("lv_show_noise")
                    checked: viewer.showNoise
                    onToggled: viewer.showNoise = checked
                }
            }
            Text {
                objectName: "lvCountText"
                text: Lang.t("lv_count").arg(viewer.records.count).arg(viewer.recordCount)
                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                color: Theme.colors.textSecondary
            }
        }

        SplitView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            orientation: Qt.Horizontal

            // ---- table ----
            ListView {
                id: recordList
                objectName: "lvRecordList"
                SplitView.preferredWidth: parent.width * 0.58
                SplitView.minimumWidth: 360
                clip: true
                focus: true
                model: viewer.records
                currentIndex: -1
                highlightFollowsCurrentItem: false
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                Keys.onUpPressed: view.selectRow(currentIndex - 1)
                Keys.onDownPressed: view.selectRow(currentIndex + 1)
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_PageUp) { view.selectRow(currentIndex - 20); event.accepted = true }
                    else if (event.key === Qt.Key_PageDown) { view.selectRow(currentIndex + 20); event.accepted = true }
                    else if (event.key === Qt.Key_Home) { view.selectRow(0); event.accepted = true }
                    else if (event.key === Qt.Key_End) { view.selectRow(count - 1); event.accepted = true }
                }
                delegate: Rectangle {
                    id: row
                    required property int index
                    required property int sourceIndex
                    required property string time
                    required property string eventName
                    required property string categoryLabel
                    required property string categoryColor
                    required property int severity
                    required property string severityLabel
                    required property string severityColor
                    required property string title
                    objectName: "lvRecordRow"
                    width: recordList.width
                    height: 30
                    color: sourceIndex === viewer.selectedIndex ? Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.22)
                         : severity >= 3 ? Qt.rgba(Theme.colors.error.r, Theme.colors.error.g, Theme.colors.error.b, 0.10)
                         : (index % 2 ? Theme.colors.backgroundSecondary : Theme.colors.background)
                    RowLayout {
                        anchors { fill: parent; leftMargin: 8; rightMargin: 8 }
                        spacing: 8
                        Text {
                            text: row.time
                            font.family: "monospace"
                            font.pixelSize: 11
                            color: Theme.colors.textSecondary
                            Layout.preferredWidth: 170
                        }
                        LvChip { text: row.categoryLabel; tint: row.categoryColor; Layout.preferredWidth: 96 }
                        LvChip { text: row.severityLabel; tint: row.severityColor; Layout.preferredWidth: 70 }
                        Text {
                            text: row.title
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                            color: Theme.colors.textPrimary
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: { recordList.forceActiveFocus(); view.selectRow(row.index) }
                        onDoubleClicked: { viewer.seekToSource(row.sourceIndex); view.openFlow() }
                    }
                }
            }

            // ---- detail ----
            ScrollView {
                id: detail
                objectName: "lvDetailPane"
                SplitView.fillWidth: true
                SplitView.minimumWidth: 300
                contentWidth: availableWidth
                clip: true
                Text {
                    visible: !view.d.event
                    width: detail.availableWidth
                    padding: 16
                    text: Lang.t("lv_detail_none")
                    color: Theme.colors.textSecondary
                    wrapMode: Text.WordWrap
                }
                ColumnLayout {
                    visible: !!view.d.event
                    width: detail.availableWidth - 24
                    x: 12
                    spacing: 8
                    Item { implicitHeight: 4 }
                    Text {
                        objectName: "lvDetailTitle"
                        Layout.fillWidth: true
                        text: view.d.title || ""
                        font.pixelSize: 16
                        font.bold: true
                        wrapMode: Text.WordWrap
                        color: Theme.colors.textPrimary
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 6
                        LvChip { text: view.d.categoryLabel || ""; tint: view.d.categoryColor || Theme.colors.textSecondary }
                        LvChip { text: view.d.severityLabel || ""; tint: view.d.severityColor || Theme.colors.textSecondary }
                        LvChip { visible: view.d.known === false; text: Lang.t("lv_detail_unknown"); tint: Theme.colors.warning }
                        LvChip { visible: !!view.d.legacy; text: Lang.t("lv_detail_legacy") }
                        LvChip { visible: view.d.flow === "noise"; text: Lang.t("lv_detail_noise") }
                    }
                    Text {
                        Layout.fillWidth: true
                        text: (view.d.time || "") + " · " + (view.d.event || "") + " · #" + ((view.d.session || 0) + 1)
                        color: Theme.colors.textSecondary
                        font.pixelSize: 12
                        wrapMode: Text.WrapAnywhere
                    }
                    LvButton {
                        objectName: "lvShowInFlowButton"
                        compact: true
                        text: Lang.t("lv_detail_show_in_flow")
                        onClicked: { viewer.seekToSource(view.d.index); view.openFlow() }
                    }
                    LvSectionTitle { text: Lang.t((view.d.severity || 0) >= 3 ? "lv_possible_cause" : "lv_detail_explain") }
                    Text {
                        objectName: "lvDetailExplain"
                        Layout.fillWidth: true
                        text: view.d.explain || ""
                        wrapMode: Text.WordWrap
                        color: Theme.colors.textPrimary
                    }
                    LvSectionTitle { visible: (view.d.fields || []).length > 0; text: Lang.t("lv_detail_fields") }
                    Repeater {
                        model: view.d.fields || []
                        ColumnLayout {
                            required property var modelData
                            Layout.fillWidth: true
                            spacing: 0
                            Text {
                                text: modelData.label + (modelData.label !== modelData.key ? "  (" + modelData.key + ")" : "")
                                      + (modelData.legacy ? " (legacy)" : "")
                                font.pixelSize: 11
                                color: Theme.colors.textSecondary
                            }
                            Text {
                                visible: modelData.valueLabel !== ""
                                text: modelData.valueLabel
                                color: Theme.colors.textPrimary
                                font.bold: true
                            }
                            Text {
                                Layout.fillWidth: true
                                text: modelData.value
                                color: Theme.colors.textPrimary
                                wrapMode: Text.WrapAnywhere
                            }
                        }
                    }
                    LvSectionTitle { visible: (view.d.state || []).length > 0; text: Lang.t("lv_detail_state") }
                    Repeater {
                        model: view.d.state || []
                        RowLayout {
                            required property var modelData
                            Layout.fillWidth: true
                            Text { text: modelData.label; color: Theme.colors.textSecondary; Layout.preferredWidth: 160; elide: Text.ElideRight }
                            Text { text: modelData.value; color: Theme.colors.textPrimary; Layout.fillWidth: true; wrapMode: Text.WordWrap }
                        }
                    }
                    LvSectionTitle { text: Lang.t("lv_detail_raw") }
                    TextArea {
                        objectName: "lvDetailRaw"
                        Layout.fillWidth: true
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.WrapAnywhere
                        font.family: "monospace"
                        font.pixelSize: 11
                        text: view.d.rawJson || ""
                    }
                    Item { implicitHeight: 12 }
                }
            }
        }
    }
}

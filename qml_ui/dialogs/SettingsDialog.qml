import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrtivexTheme 1.0
import OrtivexBridge 1.0
import OrtivexLang 1.0
import "settings"
import "settings/SettingsCatalog.js" as Catalog

// The settings dialog: a modal card over its host page. One copy lives in the
// shell page, one in every workspace's viewport chrome; both talk only to the
// bridge. The catalogue feeds the search, the changed-settings drawer, the
// resets and the "Saved" notice; the panels lay out the rows.
Item {
    id: dialog
    objectName: "settingsDialog"

    // The host's bridge when it has a full one, else the program's singleton.
    property var bridge: (typeof _langBridge !== "undefined" && _langBridge
                          && typeof _langBridge.requestOpenSettings === "function") ? _langBridge : QmlBridge
    // The viewport copy is recognised by its host's "vtkWidget".
    readonly property var viewport: typeof vtkWidget !== "undefined" ? vtkWidget : null
    readonly property var catalog: ({ rows: Catalog.rows, rowById: Catalog.rowById, rowsOf: Catalog.rowsOf,
                                      defaultsOf: Catalog.defaultsOf })

    property bool opened: false
    property int panel: 0
    property string searchText: ""
    property bool drawerOpen: false
    property bool resetArmed: false
    property string savedKey: ""
    property bool toastVisible: false
    property var previousLive: null
    property var focusReturn: null

    readonly property var panelFiles: ["AppearancePanel.qml", "RenderingPanel.qml", "InteractionPanel.qml",
                                       "ClinicPanel.qml", "DataPanel.qml", "AccountPanel.qml",
                                       "UpdatesPanel.qml", "LegalPanel.qml"]
    readonly property var panelTitleKeys: ["settings_panel_appearance", "settings_panel_rendering",
                                           "settings_panel_interaction", "settings_panel_clinical",
                                           "settings_panel_data", "settings_panel_account",
                                           "settings_panel_updates", "settings_panel_legal"]
    readonly property var liveValues: Catalog.liveValues(bridge)
    readonly property var defaults: Catalog.defaultValues(bridge)
    readonly property var changedRows: Catalog.changedRows(liveValues, defaults)
    readonly property var searchResult: Catalog.search(searchText, function(key) { return Lang.t(key) })
    readonly property var hitCounts: Catalog.hitCounts(searchResult)
    readonly property bool searching: Catalog.fold(searchText).trim() !== ""

    visible: opened
    anchors.fill: parent
    z: 2000

    function syncTheme() {
        if (!bridge)
            return
        Theme.setDarkMode(bridge.darkMode === true)
        Theme.setAccent(bridge.accentColor)
        Theme.setDensity(bridge.uiDensity)
    }
    Component.onCompleted: {
        syncTheme()
        previousLive = liveValues
    }

    function open() {
        opened = true
        syncTheme()
        var item = Window.activeFocusItem
        var inside = false
        for (var p = item; p; p = p.parent)
            if (p === dialog)
                inside = true
        if (item && !inside)
            focusReturn = item
        rail.forceActiveFocus()
    }
    function close() {
        opened = false
        searchText = ""
        drawerOpen = false
        resetArmed = false
        toastVisible = false
        toastTimer.stop()
        if (focusReturn)
            focusReturn.forceActiveFocus()
        focusReturn = null
    }
    // Choosing a panel shows it: it ends the search and closes the change
    // drawer, which would otherwise stay over the chosen panel.
    function selectPanel(p) {
        panel = Math.max(0, Math.min(Catalog.panelCount - 1, p))
        searchText = ""
        drawerOpen = false
    }
    // Whether this copy's host is the page on screen now.
    function hostOnScreen() {
        var inWorkspace = bridge && bridge.workspaceActive === true
        if (viewport)
            return inWorkspace && viewport.visible === true && viewport.width > 0 && viewport.height > 0
        return !inWorkspace
    }
    function writeDefault(row) {
        if (bridge && Catalog.isPreference(row))
            bridge[row.prop] = Catalog.defaultOf(row, bridge)
    }
    function resetAll() {
        if (!resetArmed) {
            resetArmed = true
            resetArm.restart()
            return
        }
        resetArmed = false
        resetArm.stop()
        changedRows.slice().forEach(writeDefault)
    }
    function valueText(row, value) {
        return Catalog.asText(value)
    }

    onLiveValuesChanged: {
        if (previousLive === null)
            return
        var row = Catalog.firstDifference(previousLive, liveValues)
        previousLive = liveValues
        if (!row)
            return
        savedKey = row.key
        toastVisible = true
        toastTimer.restart()
    }
    Timer { id: toastTimer; objectName: "savedToastTimer"; interval: 1600; onTriggered: dialog.toastVisible = false }
    Timer { id: resetArm; interval: 3000; onTriggered: dialog.resetArmed = false }

    Connections {
        target: dialog.bridge
        ignoreUnknownSignals: true
        function onSettingsOpenRequested() {
            if (dialog.hostOnScreen())
                dialog.open()
        }
        function onIsAuthenticatedChanged(authenticated) {
            if (authenticated === false || dialog.bridge.isAuthenticated === false)
                dialog.close()
        }
        function onDarkModeChanged() { Theme.setDarkMode(dialog.bridge.darkMode === true) }
        function onAccentColorChanged() { Theme.setAccent(dialog.bridge.accentColor) }
        function onUiDensityChanged() { Theme.setDensity(dialog.bridge.uiDensity) }
    }

    Keys.onEscapePressed: {
        if (searchText !== "")
            searchText = ""
        else if (drawerOpen)
            drawerOpen = false
        else
            close()
    }
    Keys.onPressed: function(event) {
        if (event.text === "/" && !searchField.activeFocus) {
            searchField.forceActiveFocus()
            searchField.selectAll()
            event.accepted = true
        }
    }

    Rectangle {
        objectName: "settingsBackdrop"
        anchors.fill: parent
        color: Theme.darkMode ? "#CC0F172A" : "#990F172A"
        MouseArea { anchors.fill: parent; hoverEnabled: true; onClicked: dialog.close() }
    }

    Rectangle {
        id: card
        objectName: "settingsCard"
        anchors.centerIn: parent
        width: Math.min(Theme.metrics.cardW, dialog.width - 36)
        height: Math.min(Theme.metrics.cardH, dialog.height - 40)
        radius: Theme.radius.xl
        color: Theme.colors.surface
        border.color: Theme.colors.border
        MouseArea { anchors.fill: parent } // clicks on the card do not reach the backdrop

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: Theme.metrics.cardPad
            spacing: Theme.metrics.cardGap

            RowLayout {
                Layout.fillWidth: true
                Text {
                    text: Lang.t("settings_title")
                    color: Theme.colors.textPrimary
                    font.pixelSize: Theme.metrics.fontTitle
                    font.weight: Font.DemiBold
                    Layout.fillWidth: true
                }
                TextField {
                    id: searchField
                    objectName: "settingsSearch"
                    Layout.preferredWidth: Theme.metrics.searchW
                    Layout.preferredHeight: Theme.metrics.searchH
                    placeholderText: Lang.t("settings_search_placeholder")
                    color: Theme.colors.textPrimary
                    placeholderTextColor: Theme.colors.inputPlaceholder
                    background: Rectangle {
                        radius: Theme.radius.sm
                        color: Theme.colors.inputBackground
                        border.width: 1
                        border.color: searchField.activeFocus ? Theme.colors.inputBorderFocus
                                                              : Theme.colors.inputBorder
                    }
                    text: dialog.searchText
                    onTextEdited: dialog.searchText = text
                    Keys.onEscapePressed: function(event) { event.accepted = false }
                }
                Text {
                    objectName: "settingsCloseMark"
                    text: "✕"
                    color: Theme.colors.textSecondary
                    font.pixelSize: Theme.metrics.fontRow
                    Accessible.name: Lang.t("settings_close")
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: dialog.close() }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: Theme.metrics.bodyGap

                FocusScope {
                    id: rail
                    objectName: "settingsRail"
                    Layout.preferredWidth: Theme.metrics.railW
                    Layout.fillHeight: true
                    activeFocusOnTab: true
                    Keys.onUpPressed: dialog.selectPanel(dialog.panel - 1)
                    Keys.onDownPressed: dialog.selectPanel(dialog.panel + 1)
                    function pick(index) {
                        dialog.selectPanel(index)
                        rail.forceActiveFocus()
                    }
                    // Declared one by one (no Repeater), so each tab is a named child of the dialog.
                    Column {
                        width: parent.width
                        spacing: 2
                        SettingsGroup { title: Lang.t("settings_group_app") }
                        RailTab {
                            index: 0
                            width: parent.width
                            title: Lang.t(dialog.panelTitleKeys[index])
                            current: !dialog.searching && dialog.panel === index
                            focused: rail.activeFocus
                            searching: dialog.searching
                            hits: dialog.hitCounts[index] || 0
                            onPicked: rail.pick(index)
                        }
                        RailTab {
                            index: 1
                            width: parent.width
                            title: Lang.t(dialog.panelTitleKeys[index])
                            current: !dialog.searching && dialog.panel === index
                            focused: rail.activeFocus
                            searching: dialog.searching
                            hits: dialog.hitCounts[index] || 0
                            onPicked: rail.pick(index)
                        }
                        RailTab {
                            index: 2
                            width: parent.width
                            title: Lang.t(dialog.panelTitleKeys[index])
                            current: !dialog.searching && dialog.panel === index
                            focused: rail.activeFocus
                            searching: dialog.searching
                            hits: dialog.hitCounts[index] || 0
                            onPicked: rail.pick(index)
                        }
                        SettingsGroup { title: Lang.t("settings_group_clinic") }
                        RailTab {
                            index: 3
                            width: parent.width
                            title: Lang.t(dialog.panelTitleKeys[index])
                            current: !dialog.searching && dialog.panel === index
                            focused: rail.activeFocus
                            searching: dialog.searching
                            hits: dialog.hitCounts[index] || 0
                            onPicked: rail.pick(index)
                        }
                        RailTab {
                            index: 4
                            width: parent.width
                            title: Lang.t(dialog.panelTitleKeys[index])
                            current: !dialog.searching && dialog.panel === index
                            focused: rail.activeFocus
                            searching: dialog.searching
                            hits: dialog.hitCounts[index] || 0
                            onPicked: rail.pick(index)
                        }
                        SettingsGroup { title: Lang.t("settings_group_system") }
                        RailTab {
                            index: 5
                            width: parent.width
                            title: Lang.t(dialog.panelTitleKeys[index])
                            current: !dialog.searching && dialog.panel === index
                            focused: rail.activeFocus
                            searching: dialog.searching
                            hits: dialog.hitCounts[index] || 0
                            onPicked: rail.pick(index)
                        }
                        RailTab {
                            index: 6
                            width: parent.width
                            title: Lang.t(dialog.panelTitleKeys[index])
                            current: !dialog.searching && dialog.panel === index
                            focused: rail.activeFocus
                            searching: dialog.searching
                            hits: dialog.hitCounts[index] || 0
                            onPicked: rail.pick(index)
                        }
                        RailTab {
                            index: 7
                            width: parent.width
                            title: Lang.t(dialog.panelTitleKeys[index])
                            current: !dialog.searching && dialog.panel === index
                            focused: rail.activeFocus
                            searching: dialog.searching
                            hits: dialog.hitCounts[index] || 0
                            onPicked: rail.pick(index)
                        }
                    }
                }

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Loader {
                        id: panelLoader
                        objectName: "settingsPanelHost"
                        anchors.fill: parent
                        visible: !dialog.searching
                        // Created again for each panel: its transient state goes with it.
                        Component.onCompleted: load()
                        function load() {
                            setSource("settings/" + dialog.panelFiles[dialog.panel],
                                      { bridge: dialog.bridge, catalog: dialog.catalog })
                        }
                        Connections {
                            target: dialog
                            function onPanelChanged() { panelLoader.load() }
                        }
                    }
                    ListView {
                        id: results
                        objectName: "settingsSearchResults"
                        anchors.fill: parent
                        visible: dialog.searching
                        clip: true
                        model: dialog.searchResult
                        delegate: Item {
                            required property var modelData
                            width: results.width
                            height: modelData.heading ? Theme.metrics.resultHeadH : Theme.metrics.resultH
                            opacity: !modelData.heading && modelData.row.availability === "unavailable" ? 0.45 : 1
                            objectName: modelData.heading ? "resultHeading_" + modelData.panel : "result_" + modelData.row.id
                            SettingsGroup {
                                visible: modelData.heading
                                anchors.verticalCenter: parent.verticalCenter
                                title: Lang.t(dialog.panelTitleKeys[modelData.panel])
                            }
                            Column {
                                visible: !modelData.heading
                                anchors.verticalCenter: parent.verticalCenter
                                x: Theme.metrics.rowPadH
                                Text {
                                    text: modelData.heading ? "" : (modelData.row.titleKey ? Lang.t(modelData.row.titleKey) : modelData.row.id)
                                    color: Theme.colors.textPrimary
                                    font.pixelSize: Theme.metrics.fontBody
                                }
                                Text {
                                    text: modelData.heading ? "" : modelData.row.key
                                    color: Theme.colors.textSecondary
                                    font.pixelSize: Theme.metrics.fontTip
                                }
                            }
                            MouseArea {
                                anchors.fill: parent
                                enabled: !modelData.heading
                                cursorShape: Qt.PointingHandCursor
                                onClicked: dialog.selectPanel(modelData.panel)
                            }
                        }
                    }
                    Text {
                        objectName: "settingsSearchEmpty"
                        anchors.centerIn: parent
                        visible: dialog.searching && dialog.searchResult.length === 0
                        text: Lang.t("settings_search_empty")
                        color: Theme.colors.textSecondary
                        font.pixelSize: Theme.metrics.fontBody
                    }

                    // The changed settings, over the panel area.
                    Rectangle {
                        id: drawer
                        objectName: "settingsChangeDrawer"
                        anchors.fill: parent
                        visible: dialog.drawerOpen
                        color: Theme.colors.surface
                        border.color: Theme.colors.border
                        radius: Theme.radius.lg
                        ColumnLayout {
                            anchors.fill: parent
                            anchors.margins: Theme.metrics.rowPadH
                            RowLayout {
                                Layout.fillWidth: true
                                Text {
                                    text: Lang.t("settings_changed_title")
                                    color: Theme.colors.textPrimary
                                    font.pixelSize: Theme.metrics.fontRow
                                    font.weight: Font.DemiBold
                                    Layout.fillWidth: true
                                }
                                SettingsButton {
                                    objectName: "settingsResetAll"
                                    visible: dialog.changedRows.length > 0
                                    danger: dialog.resetArmed
                                    text: dialog.resetArmed ? Lang.t("settings_reset_confirm") : Lang.t("settings_reset_all")
                                    onClicked: dialog.resetAll()
                                }
                            }
                            Text {
                                objectName: "settingsChangedEmpty"
                                visible: dialog.changedRows.length === 0
                                text: Lang.t("settings_changed_empty")
                                color: Theme.colors.textSecondary
                                font.pixelSize: Theme.metrics.fontBody
                            }
                            ListView {
                                id: changedList
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                                clip: true
                                model: dialog.changedRows
                                delegate: RowLayout {
                                    required property var modelData
                                    objectName: "changed_" + modelData.id
                                    width: changedList.width
                                    height: Theme.metrics.drawerRowH
                                    Column {
                                        Layout.fillWidth: true
                                        Text {
                                            text: Lang.t(modelData.titleKey)
                                            color: Theme.colors.textPrimary
                                            font.pixelSize: Theme.metrics.fontBody
                                        }
                                        Text {
                                            objectName: "changedLine"
                                            text: modelData.key + " · " + dialog.valueText(modelData, dialog.defaults[modelData.id]) + " → "
                                                  + dialog.valueText(modelData, dialog.liveValues[modelData.id])
                                            color: Theme.colors.textSecondary
                                            font.pixelSize: Theme.metrics.fontTip
                                        }
                                    }
                                    SettingsButton {
                                        objectName: "undo_" + modelData.id
                                        text: Lang.t("settings_undo")
                                        onClicked: dialog.writeDefault(modelData)
                                    }
                                }
                            }
                        }
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Text {
                    objectName: "settingsVersion"
                    readonly property string version: dialog.bridge && typeof dialog.bridge.getVersion === "function"
                                                      ? dialog.bridge.getVersion() : ""
                    readonly property string pattern: Lang.t("settings_version")
                    text: pattern.indexOf("%1") >= 0 ? pattern.replace("%1", version) : pattern + " " + version
                    color: Theme.colors.textSecondary
                    font.pixelSize: Theme.metrics.fontTip
                    Layout.fillWidth: true
                }
                Rectangle {
                    objectName: "settingsToast"
                    visible: dialog.toastVisible
                    implicitHeight: Theme.metrics.toastH
                    implicitWidth: toastText.implicitWidth + 2 * Theme.metrics.badgePadH
                    radius: height / 2
                    color: Theme.colors.success
                    Text {
                        id: toastText
                        objectName: "settingsToastText"
                        anchors.centerIn: parent
                        text: Lang.t("settings_saved") + " · " + dialog.savedKey
                        color: Theme.colors.textOnPrimary
                        font.pixelSize: Theme.metrics.fontLabel
                    }
                }
                SettingsButton {
                    objectName: "settingsChangedPill"
                    text: Lang.t("settings_changed") + " · " + dialog.changedRows.length
                    onClicked: dialog.drawerOpen = !dialog.drawerOpen
                }
                SettingsButton {
                    objectName: "settingsDone"
                    primary: true
                    text: Lang.t("settings_done")
                    onClicked: dialog.close()
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrtivexTheme 1.0
import OrtivexLang 1.0
import OrtivexBridge 1.0
import "../patients/registry.js" as Registry

// The page after sign-in: search and select a patient, pass the
// missing-information check and open one of the eight workspaces (with a
// variant or a training case) or the comparison of the patient's scans.
// Emits workspaceSelected(workspace, patient id, variant) for the shell page,
// and logoutRequested().
Item {
    id: root

    Control {
        id: lightLook
        visible: false
    }

    signal workspaceSelected(string workspaceName, string patientId, string variant)
    signal logoutRequested()

    required property string username
    // The bridge and the patient registry; the host may hand in others.
    property var bridge: typeof _langBridge !== "undefined" ? _langBridge : QmlBridge
    property var registry: typeof PatientRegistry !== "undefined" ? PatientRegistry : null
    // The patient card, dashboard and doctors panel of the patient records.
    property var patientCardDialog: cardLoader.item

    readonly property bool isDarkMode: bridge ? bridge.darkMode === true : Theme.darkMode
    // Fusion paints its buttons from the palette, which stays light: in the dark theme the
    // header's tool buttons and the side column's buttons take dark colours, so their glyphs
    // and texts keep their contrast. The light theme keeps the style's own colours.
    readonly property color controlButton: isDarkMode ? "#1e293b" : lightLook.palette.button
    readonly property color controlText: isDarkMode ? "#e2e8f0" : lightLook.palette.buttonText
    readonly property color controlMid: isDarkMode ? "#334155" : lightLook.palette.mid
    property var searchResults: []
    property string searchError: ""
    property int searchIndex: 0
    property bool searchListOpen: false
    property string selectedPatientId: ""
    property string selectedPatientName: ""
    // The selected patient's diagnoses as the registry gave them; their names
    // are a binding, so the chips follow a language change.
    property var selectedDiseases: []
    readonly property var selectedDiseaseNames: selectedDiseases.map(function(d) {
        return Registry.taniAdi(d ? d.kod : "", d ? d.ad : "", Lang.t)
    })
    property bool selectedDiseasesLoaded: false
    property bool ignoreSearchTextChange: false
    property bool patientDeselecting: false
    property string resumeWorkspace: ""
    property string resumeVariant: ""
    property string gateWorkspace: ""
    property string gateVariant: ""
    property bool launchStarted: false

    readonly property bool isSmallScreen: width < 1400
    readonly property bool isVerySmallScreen: width < 1000
    readonly property bool isLargeScreen: width >= 1920
    readonly property bool isXLargeScreen: width >= 2560
    readonly property real scaleFactor: Math.max(1.0, Math.min(2.0, width / 1920))
    readonly property string displayName: displayNameOf(username)
    readonly property var currentPatient: registry && registry.currentPatient ? registry.currentPatient : ({})

    function s(value) { return value * scaleFactor }
    function px(value) { return Math.round(value * scaleFactor) }

    // The update prompts follow the bridge's update state.
    readonly property string installedVersion: bridge && typeof bridge.getVersion === "function" ? bridge.getVersion() : ""
    readonly property bool updateAvailable: bridge ? bridge.updateAvailable === true : false
    readonly property string latestVersion: bridge && bridge.latestVersion ? bridge.latestVersion : ""
    readonly property bool updateMandatory: bridge ? bridge.updateMandatory === true : false
    // The patient records are the clinic's, on its server, whenever a registry is at hand.
    readonly property bool recordsOnServer: registry !== null

    function displayNameOf(name) {
        var trimmed = String(name || "").trim()
        var at = trimmed.indexOf("@")
        var local = at > 0 ? trimmed.substring(0, at) : trimmed
        return local.length > 0 ? local.charAt(0).toUpperCase() + local.substring(1) : ""
    }

    function text(key) { return Lang.t(key) }

    // The patient card, dashboard and doctors panel come from the patient
    // records pages; a build without one of them does not try to load it.
    function availablePage(url) {
        var component = Qt.createComponent(url)
        return component.status === Component.Ready ? component : null
    }
    function withPatientCard(action) {
        if (patientCardDialog)
            action(patientCardDialog)
        else
            pageNotice.open()
    }
    function openDoctors() {
        if (doctorsLoader.item)
            doctorsLoader.item.open()
        else
            pageNotice.open()
    }

    function call(procedure, parameters, callback) {
        Registry.call(registry, procedure, parameters, callback)
    }

    readonly property var cncAnd3d: [
        { key: "cnc", title: Lang.variant_cnc_title, subtitle: Lang.variant_cnc_desc },
        { key: "3d", title: Lang.variant_3d_title, subtitle: Lang.variant_3d_desc }
    ]
    readonly property var workspaces: [
        { title: Lang.lower_extremity, description: Lang.desc_lower_limb, name: "Lower Extremity", variants: cncAnd3d },
        { title: Lang.head_socket, description: Lang.desc_cranial, name: "Head Socket Analyses", variants: [] },
        { title: Lang.head_socket_design, description: Lang.desc_head_socket_design, name: "Head Socket Design", variants: [] },
        { title: Lang.upper_extremity, description: Lang.desc_upper_extremity, name: "Upper Extremity", variants: [] },
        { title: text("welcome_tabanlik_tasarim"), description: text("welcome_3_adimli_ui_akisi_veri"), name: "Insoles", variants: [] },
        { title: Lang.splint, description: Lang.desc_splint, name: "Splint", variants: [] },
        { title: text("welcome_afo_tasarim"), description: text("welcome_afo_ayak_bilek_ortezi_tasarim"), name: "AFO", variants: cncAnd3d },
        { title: Lang.scoliosis, description: Lang.desc_scoliosis, name: "Scoliosis", variants: [] },
        // The comparison of a patient's scans: no design to start, so no launch dialog.
        { title: Lang.compare_models, description: Lang.compare_models_desc, name: "Compare Models", variants: [],
          opensAtOnce: true }
    ]

    // ---- launch options and launching ----

    // The options of the launch dialog for a workspace: its variants, then the
    // training cases when the workspace has one.
    function launchOptions(workspaceName, variants) {
        var options = (variants || []).slice()
        var training = bridge && typeof bridge.hasTrainingCase === "function" && bridge.hasTrainingCase(workspaceName)
        if (!training)
            return options
        if (options.length === 0)
            options.push({ key: "", title: isVerySmallScreen ? Lang.new_model_design_short : Lang.new_model_design,
                           subtitle: Lang.create_new_project })
        if (workspaceName === "Lower Extremity") {
            options.push({ key: "training", title: text("training_case_3d_title"), subtitle: text("training_case_desc") })
            options.push({ key: "training-cnc", title: text("training_case_cnc_title"), subtitle: text("training_case_desc") })
        } else {
            options.push({ key: "training", title: text("training_case_title"), subtitle: text("training_case_desc") })
        }
        return options
    }

    function showPanel(title, workspaceName, variants) {
        launchDialog.title = title
        launchDialog.workspaceName = workspaceName
        launchDialog.options = launchOptions(workspaceName, variants)
        launchStarted = false
        launchDialog.open()
    }

    function chooseOption(key) {
        if (launchStarted)
            return
        launchStarted = true
        launchWorkspace(launchDialog.workspaceName, key)
        launchDialog.close()
    }

    function launchWorkspace(workspace, variant) {
        var patientId = selectedPatientId
        if (patientId.length === 0) {
            workspaceSelected(workspace, "", variant)
            return
        }
        call("ops_eksik_bilgi_v1", { p_kapsam: "hasta", p_id: patientId }, function(ok, data, error) {
            var blocking = ok ? Registry.eksikFiltre(data).filter(function(item) { return item && item.seviye === "engelleyici" }) : []
            if (blocking.length > 0) {
                root.launchStarted = false
                root.gateWorkspace = workspace
                root.gateVariant = variant
                root.withPatientCard(function(card) { card.openGate(patientId, blocking) })
                return
            }
            // Only work the dashboard can resume is remembered: a comparison is none.
            var code = Registry.wsKod(workspace)
            if (Registry.wsAd(code) === workspace && root.registry && typeof root.registry.rememberWork === "function")
                root.registry.rememberWork(patientId, code)
            root.workspaceSelected(workspace, patientId, variant)
        })
    }

    // ---- patient search ----

    function onSearchTextEdited() {
        if (ignoreSearchTextChange)
            return
        searchIndex = 0
        if (searchField.text.trim().length >= 2) {
            searchTimer.restart()
        } else {
            searchTimer.stop()
            searchResults = []
            searchListOpen = false
        }
    }

    function runSearch(withEnter) {
        var asked = searchField.text
        var query = asked.trim()
        if (query.length < 2) {
            searchResults = []
            return
        }
        call("ops_hasta_listesi_v1", { p_filtre: { metin: query }, p_boyut: 20 }, function(ok, data, error) {
            if (searchField.text !== asked)
                return // the user typed on: a newer search follows
            var rows = ok && data && Array.isArray(data.satirlar) ? data.satirlar : []
            if (withEnter && rows.length === 1) {
                root.selectRegistryPatient(rows[0], "", "")
                return
            }
            root.searchError = ok ? "" : Registry.hataMetni(error, Lang.t)
            root.searchIndex = 0
            root.searchResults = rows
            root.searchListOpen = true
        })
    }

    function searchEnter() {
        searchTimer.stop()
        if (searchListOpen && searchResults.length > 0)
            selectRegistryPatient(searchResults[Math.min(searchIndex, searchResults.length - 1)], "", "")
        else
            runSearch(true)
    }

    function rowDetail(row) {
        var parts = []
        if (row.dosya_no)
            parts.push(row.dosya_no)
        if (row.dogum && registry && typeof registry.formatAge === "function") {
            var age = registry.formatAge(row.dogum, row.dogum_haftasi || 0, Lang._lang)
            if (age)
                parts.push(age)
        }
        var doctor = Registry.doktorAdi(row.sorumlu_doktor)
        if (doctor)
            parts.push(doctor)
        return parts.join(" · ")
    }

    // ---- selecting a patient ----

    function clearSearchField() {
        ignoreSearchTextChange = true
        searchField.text = ""
        ignoreSearchTextChange = false
    }

    function selectRegistryPatient(patient, resumeWs, resumeVar) {
        if (!patient || !patient.id)
            return
        searchTimer.stop()
        deselectTimer.stop()
        patientDeselecting = false
        clearSearchField()
        searchListOpen = false
        searchResults = []
        selectedPatientId = String(patient.id)
        selectedPatientName = patient.ad || ""
        selectedDiseases = []
        selectedDiseasesLoaded = false
        resumeWorkspace = resumeWs || ""
        resumeVariant = resumeVar || ""
        if (registry && typeof registry.setCurrentPatient === "function")
            registry.setCurrentPatient(patient)
        var asked = selectedPatientId
        call("ops_hasta_detay_v1", { p_hasta: asked }, function(ok, data, error) {
            if (!ok || !data || root.selectedPatientId !== asked)
                return
            var codes = (data.tanilar || []).map(function(d) { return typeof d === "string" ? d : (d.kod || "") })
            root.selectedDiseases = data.tanilar || []
            root.selectedDiseasesLoaded = true
            var summary = Object.assign({}, data.hasta || patient)
            summary.sorumlu_doktor = data.sorumlu_doktor || null
            summary.tanilar = codes
            summary.eksik = data.eksik || []
            if (root.registry && typeof root.registry.setCurrentPatient === "function")
                root.registry.setCurrentPatient(summary)
            if (root.resumeWorkspace.length > 0) {
                var ws = root.resumeWorkspace
                var variant = root.resumeVariant
                root.resumeWorkspace = ""
                root.resumeVariant = ""
                root.launchWorkspace(ws, variant)
            }
        })
    }

    function deselectPatient() {
        if (selectedPatientId.length === 0 || patientDeselecting)
            return
        patientDeselecting = true
        deselectTimer.restart()
    }

    readonly property var missingItems: currentPatient && Array.isArray(currentPatient.eksik) ? currentPatient.eksik : []
    readonly property int blockingCount: missingItems.filter(function(i) { return i && i.seviye === "engelleyici" }).length
    readonly property int warningCount: missingItems.filter(function(i) { return i && i.seviye === "uyari" }).length

    Timer {
        id: searchTimer
        interval: 300
        repeat: false
        onTriggered: root.runSearch(false)
    }
    Timer {
        id: deselectTimer
        interval: 330
        repeat: false
        onTriggered: {
            root.selectedPatientId = ""
            root.selectedPatientName = ""
            root.selectedDiseases = []
            root.selectedDiseasesLoaded = false
            if (root.registry && typeof root.registry.clearCurrentPatient === "function")
                root.registry.clearCurrentPatient()
            root.patientDeselecting = false
        }
    }

    Component.onCompleted: {
        if (bridge && typeof bridge.checkForUpdate === "function")
            bridge.checkForUpdate()
        if (currentPatient && currentPatient.id)
            selectRegistryPatient(currentPatient, "", "")
    }

    Connections {
        target: root.patientCardDialog
        ignoreUnknownSignals: true
        function onSaved(result, summary) {
            if (dashboardLoader.item && typeof dashboardLoader.item.yenile === "function")
                dashboardLoader.item.yenile()
            var ws = root.gateWorkspace
            var variant = root.gateVariant
            root.gateWorkspace = ""
            root.gateVariant = ""
            root.selectRegistryPatient(summary, ws, variant)
        }
        function onClosed() {
            root.gateWorkspace = ""
            root.gateVariant = ""
        }
    }

    Keys.onEscapePressed: function(event) {
        if (!launchDialog.opened && !searchListOpen && selectedPatientId.length > 0 && !patientDeselecting)
            deselectPatient()
        else
            event.accepted = false
    }

    Rectangle {
        anchors.fill: parent
        color: root.isDarkMode ? "#0f172a" : "#f1f5f9"
    }

    // ---- top bar ----
    Rectangle {
        id: topBar
        anchors.left: parent.left
        anchors.right: parent.right
        height: root.s(68)
        color: root.isDarkMode ? "#111c2e" : "#ffffff"
        border.color: root.isDarkMode ? "#1e293b" : "#e2e8f0"
        z: 2

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: root.s(24)
            anchors.rightMargin: root.s(24)
            spacing: root.s(14)

            Image {
                source: "qrc:/src/resources/logo2.svg"
                sourceSize: Qt.size(root.s(34), root.s(34))
                Layout.preferredWidth: root.s(34)
                Layout.preferredHeight: root.s(34)
            }
            Text {
                text: "ORTIVEX"
                color: root.isDarkMode ? "#f8fafc" : "#0f172a"
                font.pixelSize: root.s(19)
                font.weight: Font.Bold
                font.letterSpacing: 2
            }
            Rectangle {
                id: versionBadge
                objectName: "versionBadge"
                Layout.preferredWidth: badgeText.implicitWidth + root.px(16)
                Layout.preferredHeight: root.px(22)
                radius: root.px(8)
                color: Theme.colors.primary
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: "v" + root.installedVersion
                    color: "white"
                    font.pixelSize: root.px(12)
                    font.weight: Font.DemiBold
                }
            }
            Item { Layout.fillWidth: true }

            TextField {
                id: searchField
                objectName: "patientSearchField"
                Layout.preferredWidth: root.isVerySmallScreen ? root.s(220) : root.s(420)
                Layout.preferredHeight: root.s(40)
                placeholderText: root.text("welcome_hasta_dosya_ara")
                color: root.isDarkMode ? "#e2e8f0" : "#0f172a"
                placeholderTextColor: root.isDarkMode ? "#64748b" : "#94a3b8"
                font.pixelSize: root.s(14)
                background: Rectangle {
                    radius: root.s(10)
                    color: root.isDarkMode ? "#1e293b" : "#f8fafc"
                    border.color: searchField.activeFocus ? "#3b82f6" : (root.isDarkMode ? "#334155" : "#cbd5e1")
                }
                onTextChanged: root.onSearchTextEdited()
                Keys.onReturnPressed: root.searchEnter()
                Keys.onEnterPressed: root.searchEnter()
                Keys.onDownPressed: function(event) {
                    if (root.searchListOpen && root.searchResults.length > 0) {
                        root.searchIndex = Math.min(root.searchIndex + 1, root.searchResults.length - 1)
                        resultList.positionViewAtIndex(root.searchIndex, ListView.Contain)
                    } else {
                        event.accepted = false
                    }
                }
                Keys.onUpPressed: function(event) {
                    if (root.searchListOpen && root.searchResults.length > 0) {
                        root.searchIndex = Math.max(root.searchIndex - 1, 0)
                        resultList.positionViewAtIndex(root.searchIndex, ListView.Contain)
                    } else {
                        event.accepted = false
                    }
                }
                // Escape in the search only ever undoes the search: the
                // selected patient stays (it has its own way to be let go).
                Keys.onEscapePressed: function(event) {
                    if (root.searchListOpen)
                        root.searchListOpen = false
                    else if (searchField.text.length > 0)
                        searchField.text = ""
                }
            }

            ToolButton {
                objectName: "welcomeSettingsButton"
                text: "⚙"
                font.pixelSize: root.s(18)
                palette.button: root.controlButton
                palette.buttonText: root.controlText
                palette.mid: root.controlMid
                ToolTip.visible: hovered
                ToolTip.text: Lang.toolbar_settings
                onClicked: if (root.bridge && typeof root.bridge.requestOpenSettings === "function") root.bridge.requestOpenSettings()
            }
            ToolButton {
                objectName: "darkModeButton"
                checkable: true
                checked: root.isDarkMode
                text: root.isDarkMode ? "☾" : "☀"
                font.pixelSize: root.s(18)
                palette.button: root.controlButton
                palette.buttonText: root.controlText
                palette.mid: root.controlMid
                onToggled: root.bridge.darkMode = checked
            }
            Rectangle {
                id: userChip
                objectName: "userChip"
                Layout.preferredHeight: root.s(40)
                Layout.preferredWidth: chipRow.implicitWidth + root.s(16)
                radius: height / 2
                color: root.isDarkMode ? "#1e293b" : "#f1f5f9"
                Row {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: root.s(8)
                    Rectangle {
                        width: root.s(30)
                        height: width
                        radius: width / 2
                        color: "#2563eb"
                        Text {
                            objectName: "userInitial"
                            anchors.centerIn: parent
                            text: root.displayName.length > 0 ? root.displayName.charAt(0) : "?"
                            color: "white"
                            font.pixelSize: root.s(14)
                            font.weight: Font.DemiBold
                        }
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !root.isVerySmallScreen
                        text: root.username
                        color: root.isDarkMode ? "#e2e8f0" : "#0f172a"
                        font.pixelSize: root.s(13)
                    }
                }
                TapHandler { onTapped: userMenu.popup() }
                Menu {
                    id: userMenu
                    MenuItem {
                        text: Lang.settings_sign_out
                        onTriggered: root.logoutRequested()
                    }
                }
            }
        }
    }

    // ---- search results ----
    Rectangle {
        id: resultPopup
        objectName: "searchResultList"
        visible: root.searchListOpen
        z: 10
        // Re-evaluated when the top bar lays the field out anew (mapToItem alone is not a dependency).
        x: { searchField.x; searchField.width; root.width; return searchField.mapToItem(root, 0, 0).x }
        y: { searchField.y; searchField.height; return searchField.mapToItem(root, 0, 0).y + searchField.height + 4 }
        width: searchField.width
        height: Math.min(400, Math.max(resultList.contentHeight + 24, 100))
        radius: root.s(10)
        color: root.isDarkMode ? "#1e293b" : "#ffffff"
        border.color: root.isDarkMode ? "#334155" : "#cbd5e1"

        ListView {
            id: resultList
            anchors.fill: parent
            anchors.margins: 12
            clip: true
            visible: root.searchResults.length > 0
            model: root.searchResults
            currentIndex: root.searchIndex
            ScrollBar.vertical: ScrollBar { policy: root.searchResults.length > 5 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }
            delegate: Rectangle {
                objectName: "searchResultRow_" + index
                width: ListView.view.width
                height: rowColumn.implicitHeight + 12
                radius: 6
                color: index === root.searchIndex ? (root.isDarkMode ? "#1e3a8a" : "#dbeafe") : "transparent"
                Column {
                    id: rowColumn
                    anchors.verticalCenter: parent.verticalCenter
                    x: 8
                    Text {
                        text: modelData.ad || ""
                        color: root.isDarkMode ? "#f1f5f9" : "#0f172a"
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                    }
                    Text {
                        text: root.rowDetail(modelData)
                        visible: text.length > 0
                        color: root.isDarkMode ? "#94a3b8" : "#64748b"
                        font.pixelSize: 12
                    }
                }
                HoverHandler { onHoveredChanged: if (hovered) root.searchIndex = index }
                TapHandler { onTapped: root.selectRegistryPatient(modelData, "", "") }
            }
        }
        Column {
            anchors.centerIn: parent
            spacing: 8
            visible: root.searchResults.length === 0
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.searchError.length > 0 ? root.searchError : root.text("hk_hasta_yok")
                color: root.isDarkMode ? "#cbd5e1" : "#475569"
                font.pixelSize: 13
            }
            Button {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.text("welcome_yeni_hasta_ekle")
                onClicked: {
                    root.searchListOpen = false
                    root.withPatientCard(function(card) { card.openCreate() })
                }
            }
        }
    }

    // ---- main and side columns ----
    RowLayout {
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: root.s(28)
        spacing: root.s(28)

        // The cards run past the fold on smaller screens: the bar then shows
        // that there is more and scrolls, and the cards keep clear of it.
        Flickable {
            id: workspaceScroll
            objectName: "workspaceScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: mainColumn.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            readonly property bool overflows: contentHeight > height + 0.5
            ScrollBar.vertical: ScrollBar {
                id: workspaceScrollBar
                objectName: "workspaceScrollBar"
                policy: workspaceScroll.overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            ColumnLayout {
                id: mainColumn
                width: workspaceScroll.width
                       - (workspaceScroll.overflows ? workspaceScrollBar.width + root.s(10) : 0)
                spacing: root.s(18)

                Text {
                    objectName: "greeting"
                    text: Lang.welcome + ", " + root.displayName
                    color: root.isDarkMode ? "#f8fafc" : "#0f172a"
                    font.pixelSize: root.s(30)
                    font.weight: Font.Bold
                }
                Text {
                    text: Lang.which_project
                    color: root.isDarkMode ? "#94a3b8" : "#64748b"
                    font.pixelSize: root.s(16)
                }

                Rectangle {
                    id: patientStrip
                    objectName: "selectedPatientStrip"
                    Layout.fillWidth: true
                    visible: root.selectedPatientId.length > 0 || root.patientDeselecting
                    opacity: root.patientDeselecting ? 0 : 1
                    Behavior on opacity { NumberAnimation { duration: 320 } }
                    implicitHeight: stripColumn.implicitHeight + root.s(24)
                    radius: root.s(12)
                    color: root.isDarkMode ? "#14251f" : "#f0fdf4"
                    border.color: root.isDarkMode ? "#166534" : "#bbf7d0"

                    Rectangle { width: root.s(5); height: parent.height; radius: 2; color: "#16a34a" }

                    ColumnLayout {
                        id: stripColumn
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.leftMargin: root.s(20)
                        anchors.rightMargin: root.s(12)
                        spacing: root.s(4)
                        RowLayout {
                            Layout.fillWidth: true
                            Text {
                                text: Lang.selected_patient
                                color: "#16a34a"
                                font.pixelSize: root.s(12)
                                font.weight: Font.DemiBold
                            }
                            Item { Layout.fillWidth: true }
                            Button {
                                text: root.text("hk_hasta_karti")
                                onClicked: root.withPatientCard(function(card) { card.openEdit(root.selectedPatientId) })
                            }
                            ToolButton {
                                objectName: "deselectPatientButton"
                                text: "✕"
                                palette.button: root.controlButton
                                palette.buttonText: root.controlText
                                palette.mid: root.controlMid
                                ToolTip.visible: hovered
                                ToolTip.text: root.text("hk_secimi_kaldir")
                                onClicked: root.deselectPatient()
                            }
                        }
                        Text {
                            text: root.selectedPatientName
                            color: root.isDarkMode ? "#f8fafc" : "#0f172a"
                            font.pixelSize: root.s(20)
                            font.weight: Font.DemiBold
                        }
                        Text {
                            readonly property var p: root.currentPatient
                            text: {
                                var parts = []
                                if (p.dosya_no)
                                    parts.push(p.dosya_no)
                                if (p.dogum && root.registry && typeof root.registry.formatAge === "function")
                                    parts.push(root.registry.formatAge(p.dogum, p.dogum_haftasi || 0, Lang._lang))
                                var doctor = Registry.doktorAdi(p.sorumlu_doktor)
                                if (doctor)
                                    parts.push(root.text("hk_sorumlu_kisa").arg(doctor))
                                return parts.filter(function(x) { return x }).join(" · ")
                            }
                            visible: text.length > 0
                            color: root.isDarkMode ? "#94a3b8" : "#475569"
                            font.pixelSize: root.s(13)
                        }
                        Flow {
                            Layout.fillWidth: true
                            spacing: root.s(6)
                            visible: root.selectedDiseasesLoaded || root.blockingCount + root.warningCount > 0
                            Repeater {
                                model: root.selectedDiseasesLoaded
                                       ? (root.selectedDiseaseNames.length > 0 ? root.selectedDiseaseNames : [Lang.no_disease]) : []
                                delegate: Rectangle {
                                    radius: height / 2
                                    implicitWidth: chipText.implicitWidth + root.s(16)
                                    implicitHeight: chipText.implicitHeight + root.s(6)
                                    color: root.isDarkMode ? "#1e293b" : "#ffffff"
                                    Text { id: chipText; anchors.centerIn: parent; text: modelData; font.pixelSize: root.s(12); color: root.isDarkMode ? "#e2e8f0" : "#334155" }
                                }
                            }
                            Rectangle {
                                objectName: "missingInfoChip"
                                visible: root.blockingCount + root.warningCount > 0
                                radius: height / 2
                                implicitWidth: missingText.implicitWidth + root.s(16)
                                implicitHeight: missingText.implicitHeight + root.s(6)
                                color: root.blockingCount > 0 ? "#fee2e2" : "#fef3c7"
                                Text {
                                    id: missingText
                                    anchors.centerIn: parent
                                    text: root.blockingCount > 0 ? root.text("hk_bar_zorunlu_eksik").arg(root.blockingCount)
                                                                 : root.text("hk_bar_onerilen_eksik").arg(root.warningCount)
                                    color: root.blockingCount > 0 ? "#b91c1c" : "#92400e"
                                    font.pixelSize: root.s(12)
                                }
                                TapHandler { onTapped: root.withPatientCard(function(card) { card.openEdit(root.selectedPatientId) }) }
                            }
                        }
                    }
                }

                // The cards sit in a positioner, not in a layout: Qt Quick
                // Layouts (6.4) keep a deleted delegate in their arrangement
                // until they are polished again, and the page is not polished
                // while a workspace hides it, so a new language there (new
                // cards) left them piled on one another once the page showed.
                Grid {
                    id: workspaceGrid
                    objectName: "workspaceGrid"
                    Layout.fillWidth: true
                    columns: root.isVerySmallScreen ? 1 : 2
                    columnSpacing: root.s(16)
                    rowSpacing: root.s(16)
                    readonly property real cellWidth: (mainColumn.width - (columns - 1) * columnSpacing) / columns
                    Repeater {
                        model: root.workspaces
                        delegate: WorkspaceCard {
                            width: workspaceGrid.cellWidth
                            height: root.s(130)
                            title: modelData.title
                            description: modelData.description
                            workspaceName: modelData.name
                            variants: modelData.variants
                            scaleFactor: root.scaleFactor
                            isDarkMode: root.isDarkMode
                            onLaunchRequested: function(title, name, variants) {
                                if (modelData.opensAtOnce)
                                    root.launchWorkspace(name, "")
                                else
                                    root.showPanel(title, name, variants)
                            }
                        }
                    }
                }
            }
        }

        ColumnLayout {
            visible: !root.isVerySmallScreen
            Layout.fillWidth: false
            Layout.preferredWidth: root.s(340)
            Layout.maximumWidth: root.s(340)
            Layout.fillHeight: true
            spacing: root.s(14)

            Button {
                objectName: "welcomeNewPatient"
                Layout.fillWidth: true
                text: root.text("welcome_yeni_hasta_ekle")
                palette.button: root.controlButton
                palette.buttonText: root.controlText
                onClicked: root.withPatientCard(function(card) { card.openCreate() })
            }
            Loader {
                id: dashboardLoader
                Layout.fillWidth: true
                Layout.fillHeight: true
                sourceComponent: root.availablePage("../patients/PatientDashboard.qml")
                onLoaded: item.seciliId = Qt.binding(function() { return root.selectedPatientId })
            }
            Connections {
                target: dashboardLoader.item
                ignoreUnknownSignals: true
                function onPatientChosen(patient) { root.selectRegistryPatient(patient, "", "") }
                function onResumeRequested(patient, code) { root.selectRegistryPatient(patient, Registry.wsAd(code), "") }
                function onDoctorsRequested() { root.openDoctors() }
            }
            Item { Layout.fillHeight: dashboardLoader.status !== Loader.Ready }
            Button {
                Layout.fillWidth: true
                text: root.text("hk_doktorlar_baslik")
                palette.button: root.controlButton
                palette.buttonText: root.controlText
                onClicked: root.openDoctors()
            }
            Flow {
                Layout.fillWidth: true
                spacing: root.s(8)
                // A still mark: a page left open all day draws nothing.
                Rectangle {
                    objectName: "recordsStatusDot"
                    visible: root.recordsOnServer
                    width: root.s(9)
                    height: width
                    radius: width / 2
                    y: (recordsStatus.implicitHeight - height) / 2
                    color: root.recordsOnServer ? "#22c55e" : (root.isDarkMode ? "#64748b" : "#94a3b8")
                }
                Text {
                    id: recordsStatus
                    objectName: "recordsStatus"
                    visible: root.recordsOnServer
                    text: Lang.server_online
                    color: root.isDarkMode ? "#94a3b8" : "#64748b"
                    font.pixelSize: root.s(12)
                }
                Text {
                    text: "v" + root.installedVersion
                    color: root.isDarkMode ? "#94a3b8" : "#64748b"
                    font.pixelSize: root.px(13)
                    font.weight: Font.DemiBold
                }
                Rectangle {
                    id: updateChip
                    objectName: "updateChip"
                    visible: root.updateAvailable
                    width: chipLabel.implicitWidth + root.px(14)
                    height: root.px(22)
                    radius: root.px(8)
                    color: Theme.colors.primary
                    Text {
                        id: chipLabel
                        anchors.centerIn: parent
                        text: "↑ v" + root.latestVersion
                        color: "white"
                        font.pixelSize: root.px(11)
                        font.weight: Font.DemiBold
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: updateDialog.open()
                    }
                }
            }
        }
    }

    Loader { id: cardLoader; sourceComponent: root.availablePage("../patients/PatientCardDialog.qml") }
    Loader { id: doctorsLoader; sourceComponent: root.availablePage("../patients/DoctorsPanel.qml") }

    // Asking for a page that this build does not have says so.
    Popup {
        id: pageNotice
        objectName: "pageUnavailableNotice"
        parent: Overlay.overlay
        anchors.centerIn: parent
        padding: root.s(18)
        closePolicy: Popup.CloseOnPressOutside
        Shortcut { sequence: "Escape"; enabled: pageNotice.opened; onActivated: pageNotice.close() } // as the launch dialog's
        onOpened: pageNoticeTimer.restart()
        background: Rectangle {
            radius: Theme.radius.lg
            color: Theme.colors.surface
            border.color: Theme.colors.border
        }
        Text {
            text: root.text("shell_page_unavailable")
            color: Theme.colors.textPrimary
            font.pixelSize: root.s(14)
        }
        Timer { id: pageNoticeTimer; interval: 3000; onTriggered: pageNotice.close() }
    }
    Connections {
        target: doctorsLoader.item
        ignoreUnknownSignals: true
        function onChanged() {
            if (dashboardLoader.item && typeof dashboardLoader.item.yenile === "function")
                dashboardLoader.item.yenile()
        }
    }

    // ---- update dialog ----
    Connections {
        target: root.bridge
        ignoreUnknownSignals: true
        function onUpdateAvailableChanged() {
            if (root.updateAvailable && !updateDialog.opened)
                updateDialog.open()
        }
    }

    Popup {
        id: updateDialog
        objectName: "updateDialog"
        modal: true
        focus: true
        closePolicy: root.updateMandatory ? Popup.NoAutoClose : Popup.CloseOnPressOutside
        Shortcut { // as the launch dialog's
            sequence: "Escape"
            enabled: updateDialog.opened && !root.updateMandatory
            onActivated: updateDialog.close()
        }
        // A required update cannot be put off: Escape is its Quit.
        Shortcut {
            id: updateQuitShortcut
            sequence: "Escape"
            enabled: updateDialog.opened && root.updateMandatory
            onActivated: updateQuitButton.clicked()
        }
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(0.9 * root.width, 440)
        padding: root.s(24)
        background: Rectangle {
            radius: Theme.radius.lg
            color: Theme.colors.surface
            border.color: Theme.colors.border
        }
        ColumnLayout {
            width: parent.width
            spacing: root.s(14)
            Text {
                id: updateDialogTitle
                objectName: "updateDialogTitle"
                Layout.fillWidth: true
                text: root.text(root.updateMandatory ? "welcome_update_mandatory" : "welcome_update_available")
                color: Theme.colors.textPrimary
                font.pixelSize: root.s(20)
                font.weight: Font.DemiBold
                wrapMode: Text.WordWrap
            }
            Text {
                id: updateDialogText
                objectName: "updateDialogText"
                Layout.fillWidth: true
                text: root.updateMandatory ? root.text("welcome_surum_1_zorunlu_devam_etmek").arg(root.latestVersion)
                                           : root.text("welcome_surum_1_yuklu_sunucuda_2").arg(root.installedVersion).arg(root.latestVersion)
                color: Theme.colors.textSecondary
                font.pixelSize: root.s(14)
                wrapMode: Text.WordWrap
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: root.s(10)
                Item { Layout.fillWidth: true }
                Button {
                    id: updateLaterButton
                    objectName: "updateLaterButton"
                    visible: !root.updateMandatory
                    text: root.text("welcome_daha_sonra")
                    onClicked: updateDialog.close()
                }
                // A required update that cannot be made now: the program ends,
                // and the update is offered again at the next start.
                Button {
                    id: updateQuitButton
                    objectName: "updateQuitButton"
                    visible: root.updateMandatory
                    text: root.text("version_gate_quit")
                    onClicked: {
                        if (root.bridge && typeof root.bridge.quitApplication === "function")
                            root.bridge.quitApplication()
                    }
                }
                Button {
                    id: updateNowButton
                    objectName: "updateNowButton"
                    highlighted: true
                    text: root.text("update")
                    onClicked: {
                        updateDialog.close()
                        if (root.bridge && typeof root.bridge.startUpdate === "function")
                            root.bridge.startUpdate()
                    }
                }
            }
        }
    }

    // ---- launch dialog ----
    Popup {
        id: launchDialog
        objectName: "launchDialog"
        property string title: ""
        property string workspaceName: ""
        property var options: []
        readonly property var shownOptions: options.length > 0 ? options
            : [{ key: "", title: root.isVerySmallScreen ? Lang.new_model_design_short : Lang.new_model_design, subtitle: Lang.create_new_project }]
        readonly property real pad: root.isVerySmallScreen ? root.s(16) : root.s(24)
        modal: true
        closePolicy: Popup.CloseOnPressOutside
        parent: Overlay.overlay
        anchors.centerIn: parent
        // Escape closes through a shortcut of its own: closed by the popup's
        // own Escape handling (Qt 6.4, inside the window's QQuickWidget) the
        // next press on the page was swallowed, and a card needed two clicks.
        Shortcut {
            sequence: "Escape"
            enabled: launchDialog.opened
            onActivated: launchDialog.close()
        }
        width: root.isVerySmallScreen ? Math.min(0.93 * root.width, 500)
                                      : Math.min(0.72 * root.width, options.length > 1 ? 760 : 620)
        height: Math.min(0.88 * root.height, dialogColumn.implicitHeight + 2 * pad + root.s(18))
        padding: pad
        enter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 300 }
            NumberAnimation { property: "scale"; from: 0; to: 1; duration: 350; easing.type: Easing.OutBack }
        }
        exit: Transition {
            NumberAnimation { property: "opacity"; to: 0; duration: 250 }
            NumberAnimation { property: "scale"; to: 0; duration: 300 }
        }
        background: Rectangle {
            radius: root.s(18)
            color: root.isDarkMode ? "#1e293b" : "#ffffff"
            border.color: root.isDarkMode ? "#334155" : "#e2e8f0"
        }

        ColumnLayout {
            id: dialogColumn
            width: parent.width
            spacing: root.s(12)
            RowLayout {
                Layout.fillWidth: true
                Text {
                    text: root.text("welcome_hizli_baslat")
                    color: "#3b82f6"
                    font.pixelSize: root.s(12)
                    font.weight: Font.DemiBold
                    Layout.fillWidth: true
                }
                ToolButton {
                    objectName: "launchDialogCloseButton"
                    text: "✕"
                    palette.button: root.controlButton
                    palette.buttonText: root.controlText
                    palette.mid: root.controlMid
                    onClicked: launchDialog.close()
                }
            }
            Text {
                text: launchDialog.title
                color: root.isDarkMode ? "#f8fafc" : "#0f172a"
                font.pixelSize: root.s(22)
                font.weight: Font.Bold
            }
            Text {
                text: root.text("welcome_new_project_only")
                color: root.isDarkMode ? "#94a3b8" : "#64748b"
                font.pixelSize: root.s(13)
            }
            Text {
                visible: launchDialog.options.length > 0
                text: Lang.make_selection
                color: root.isDarkMode ? "#cbd5e1" : "#334155"
                font.pixelSize: root.s(14)
            }
            // The choices sit in a positioner, not in a layout. Qt Quick
            // Layouts (6.4) keep a deleted delegate in their arrangement until
            // they are polished again, and a closed popup is not polished:
            // a new language rebuilds the default choice while the dialog is
            // closed, and showPanel() then resizes the dialog in the same call,
            // so a layout would measure the deleted button.
            Grid {
                id: optionGrid
                Layout.fillWidth: true
                columns: !root.isVerySmallScreen && launchDialog.shownOptions.length > 1 ? 2 : 1
                columnSpacing: root.s(10)
                rowSpacing: root.s(10)
                // Columns of equal width whatever the lengths of the titles.
                readonly property real cellWidth: (dialogColumn.width - (columns - 1) * columnSpacing) / columns
                Repeater {
                    model: launchDialog.shownOptions
                    delegate: Button {
                        id: optionButton
                        objectName: "launchOption:" + modelData.key
                        width: optionGrid.cellWidth
                        // Grows for a subtitle that wraps to more lines in a longer language.
                        height: Math.max(root.s(72), implicitHeight)
                        enabled: !root.launchStarted
                        onClicked: root.chooseOption(modelData.key)
                        contentItem: Column {
                            spacing: 2
                            Text {
                                objectName: "launchOptionTitle"
                                width: parent.width
                                text: "✦  " + modelData.title
                                color: root.isDarkMode ? "#f8fafc" : "#0f172a"
                                font.pixelSize: root.s(15)
                                font.weight: Font.DemiBold
                                elide: Text.ElideRight
                            }
                            Text {
                                objectName: "launchOptionSubtitle"
                                width: parent.width
                                visible: !root.isVerySmallScreen
                                text: root.launchStarted ? root.text("welcome_opening") : modelData.subtitle
                                color: root.isDarkMode ? "#94a3b8" : "#64748b"
                                font.pixelSize: root.s(12)
                                wrapMode: Text.WordWrap
                            }
                        }
                        background: Rectangle {
                            radius: root.s(12)
                            color: optionButton.hovered ? (root.isDarkMode ? "#243247" : "#eff6ff") : (root.isDarkMode ? "#0f172a" : "#f8fafc")
                            border.color: optionButton.hovered ? "#3b82f6" : (root.isDarkMode ? "#334155" : "#e2e8f0")
                        }
                    }
                }
            }
            Text {
                visible: !root.isVerySmallScreen
                text: root.text("welcome_esc_ile_pencereyi_kapatabilirsiniz")
                color: root.isDarkMode ? "#64748b" : "#94a3b8"
                font.pixelSize: root.s(11)
                Layout.alignment: Qt.AlignHCenter
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrtivexTheme 1.0
import OrtivexBridge 1.0
import OrtivexLang 1.0
import "../windows"
import "../patients/registry.js" as Registry

// The shell page of the main window: sign-in, the post-login check, the
// welcome screen, the error dialog, the settings dialog and the version gate.
Item {
    id: shell

    property var bridge: typeof _langBridge !== "undefined" ? _langBridge : QmlBridge
    property var registry: typeof PatientRegistry !== "undefined" ? PatientRegistry : null

    readonly property string viewLogin: "Login"
    readonly property string viewWelcome: "Welcome"
    readonly property string viewWorkspace: "Workspace"
    property string currentView: viewLogin
    property string currentWorkspace: ""
    property string currentUser: ""
    property bool workspaceLaunchPending: false
    property bool updating: false

    Component.onCompleted: Theme.setDarkMode(bridge && bridge.darkMode === true)

    Connections {
        target: shell.bridge
        ignoreUnknownSignals: true
        function onDarkModeChanged() { Theme.setDarkMode(shell.bridge.darkMode === true) }
        function onWorkspaceLoaded() {
            shell.workspaceLaunchPending = false
            shell.currentView = shell.viewWorkspace
        }
        function onErrorOccurred(error) {
            shell.workspaceLaunchPending = false
            shell.updating = false
            shell.showError(error)
        }
        function onIsAuthenticatedChanged() {
            if (!shell.bridge.isAuthenticated)
                shell.showLogin()
        }
        function onNavigateToWelcomeRequested() {
            if (!shell.bridge.isAuthenticated) {
                shell.showLogin()
                return
            }
            shell.currentWorkspace = ""
            shell.currentView = shell.viewWelcome
            shell.workspaceLaunchPending = false
        }
    }

    // %1: the installed version, %2: the newest release (the texts may name neither).
    function fillVersions(text) {
        var installed = typeof bridge.getVersion === "function" ? bridge.getVersion() : ""
        return text.replace(/%1/g, installed).replace(/%2/g, String(bridge.latestVersion || ""))
    }

    function showError(text) {
        errorDialog.message = String(text)
        errorDialog.open()
    }

    function showLogin() {
        currentUser = ""
        currentWorkspace = ""
        workspaceLaunchPending = false
        currentView = viewLogin
        stack.clear()
        stack.push(loginComponent)
    }

    function showWelcome() {
        if (welcomeComponent.status === Component.Error) {
            console.error(welcomeComponent.errorString())
            showError(welcomeComponent.errorString())
            return
        }
        var item = stack.push(welcomeComponent, { username: currentUser })
        if (!item) {
            var message = welcomeComponent.errorString() || "StackView.push() returned null"
            console.error(message)
            showError(message)
            return
        }
        currentView = viewWelcome
    }

    function afterLogin(username) {
        currentUser = username
        if (registry && typeof registry.refreshSession === "function")
            registry.refreshSession()
        Registry.call(registry, "ops_eksik_bilgi_v1", { p_kapsam: "oturum" }, function(ok, data, error) {
            var items
            if (ok)
                items = Array.isArray(data) ? data : []
            else if (Registry.errorCode(error) === "klinik_atanmadi")
                items = [{ kod: "klinik_atanmadi", seviye: "engelleyici" }]
            else {
                shell.showWelcome() // the check never locks the user out
                return
            }
            if (Registry.engelleyiciVar(items)) {
                var wizard = shell.availablePage("../patients/ClinicSetupWizard.qml")
                if (wizard) {
                    var page = stack.push(wizard, { eksikler: Registry.eksikFiltre(items) })
                    if (page) {
                        page.finished.connect(function() {
                            stack.pop()
                            shell.showWelcome()
                        })
                        return
                    }
                }
            }
            shell.showWelcome()
        })
    }

    StackView {
        id: stack
        objectName: "shellStack"
        anchors.fill: parent
        initialItem: loginComponent
        pushEnter: null
        pushExit: null
        popEnter: null
        popExit: null
        replaceEnter: null
        replaceExit: null
    }

    Component {
        id: loginComponent
        LoginScreen {
            onLoginSucceeded: function(username) { shell.afterLogin(username) }
        }
    }

    Component {
        id: welcomeComponent
        WelcomeScreen {
            username: shell.currentUser
            onWorkspaceSelected: function(workspaceName, patientId, variant) {
                if (shell.workspaceLaunchPending) {
                    console.warn("AppShell: a workspace is already being opened; ignored", workspaceName)
                    return
                }
                shell.workspaceLaunchPending = true
                shell.currentWorkspace = workspaceName
                shell.bridge.openWidgetWorkspace(workspaceName, patientId, variant)
            }
            onLogoutRequested: shell.bridge.logout()
        }
    }

    Dialog {
        id: errorDialog
        property string message: ""
        modal: true
        anchors.centerIn: parent
        width: Math.min(400, shell.width * 0.8)
        title: Lang.error_title
        standardButtons: Dialog.Ok
        background: Rectangle {
            radius: Theme.radius.lg
            color: Theme.colors.surface
            border.color: Theme.colors.error
            border.width: 2
        }
        contentItem: Text {
            text: errorDialog.message
            wrapMode: Text.Wrap
            color: Theme.colors.textPrimary
        }
    }

    Shortcut {
        sequence: "Ctrl+W"
        enabled: shell.currentView === shell.viewWorkspace && !shell.textInputFocused()
        onActivated: {
            stack.pop()
            shell.currentView = shell.viewWelcome
        }
    }
    Shortcut {
        sequence: "Ctrl+Shift+D"
        onActivated: console.log("AppShell: view", shell.currentView, "user", shell.currentUser, "workspace",
                                 shell.currentWorkspace, "depth", stack.depth, "dark", Theme.darkMode)
    }
    function textInputFocused() {
        var item = Window.activeFocusItem
        return item !== null && item !== undefined && (item.text !== undefined || item.cursorPosition !== undefined)
    }

    // The settings dialog comes from its own page; a build without it does not
    // try to load it, and asking for the settings says so.
    function availablePage(url) {
        var component = Qt.createComponent(url)
        return component.status === Component.Ready ? component : null
    }
    Loader {
        id: settingsLoader
        anchors.fill: parent
        sourceComponent: shell.availablePage("../dialogs/SettingsDialog.qml")
    }
    Connections {
        target: shell.bridge
        ignoreUnknownSignals: true
        function onSettingsOpenRequested() {
            if (!settingsLoader.item)
                pageNotice.open()
        }
    }
    Control {
        id: noticeLightLook // the style's own light colours
        visible: false
    }
    Dialog {
        id: pageNotice
        objectName: "pageUnavailableNotice"
        modal: true
        anchors.centerIn: parent
        width: Math.min(400, shell.width * 0.8)
        standardButtons: Dialog.Ok
        // Fusion paints the button row and its button from the palette, which
        // stays light: they take the dialog's surface and, when dark, dark
        // button colours, so the row is no light band under a dark text.
        palette.window: Theme.colors.surface
        palette.button: Theme.darkMode ? Theme.colors.surface : noticeLightLook.palette.button
        palette.buttonText: Theme.darkMode ? Theme.colors.textPrimary : noticeLightLook.palette.buttonText
        palette.mid: Theme.darkMode ? Theme.colors.border : noticeLightLook.palette.mid
        background: Rectangle {
            radius: Theme.radius.lg
            color: Theme.colors.surface
            border.color: Theme.colors.border
        }
        contentItem: Text {
            text: Lang.t("shell_page_unavailable")
            wrapMode: Text.Wrap
            color: Theme.colors.textPrimary
        }
    }

    // ---- version gate ----
    Rectangle {
        id: versionGate
        objectName: "versionGate"
        anchors.fill: parent
        z: 10000
        visible: shell.bridge && shell.bridge.versionGateBlocked === true
        color: Qt.rgba(0, 0, 0, 0.55)
        readonly property bool canUpdate: visible && typeof shell.bridge.updaterAvailable === "function"
                                          && shell.bridge.updaterAvailable()

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            onWheel: function(wheel) { wheel.accepted = true }
        }
        // The gate cannot be put off: Escape is its Quit.
        Shortcut {
            sequence: "Escape"
            enabled: versionGate.visible
            onActivated: shell.bridge.quitApplication()
        }

        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width * 0.9, 460)
            height: gateColumn.implicitHeight + 48
            radius: Theme.radius.lg
            color: Theme.colors.surface
            border.color: Theme.colors.border

            ColumnLayout {
                id: gateColumn
                anchors.fill: parent
                anchors.margins: 24
                spacing: 12
                Text {
                    text: Lang.version_gate_title
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                    color: Theme.colors.textPrimary
                }
                Text {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    color: Theme.colors.textSecondary
                    text: !versionGate.visible ? ""
                        : shell.updating ? Lang.version_gate_starting
                        : shell.fillVersions(versionGate.canUpdate ? Lang.t("version_gate_message_auto")
                                                                   : Lang.version_gate_message)
                }
                RowLayout {
                    Layout.alignment: Qt.AlignRight
                    spacing: 8
                    Button {
                        objectName: "versionGateQuit"
                        text: Lang.version_gate_quit
                        // Also while the updater starts: the user may always leave.
                        onClicked: shell.bridge.quitApplication()
                    }
                    Button {
                        objectName: "versionGateDownload"
                        text: Lang.version_gate_download
                        enabled: !shell.updating
                        highlighted: !versionGate.canUpdate
                        onClicked: shell.bridge.openExternalUrl(shell.bridge.downloadPageUrl())
                    }
                    Button {
                        objectName: "versionGateUpdateNow"
                        visible: versionGate.canUpdate
                        text: Lang.t("version_gate_update_now")
                        enabled: !shell.updating
                        highlighted: true
                        onClicked: {
                            shell.updating = true
                            shell.bridge.startUpdate(false)
                        }
                    }
                }
            }
        }
    }
}

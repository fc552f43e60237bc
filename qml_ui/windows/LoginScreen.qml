import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrtivexTheme 1.0
import OrtivexLang 1.0
import OrtivexBridge 1.0

// The sign-in page: user name, password, remembered user name, interface
// language and the settings button. Signs in through the bridge's login and
// emits loginSucceeded(username) once the bridge reports success. Covered by
// a notice while a saved session is being restored. Says at once when no
// clinic server is configured, since signing in cannot work then.
Item {
    id: root

    signal loginSucceeded(string username)

    // The bridge: the page's context property when the host gives one.
    property var bridge: typeof _langBridge !== "undefined" ? _langBridge : QmlBridge

    property bool showPassword: false
    property bool rememberMe: false
    // A sign-in is under way: the button waits, busy, until its answer or its time-out.
    property bool signingIn: false
    readonly property real scaleFactor: Math.min(width / 1920, height / 1080)
    readonly property real clampedScale: Math.max(0.85, Math.min(1.5, scaleFactor))
    readonly property bool isDarkMode: Theme.darkMode
    readonly property bool restorePending: bridge ? bridge.sessionRestorePending === true : false
    // Hosts that do not say are taken as configured.
    readonly property bool serverMissing: bridge ? bridge.backendConfigured === false : false
    readonly property string signUpUrl: loadSetting("auth/signUpUrl", "")

    readonly property color formBackground: isDarkMode ? "#6A132B45" : "#7A1E3A5A"
    readonly property color mutedText: isDarkMode ? "#DCE8F5" : "#E5EEF8"
    readonly property color dimmedText: isDarkMode ? "#BFD0E2" : "#C9D8EA"
    readonly property color dividerText: isDarkMode ? "#AFC2D8" : "#BED0E4"
    readonly property color inputBackground: isDarkMode ? "#7A0B1420" : "#EAF2FB"
    readonly property color inputBorder: isDarkMode ? "#6583A6" : "#7893B2"
    readonly property color inputText: isDarkMode ? "#F7FAFF" : "#0F172A"
    readonly property color placeholderText: isDarkMode ? "#C4D3E5" : "#475569"
    readonly property color linkText: isDarkMode ? "#8ED2FF" : "#9ED9FF"
    readonly property color disabledButton: isDarkMode ? "#35506D" : "#42607E"

    function s(value) { return value * clampedScale }

    function loadSetting(key, fallback) {
        return (bridge && typeof bridge.loadSettings === "function") ? bridge.loadSettings(key, fallback) : fallback
    }
    function saveSetting(key, value) {
        if (bridge && typeof bridge.saveSettings === "function")
            bridge.saveSettings(key, value)
    }

    function showError(text) {
        errorLine.text = text
        shake.restart()
    }

    function signIn() {
        if (restorePending || signingIn)
            return
        errorLine.text = ""
        var username = usernameField.text.trim()
        var password = passwordField.text
        if (username.length === 0) {
            showError(Lang.error_enter_username)
            usernameField.forceActiveFocus()
            return
        }
        if (password.length === 0) {
            showError(Lang.error_enter_password)
            passwordField.forceActiveFocus()
            return
        }
        signingIn = true
        bridge.login(username, password)
    }

    function applyRememberedUser() {
        var remembered = String(loadSetting("auth/remembered_username", "") || "")
        if (remembered.length > 0) {
            usernameField.text = remembered
            rememberMe = true
            passwordField.forceActiveFocus()
        } else {
            rememberMe = false
            usernameField.forceActiveFocus()
        }
    }

    Component.onCompleted: {
        if (!restorePending)
            applyRememberedUser()
    }

    Connections {
        target: root.bridge
        ignoreUnknownSignals: true
        function onLoginSucceeded() {
            root.signingIn = false
            root.saveSetting("auth/remembered_username", root.rememberMe ? usernameField.text : "")
            var name = usernameField.text.length > 0 ? usernameField.text : String(root.bridge.currentUser || "")
            root.loginSucceeded(name)
        }
        function onLoginFailed(error) {
            root.signingIn = false
            root.showError(error)
            passwordField.text = ""
            passwordField.forceActiveFocus()
        }
        function onSessionRestorePendingChanged() {
            if (!root.bridge.sessionRestorePending && !root.bridge.isAuthenticated)
                root.applyRememberedUser()
        }
    }

    Image {
        anchors.fill: parent
        source: "qrc:/src/resources/loginbackground.png"
        fillMode: Image.PreserveAspectCrop
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: "transparent" }
            GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, root.isDarkMode ? 0.4 : 0.25) }
        }
    }

    RoundButton {
        id: settingsButton
        objectName: "loginSettingsButton"
        z: 1 // above the page's flickable, which would take the press
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: root.s(20)
        width: root.s(40)
        height: root.s(40)
        text: "⚙"
        font.pixelSize: root.s(18)
        onClicked: if (root.bridge && typeof root.bridge.requestOpenSettings === "function") root.bridge.requestOpenSettings()
    }

    Flickable {
        anchors.fill: parent
        contentHeight: Math.max(height, column.implicitHeight + root.s(80))
        clip: true

        ColumnLayout {
            id: column
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.max(root.s(40), (parent.height - implicitHeight) / 2)
            width: Math.min(root.width * 0.9, root.s(900))
            spacing: root.s(16)

            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: root.s(10)
                opacity: 0
                NumberAnimation on opacity { to: 1; duration: 800 }
                Image {
                    Layout.alignment: Qt.AlignHCenter
                    source: "qrc:/src/resources/logo3.svg"
                    sourceSize: Qt.size(root.s(100), root.s(100))
                    Layout.preferredWidth: root.s(100)
                    Layout.preferredHeight: root.s(100)
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: "ortivex labs"
                    color: "#F8FBFF"
                    font.family: "Inter" // the program's own font: no title face ships with it
                    font.pixelSize: root.s(64)
                    font.weight: Font.DemiBold
                }
                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    visible: versionText.text.length > 1 // hidden until the version is known
                    radius: height / 2
                    color: "white"
                    implicitWidth: versionText.implicitWidth + root.s(20)
                    implicitHeight: versionText.implicitHeight + root.s(8)
                    Text {
                        id: versionText
                        anchors.centerIn: parent
                        text: "v" + (root.bridge && typeof root.bridge.getVersion === "function" ? root.bridge.getVersion() : "")
                        color: "#0F172A"
                        font.pixelSize: root.s(13)
                    }
                }
            }

            Rectangle {
                id: card
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Math.max(root.s(480), Math.min(root.s(750), column.width))
                implicitHeight: form.implicitHeight + 2 * root.s(48)
                radius: root.s(20)
                color: root.formBackground
                border.color: Qt.rgba(1, 1, 1, 0.12)
                opacity: 0
                scale: 0.95
                NumberAnimation on opacity { to: 1; duration: 600 }
                NumberAnimation on scale { to: 1; duration: 600; easing.type: Easing.OutCubic }

                ColumnLayout {
                    id: form
                    anchors.fill: parent
                    anchors.margins: root.s(48)
                    spacing: root.s(20)

                    RowLayout {
                        Layout.fillWidth: true
                        Text {
                            text: Lang.sign_in
                            color: "#F8FBFF"
                            font.pixelSize: root.s(30)
                            font.weight: Font.DemiBold
                            Layout.fillWidth: true
                        }
                        Repeater {
                            model: [{ code: "tr", label: "TR" }, { code: "en", label: "ENG" }, { code: "it", label: "IT" }]
                            delegate: Button {
                                objectName: "languageButton_" + modelData.code
                                text: modelData.label
                                checkable: true
                                checked: root.bridge && root.bridge.language === modelData.code
                                font.pixelSize: root.s(13)
                                onClicked: {
                                    root.bridge.language = modelData.code
                                    checked = Qt.binding(function() { return root.bridge && root.bridge.language === modelData.code })
                                }
                            }
                        }
                    }

                    component FormField: TextField {
                        Layout.fillWidth: true
                        Layout.preferredHeight: root.s(52)
                        font.pixelSize: root.s(16)
                        color: root.inputText
                        placeholderTextColor: root.placeholderText
                        leftPadding: root.s(16)
                        background: Rectangle {
                            radius: root.s(10)
                            color: root.inputBackground
                            border.color: parent.activeFocus ? "#60A5FA" : root.inputBorder
                            border.width: parent.activeFocus ? 2 : 1
                        }
                    }

                    FormField {
                        id: usernameField
                        objectName: "usernameField"
                        placeholderText: Lang.username_placeholder
                        Keys.onReturnPressed: passwordField.forceActiveFocus()
                        Keys.onEnterPressed: passwordField.forceActiveFocus()
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: root.s(8)
                        FormField {
                            id: passwordField
                            objectName: "passwordField"
                            placeholderText: Lang.password_placeholder
                            echoMode: root.showPassword ? TextInput.Normal : TextInput.Password
                            Keys.onReturnPressed: root.signIn()
                            Keys.onEnterPressed: root.signIn()
                        }
                        Button {
                            objectName: "showPasswordButton"
                            text: root.showPassword ? Lang.hide : Lang.show
                            Layout.preferredHeight: root.s(52)
                            font.pixelSize: root.s(13)
                            onClicked: root.showPassword = !root.showPassword
                        }
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        CheckBox {
                            id: rememberBox
                            objectName: "rememberMeBox"
                            checked: root.rememberMe
                            onToggled: root.rememberMe = checked
                        }
                        Text {
                            text: Lang.remember_me
                            color: root.mutedText
                            font.pixelSize: root.s(14)
                            TapHandler { onTapped: root.rememberMe = !root.rememberMe }
                        }
                        Item { Layout.fillWidth: true }
                        Text {
                            text: Lang.forgot_password
                            color: root.dimmedText
                            font.pixelSize: root.s(14)
                        }
                    }

                    Text {
                        objectName: "noClinicServerNotice"
                        visible: root.serverMissing
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        color: "#FDE68A"
                        font.pixelSize: root.s(14)
                        text: Lang.t("sys_auth_no_clinic_server")
                    }

                    Text {
                        id: errorLine
                        objectName: "loginErrorLine"
                        visible: text.length > 0
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        color: "#FCA5A5"
                        font.pixelSize: root.s(14)
                        transform: Translate { id: shakeOffset }
                        SequentialAnimation {
                            id: shake
                            loops: 3
                            NumberAnimation { target: shakeOffset; property: "x"; to: root.s(5); duration: 50 }
                            NumberAnimation { target: shakeOffset; property: "x"; to: -root.s(5); duration: 50 }
                            NumberAnimation { target: shakeOffset; property: "x"; to: 0; duration: 50 }
                        }
                    }

                    Button {
                        id: signInButton
                        objectName: "signInButton"
                        Layout.fillWidth: true
                        Layout.preferredHeight: root.s(52)
                        enabled: usernameField.text.length > 0 && passwordField.text.length > 0 && !root.signingIn
                        onClicked: root.signIn()
                        contentItem: Item {
                            Row {
                                anchors.centerIn: parent
                                spacing: root.s(10)
                                BusyIndicator {
                                    objectName: "signInBusy"
                                    visible: root.signingIn
                                    running: root.signingIn
                                    width: root.s(26)
                                    height: root.s(26)
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                                Text {
                                    text: root.signingIn ? Lang.t("login_signing_in") : Lang.sign_in
                                    color: signInButton.enabled || root.signingIn ? "white" : "#DFE8F3"
                                    font.pixelSize: root.s(17)
                                    font.weight: Font.DemiBold
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                        }
                        background: Rectangle {
                            radius: root.s(10)
                            color: signInButton.enabled ? (signInButton.down ? "#1D4ED8" : "#2563EB") : root.disabledButton
                        }
                    }

                    RowLayout {
                        Layout.alignment: Qt.AlignHCenter
                        spacing: root.s(6)
                        visible: root.signUpUrl.length > 0
                        Text {
                            text: Lang.no_account
                            color: root.dividerText
                            font.pixelSize: root.s(14)
                        }
                        Text {
                            objectName: "signUpLink"
                            text: Lang.sign_up
                            color: root.linkText
                            font.pixelSize: root.s(14)
                            font.underline: true
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: root.bridge.openExternalUrl(root.signUpUrl)
                            }
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        objectName: "sessionRestoreLayer"
        anchors.fill: parent
        visible: root.restorePending
        color: "#99081420"
        MouseArea { anchors.fill: parent; hoverEnabled: true; preventStealing: true }
        Text {
            anchors.centerIn: parent
            text: Lang.t("login_opening_saved_session")
            color: "white"
            font.pixelSize: root.s(18)
        }
    }
}

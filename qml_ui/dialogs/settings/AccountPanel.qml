import QtQuick
import QtQuick.Layouts
import OrtivexLang 1.0
import OrtivexTheme 1.0

// Who is signed in and where, the sign-out, and for platform administrators
// the download of the clients' encrypted logs.
SettingsPanel {
    id: panel
    objectName: "settingsPanel_5"

    readonly property bool signedIn: bridge !== null && String(bridge.currentUser || "") !== ""
    property bool signOutArmed: false
    property bool busy: false
    property string status: ""
    property string resultFolder: ""
    property int days: 7

    function download() {
        deviceField.commit()
        busy = true
        resultFolder = ""
        status = Lang.t("st_accountpanel_logs_working")
        bridge.downloadClientLogs(deviceField.text, days)
    }
    Connections {
        target: panel.bridge
        ignoreUnknownSignals: true
        function onClientLogsProgress(done, total) {
            panel.status = Lang.t("st_accountpanel_logs_progress").arg(done).arg(total)
        }
        function onClientLogsFinished(ok, count, folder, error) {
            panel.busy = false
            panel.resultFolder = ok && count > 0 ? String(folder) : ""
            var err = String(error || "")
            if (!ok)
                panel.status = err
            else if (count === 0 && err === "")
                panel.status = Lang.t("st_accountpanel_logs_none")
            else
                panel.status = Lang.t("st_accountpanel_logs_done").arg(count) + (err !== "" ? " " + err : "")
        }
        function onPlatformAdminChanged() {
            if (panel.bridge.platformAdmin)
                return
            panel.busy = false
            panel.status = ""
            panel.resultFolder = ""
        }
    }

    SettingsGroup { title: Lang.t("settings_session_group") }
    CatalogRow {
        bridge: panel.bridge
        rowId: "currentUser"
        tip: panel.signedIn ? Lang.t("st_accountpanel_signing_out_ends_the_session")
                            : Lang.t("st_accountpanel_no_active_session")
        Row {
            spacing: Theme.metrics.rowGap
            Text {
                objectName: "currentUserText"
                anchors.verticalCenter: parent.verticalCenter
                text: panel.signedIn ? String(panel.bridge.currentUser) : "—"
                color: Theme.colors.textPrimary
                font.pixelSize: Theme.metrics.fontBody
            }
            SettingsButton {
                id: signOut
                objectName: "signOutButton"
                enabled: panel.signedIn
                danger: panel.signOutArmed
                text: panel.signOutArmed ? Lang.t("settings_sign_out_confirm") : Lang.t("settings_sign_out")
                onClicked: {
                    if (panel.signOutArmed) {
                        panel.signOutArmed = false
                        disarm.stop()
                        panel.bridge.logout()
                        return
                    }
                    panel.signOutArmed = true
                    disarm.restart()
                }
                onEnabledChanged: if (!enabled) { panel.signOutArmed = false; disarm.stop() }
                onVisibleChanged: if (!visible) { panel.signOutArmed = false; disarm.stop() }
                HoverHandler {
                    onHoveredChanged: if (!hovered && panel.signOutArmed) disarm.restart()
                }
                Timer { id: disarm; interval: 5000; onTriggered: panel.signOutArmed = false }
            }
        }
    }
    CatalogRow {
        bridge: panel.bridge
        rowId: "currentWorkspace"
        Text {
            objectName: "currentWorkspaceText"
            text: panel.bridge && String(panel.bridge.currentWorkspace || "") !== "" ? String(panel.bridge.currentWorkspace) : "—"
            color: Theme.colors.textPrimary
            font.pixelSize: Theme.metrics.fontBody
        }
    }
    SettingsGroup { title: Lang.t("settings_sync_group") }
    CatalogRow { bridge: panel.bridge; rowId: "offlineMode" }

    SettingsGroup {
        visible: panel.bridge !== null && panel.bridge.platformAdmin === true
        title: Lang.t("settings_diag_group")
    }
    ColumnLayout {
        objectName: "clientLogsGroup"
        visible: panel.bridge !== null && panel.bridge.platformAdmin === true
        Layout.fillWidth: true
        Layout.margins: Theme.metrics.rowPadH
        spacing: Theme.metrics.stackGap
        RowLayout {
            spacing: Theme.metrics.rowGap
            SettingsTextField {
                id: deviceField
                objectName: "clientLogsDevice"
                enabled: !panel.busy
                placeholder: Lang.t("st_accountpanel_logs_device_ph")
            }
            SettingsSegment {
                objectName: "clientLogsDays"
                enabled: !panel.busy
                options: [{ value: 1, text: "1" }, { value: 7, text: "7" }, { value: 30, text: "30" }]
                value: panel.days
                onPicked: function(value) { panel.days = Number(value) }
            }
        }
        Row {
            spacing: Theme.metrics.segGap
            SettingsButton {
                objectName: "clientLogsDownload"
                primary: true
                enabled: !panel.busy
                text: Lang.t("st_accountpanel_logs_download")
                onClicked: panel.download()
            }
            SettingsButton {
                objectName: "clientLogsView"
                text: Lang.t("st_accountpanel_logs_view")
                onClicked: panel.bridge.openLogViewer()
            }
            SettingsButton {
                objectName: "clientLogsOpenFolder"
                visible: panel.resultFolder !== ""
                text: Lang.t("st_accountpanel_logs_open_folder")
                onClicked: panel.bridge.openFolder(panel.resultFolder)
            }
        }
        Text {
            objectName: "clientLogsStatus"
            Layout.fillWidth: true
            visible: text !== ""
            text: panel.status
            wrapMode: Text.WordWrap
            color: Theme.colors.textSecondary
            font.pixelSize: Theme.metrics.fontTip
        }
    }
}

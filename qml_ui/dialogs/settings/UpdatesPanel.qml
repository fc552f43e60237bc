import QtQuick
import OrtivexLang 1.0
import OrtivexTheme 1.0

// Checks for updates, the repair reinstall and the guided tours. A check that
// never answers frees its button after 30 s.
SettingsPanel {
    id: panel
    objectName: "settingsPanel_6"

    property bool checking: false
    property string resultText: ""
    property string toursText: ""

    function resultFor(hasUpdate, reason) {
        if (hasUpdate) {
            var latest = String(bridge.latestVersion || "")
            return Lang.t("st_updatespanel_update_ready") + (latest !== "" ? ": " + latest : "")
        }
        var keys = { upToDate: "st_updatespanel_you_are_on_the_latest",
                     network: "st_updatespanel_could_not_reach_the_update",
                     noData: "st_updatespanel_the_server_returned_no_version",
                     noArtifact: "st_updatespanel_no_package_published_for_this",
                     disabled: "st_updatespanel_launch_check_is_off" }
        return keys.hasOwnProperty(reason) ? Lang.t(keys[reason]) : ""
    }
    function checkNow() {
        checking = true
        resultText = ""
        watchdog.restart()
        bridge.checkForUpdateNow()
    }
    Timer {
        id: watchdog
        objectName: "updateCheckWatchdog"
        interval: 30000
        onTriggered: {
            panel.checking = false
            panel.resultText = Lang.t("st_updatespanel_the_check_did_not_finish")
        }
    }
    Connections {
        target: panel.bridge
        ignoreUnknownSignals: true
        function onUpdateCheckFinished(hasUpdate, reason) {
            panel.checking = false
            watchdog.stop()
            panel.resultText = panel.resultFor(hasUpdate, String(reason))
        }
    }

    SettingsGroup { title: Lang.t("settings_update_group") }
    SettingsRow {
        objectName: "settingsRow_updateCheckOnLaunch"
        title: Lang.t("settings_check_on_launch")
        SettingsToggle {
            objectName: "settingsControl_updateCheckOnLaunch"
            checked: panel.bridge ? panel.bridge.updateCheckOnLaunch !== false : true
            onToggled: function(value) { if (panel.bridge) panel.bridge.updateCheckOnLaunch = value }
        }
    }
    SettingsRow {
        objectName: "settingsRow_checkNow"
        title: Lang.t("settings_check_now")
        tip: panel.checking ? Lang.t("st_updatespanel_checking") : panel.resultText
        SettingsButton {
            objectName: "checkNowButton"
            enabled: !panel.checking
            text: Lang.t("settings_check_now")
            onClicked: panel.checkNow()
        }
    }
    SettingsRow {
        objectName: "settingsRow_repairInstall"
        title: Lang.t("settings_repair_install")
        tip: Lang.t("settings_repair_install_tip")
        SettingsButton {
            objectName: "repairInstallButton"
            primary: true
            text: Lang.t("settings_repair_install")
            onClicked: panel.bridge.startUpdate(true)
        }
    }
    SettingsRow {
        objectName: "settingsRow_updateChannel"
        title: Lang.t("settings_update_channel")
        tip: Lang.t("settings_unavailable_tip")
        isNew: true
        availability: "unavailable"
        SettingsSegment {
            options: [{ value: "stable", textKey: "settings_channel_stable" },
                      { value: "beta", textKey: "settings_channel_beta" }]
            value: "stable"
        }
    }
    SettingsGroup { title: Lang.t("settings_onboarding_group") }
    SettingsRow {
        objectName: "settingsRow_resetTours"
        title: Lang.t("settings_tours")
        tip: panel.toursText !== "" ? panel.toursText : Lang.t("settings_tours_tip")
        SettingsButton {
            objectName: "resetToursButton"
            text: Lang.t("settings_reset")
            onClicked: {
                panel.bridge.resetGuidedTours()
                panel.toursText = Lang.t("st_updatespanel_guided_tours_re_enabled")
            }
        }
    }
}

import QtQuick
import OrtivexBridge 1.0
import OrtivexLang 1.0
import OrtivexTheme 1.0

SettingsPanel {
    id: panel
    objectName: "settingsPanel_3"

    SettingsGroup { title: Lang.t("settings_identity_group") }
    // The clinic of the signed-in account, as the server names it.
    readonly property string serverClinic: typeof PatientRegistry !== "undefined" && PatientRegistry
                                           ? String(PatientRegistry.clinicName || "").trim() : ""
    CatalogRow {
        bridge: panel.bridge
        rowId: "clinicName"
        stacked: true
        placeholder: panel.serverClinic
        tip: panel.serverClinic !== "" ? Lang.t("settings_clinic_name_server_tip").arg(panel.serverClinic) : ""
    }
    CatalogRow { bridge: panel.bridge; rowId: "clinicianName"; stacked: true }
    CatalogRow {
        id: logo
        bridge: panel.bridge
        rowId: "clinicLogoPath"
        tip: String(current || "") !== "" ? String(current) : Lang.t("settings_clinic_logo_none")
        Row {
            spacing: Theme.metrics.segGap
            SettingsButton {
                objectName: "pickClinicLogo"
                text: Lang.t("settings_clinic_logo_pick")
                onClicked: panel.bridge.pickClinicLogo()
            }
            SettingsButton {
                objectName: "clearClinicLogo"
                visible: String(logo.current || "") !== ""
                danger: true
                text: Lang.t("settings_clinic_logo_clear")
                onClicked: panel.bridge.clearClinicLogo()
            }
        }
    }
    SettingsGroup { title: Lang.t("settings_measurement_group") }
    CatalogRow { bridge: panel.bridge; rowId: "measurementUnit" }
    CatalogRow { bridge: panel.bridge; rowId: "reportTemplate" }
    CatalogRow { bridge: panel.bridge; rowId: "anonymisePatient" }
}

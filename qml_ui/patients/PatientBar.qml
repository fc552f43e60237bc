import QtQuick
import QtQuick.Layouts
import OrtivexTheme 1.0
import OrtivexLang 1.0
import OrtivexBridge 1.0
import "registry.js" as Api

// The workspace's patient bar: the current patient's name, file number, age
// (with the corrected age of a premature baby) and responsible doctor, with a
// badge of the missing information; without a patient, the unregistered
// review line. The tutorial keeps it uncovered by its object name.
Rectangle {
    id: bar
    objectName: "tutorial.workspace.patientChip"

    property var registry: typeof PatientRegistry !== "undefined" ? PatientRegistry : null
    readonly property var hasta: registry && registry.currentPatient ? registry.currentPatient : ({})
    // A training case runs on its sample, never under the patient chosen on the welcome page.
    readonly property bool egitim: typeof workspaceModel !== "undefined" && !!workspaceModel
                                   && workspaceModel.trainingCase === true
    readonly property bool varMi: !egitim && !!hasta.id
    readonly property var eksikler: Api.eksikFiltre(hasta.eksik || [])
    readonly property int zorunluEksik: eksikler.filter(function(i) { return i && i.seviye === "engelleyici" }).length
    readonly property int onerilenEksik: eksikler.filter(function(i) { return i && i.seviye === "uyari" }).length
    readonly property string yas: varMi && hasta.dogum && registry && typeof registry.formatAge === "function"
                                  ? registry.formatAge(hasta.dogum, hasta.dogum_haftasi || 0, Lang._lang) : ""
    readonly property string doktor: Api.doktorAdi(hasta.sorumlu_doktor)

    implicitHeight: 30
    implicitWidth: row.implicitWidth + 20
    radius: height / 2
    color: Theme.colors.surface
    border.color: Theme.colors.border

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 8
        Text {
            objectName: "patientBarName"
            visible: bar.varMi
            text: bar.hasta.ad || ""
            color: Theme.colors.textPrimary
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        Text {
            objectName: "patientBarFileNumber"
            visible: bar.varMi && !!bar.hasta.dosya_no
            text: bar.hasta.dosya_no || ""
            color: Theme.colors.textSecondary
            font.family: "monospace"
            font.pixelSize: 12
        }
        Text {
            objectName: "patientBarDetails"
            text: bar.egitim ? Lang.t("training_patient_name")
                  : bar.varMi ? [bar.yas, bar.doktor ? "· " + bar.doktor : ""].filter(function(p) { return p }).join(" ")
                  : Lang.t("hk_bar_hasta_yok")
            color: Theme.colors.textSecondary
            font.pixelSize: 12
        }
        Rectangle {
            objectName: "patientBarMissing"
            readonly property bool required: bar.zorunluEksik > 0
            visible: bar.varMi && (bar.zorunluEksik > 0 || bar.onerilenEksik > 0)
            readonly property color tone: required ? Theme.colors.error : Theme.colors.warning
            implicitWidth: missing.implicitWidth + 12
            implicitHeight: missing.implicitHeight + 4
            radius: height / 2
            color: Qt.rgba(tone.r, tone.g, tone.b, 0.14)
            Text {
                id: missing
                anchors.centerIn: parent
                text: parent.required ? Lang.t("hk_bar_zorunlu_eksik").replace("%1", bar.zorunluEksik)
                                      : Lang.t("hk_bar_onerilen_eksik").replace("%1", bar.onerilenEksik)
                color: parent.tone
                font.pixelSize: 11
            }
        }
    }
}

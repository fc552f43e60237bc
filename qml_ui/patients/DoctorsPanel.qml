import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrtivexTheme 1.0
import OrtivexLang 1.0
import OrtivexBridge 1.0
import "registry.js" as Api

// The clinic's doctors (those who left included): add, edit, invite and mark
// as left. `changed` follows every change, so the dashboard can reload.
Popup {
    id: panel
    objectName: "doctorsPanel"

    property var registry: typeof PatientRegistry !== "undefined" ? PatientRegistry : null
    property var doktorlar: []
    property var kurallar: ({})
    property var ayarlar: ({})
    property string hata: ""
    property string bilgi: ""
    property bool formAcik: false
    property var duzenlenen: null
    readonly property bool yonetici: registry ? registry.canManageClinic === true : false

    signal changed()

    function t(key) { return Lang.t(key) }
    function yenile() {
        Api.call(registry, "ops_doktor_listesi_v1", { p_ayrilanlar: true }, function(ok, data, error) {
            if (ok)
                panel.doktorlar = Array.isArray(data) ? data : []
            else
                panel.hata = Api.hataMetni(error, Lang.t)
        })
    }
    function davetEdilebilir(d) {
        return yonetici && (d.durum === "kayitli" || d.durum === "davet_gonderildi") && !!d.eposta
    }
    function davetSonucuGoster(durum, mesaj) {
        if (durum === "hata")
            hata = mesaj
        else
            bilgi = mesaj
        yenile()
    }
    function formuAc(record) {
        duzenlenen = record
        formAcik = true
        doctorForm.yukle(record)
        if (!record)
            doctorForm.oneriYukle(null)
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 1000, 1000)
    height: Math.min(parent ? parent.height - 48 : 720, 720)
    modal: true
    padding: 18
    closePolicy: Popup.NoAutoClose
    // Escape closes through a shortcut of its own: the popup's own Escape
    // handling (Qt 6.4, inside the window's QQuickWidget) swallowed the next
    // press on the page below.
    Shortcut { sequence: "Escape"; enabled: panel.opened; onActivated: panel.close() }
    onOpened: {
        hata = ""
        bilgi = ""
        formAcik = false
        yenile()
        Api.call(registry, "ops_alan_kurallari_v1", {}, function(ok, data) {
            panel.kurallar = ok && data && data.doktor ? data.doktor : ({})
        })
        Api.call(registry, "ops_klinik_ayarlari_v1", {}, function(ok, data) {
            panel.ayarlar = ok && data ? data : ({})
        })
    }
    background: Rectangle {
        radius: Theme.radius.lg
        color: Theme.colors.surface
        border.color: Theme.colors.border
    }

    RowLayout {
        anchors.fill: parent
        spacing: 16
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 10
            RowLayout {
                Layout.fillWidth: true
                Text {
                    Layout.fillWidth: true
                    text: panel.t("hk_doktorlar_baslik")
                    color: Theme.colors.textPrimary
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                }
                HkButton {
                    objectName: "doctorsAddMe"
                    text: panel.t("hk_doktor_beni_ekle")
                    onClicked: Api.call(panel.registry, "ops_doktor_beni_ekle_v1", { p: {} }, function(ok, data, error) {
                        if (!ok || !data || data.ok === false) {
                            panel.hata = ok ? Api.hataMetni({ kod: data && data.hatalar && data.hatalar.length
                                                                  ? data.hatalar[0].kod : "" }, Lang.t)
                                            : Api.hataMetni(error, Lang.t)
                            return
                        }
                        panel.yenile()
                        panel.changed()
                    })
                }
                HkButton {
                    objectName: "doctorsAdd"
                    variant: "primary"
                    text: panel.t("hk_doktor_ekle")
                    onClicked: panel.formuAc(null)
                }
                HkButton {
                    objectName: "doctorsClose"
                    variant: "ghost"
                    text: "✕"
                    onClicked: panel.close()
                }
            }
            HkBanner { Layout.fillWidth: true; seviye: "engelleyici"; text: panel.hata }
            HkBanner { Layout.fillWidth: true; seviye: "bilgi"; text: panel.bilgi }
            ListView {
                id: list
                objectName: "doctorsList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 4
                model: panel.doktorlar
                delegate: Rectangle {
                    objectName: "doctorRow_" + index
                    width: list.width
                    height: 52
                    radius: Theme.radius.md
                    color: rowArea.containsMouse ? Theme.colors.surfaceHover : Theme.colors.cardBackground
                    border.color: Theme.colors.cardBorder
                    MouseArea {
                        id: rowArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: panel.formuAc(modelData)
                    }
                    RowLayout {
                        anchors.fill: parent
                        anchors.margins: 8
                        spacing: 10
                        ColumnLayout {
                            Layout.preferredWidth: list.width * 0.3
                            spacing: 0
                            Text { text: Api.doktorAdi(modelData); color: Theme.colors.textPrimary; font.pixelSize: 13; font.weight: Font.DemiBold; elide: Text.ElideRight; Layout.fillWidth: true }
                            Text { text: modelData.brans || ""; color: Theme.colors.textSecondary; font.pixelSize: 11; elide: Text.ElideRight; Layout.fillWidth: true }
                        }
                        ColumnLayout {
                            Layout.preferredWidth: list.width * 0.25
                            spacing: 0
                            Text { text: modelData.eposta || "—"; color: Theme.colors.textSecondary; font.pixelSize: 11; elide: Text.ElideRight; Layout.fillWidth: true }
                            Text { text: modelData.telefon || ""; color: Theme.colors.textSecondary; font.pixelSize: 11 }
                        }
                        Text {
                            Layout.preferredWidth: list.width * 0.14
                            text: modelData.erisim_kapsami === "klinik" ? panel.t("hk_erisim_klinik") : panel.t("hk_erisim_kendi")
                            color: Theme.colors.textSecondary
                            font.pixelSize: 11
                        }
                        Text {
                            text: String(modelData.hasta_sayisi || 0)
                            color: Theme.colors.textSecondary
                            font.pixelSize: 12
                        }
                        Item { Layout.fillWidth: true }
                        DoctorStatusBadge { durum: modelData.durum || "kayitli" }
                        HkButton {
                            objectName: "doctorInvite_" + index
                            visible: panel.davetEdilebilir(modelData)
                            variant: "ghost"
                            text: modelData.durum === "davet_gonderildi" ? panel.t("hk_davet_tekrar") : panel.t("hk_davet_gonder")
                            onClicked: Api.davetGonder(panel.registry, modelData.id, Lang.t, panel.davetSonucuGoster, delay.sonra)
                        }
                    }
                }
            }
        }

        // ---- the form drawer ----
        Rectangle {
            visible: panel.formAcik
            Layout.preferredWidth: 380
            Layout.fillHeight: true
            radius: Theme.radius.lg
            color: Theme.colors.backgroundSecondary
            border.color: Theme.colors.border
            ScrollView {
                id: drawer
                anchors.fill: parent
                anchors.margins: 12
                contentWidth: availableWidth
                ColumnLayout {
                    width: drawer.availableWidth
                    spacing: 10
                    Text {
                        text: panel.duzenlenen ? panel.t("hk_doktor_duzenle") : panel.t("hk_doktor_yeni")
                        color: Theme.colors.textPrimary
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                    }
                    DoctorForm {
                        id: doctorForm
                        Layout.fillWidth: true
                        registry: panel.registry
                        kurallar: panel.kurallar
                        kapsamGoster: panel.yonetici
                        telefonOnEki: panel.ayarlar.bolge_profili && panel.ayarlar.bolge_profili.telefon_on_eki
                                      ? panel.ayarlar.bolge_profili.telefon_on_eki : "+90"
                        onSaved: function(doctor) {
                            panel.formAcik = false
                            panel.yenile()
                            panel.changed()
                        }
                        onDavetSonucu: function(doctor, durum, mesaj) { panel.davetSonucuGoster(durum, mesaj) }
                    }
                    Text {
                        visible: panel.yonetici
                        Layout.fillWidth: true
                        text: panel.t("hk_davet_aciklama")
                        color: Theme.colors.textTertiary
                        wrapMode: Text.Wrap
                        font.pixelSize: 11
                    }
                    RowLayout {
                        HkButton {
                            objectName: "doctorFormLeft"
                            visible: panel.yonetici && panel.duzenlenen !== null && panel.duzenlenen.durum !== "ayrildi"
                            variant: "danger"
                            text: panel.t("hk_doktor_ayrildi")
                            onClicked: Api.call(panel.registry, "ops_doktor_ayrildi_v1", { p_doktor: panel.duzenlenen.id },
                                                function(ok, data, error) {
                                if (!ok)
                                    panel.hata = Api.hataMetni(error, Lang.t)
                                panel.formAcik = false
                                panel.yenile()
                                panel.changed()
                            })
                        }
                        Item { Layout.fillWidth: true }
                        HkButton {
                            objectName: "doctorFormCancel"
                            variant: "ghost"
                            text: panel.t("hk_iptal")
                            onClicked: panel.formAcik = false
                        }
                        HkButton {
                            objectName: "doctorFormSave"
                            variant: "primary"
                            busy: doctorForm.busy
                            text: panel.t("hk_doktor_kaydet")
                            onClicked: doctorForm.kaydet()
                        }
                    }
                }
            }
        }
    }
    HkDelay { id: delay }
}

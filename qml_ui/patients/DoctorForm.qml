import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrtivexTheme 1.0
import OrtivexLang 1.0
import OrtivexBridge 1.0
import "registry.js" as Api

// The one doctor form (setup wizard, doctors panel, patient card): `yukle`
// fills it from a record (null: a new doctor), `kaydet` checks and saves it.
// `saved` carries the stored doctor; an invitation started by the save
// reports later through `davetSonucu`.
ColumnLayout {
    id: form
    objectName: "doctorForm"

    property var registry: typeof PatientRegistry !== "undefined" ? PatientRegistry : null
    property var doktor: null
    property var kurallar: ({})
    property var unvanlar: ["Dr.", "Uzm. Dr.", "Doç. Dr.", "Prof. Dr."]
    property string telefonOnEki: "+90"
    property bool kapsamGoster: true
    property bool beniEkleModu: false
    property bool davetSecenegi: registry ? registry.canManageClinic === true : false
    property bool busy: false
    property var hatalar: ({})
    property string kapsam: "kendi_hastalari"
    property string davetMesaji: ""

    signal saved(var doctor)
    signal davetSonucu(var doctor, string durum, string mesaj)

    readonly property bool davetGoster: davetSecenegi && !beniEkleModu && !(doktor && doktor.durum === "aktif")

    function t(key) { return Lang.t(key) }
    function seviye(field) {
        if (field === "ad" || field === "soyad")
            return "zorunlu"
        var rule = kurallar ? kurallar[field] : null
        return rule && rule.seviye ? rule.seviye : "istege_bagli"
    }
    function setHata(map) { hatalar = map }

    function yukle(record) {
        doktor = record || null
        var d = record || {}
        unvanField.editText = d.unvan || ""
        adField.text = d.ad || ""
        soyadField.text = d.soyad || ""
        bransField.text = d.brans || ""
        epostaField.text = d.eposta || ""
        telefonField.text = d.telefon || ""
        imzaField.text = d.rapor_imza_adi || ""
        kapsam = d.erisim_kapsami === "klinik" ? "klinik" : "kendi_hastalari"
        hatalar = ({})
        davetMesaji = ""
        davetCheck.checked = !record || d.durum === "kayitli"
    }

    function oneriYukle(benim) {
        if (!benim)
            return
        if (!adField.text.trim() && !soyadField.text.trim() && benim.ad) {
            var words = String(benim.ad).trim().split(/\s+/)
            if (words.length > 1)
                soyadField.text = words.pop()
            adField.text = words.join(" ")
        }
        if (!epostaField.text.trim())
            epostaField.text = benim.eposta || (registry ? registry.userEmail || "" : "")
    }

    function istemciKontrol() {
        var errors = {}
        var required = t("hk_err_zorunlu_alan")
        var values = { unvan: unvanField.editText, ad: adField.text, soyad: soyadField.text, brans: bransField.text,
                       eposta: epostaField.text, telefon: telefonField.text, rapor_imza_adi: imzaField.text }
        for (var field in values) {
            if (seviye(field) === "zorunlu" && !String(values[field]).trim())
                errors[field] = required
        }
        return errors
    }
    function odakla(errors) {
        if (errors.unvan) { unvanField.forceActiveFocus(); return }
        var order = [["ad", adField], ["soyad", soyadField], ["brans", bransField], ["eposta", epostaField],
                     ["telefon", telefonField], ["rapor_imza_adi", imzaField]]
        for (var i = 0; i < order.length; ++i) {
            if (errors[order[i][0]]) {
                order[i][1].odakla()
                return
            }
        }
    }
    function sunucuHatalari(list) {
        var errors = Api.alanHatalari(list, Lang.t)
        hatalar = errors
        odakla(errors)
    }

    function kaydet() {
        var errors = istemciKontrol()
        hatalar = errors
        if (Object.keys(errors).length > 0) {
            odakla(errors)
            return
        }
        var p = {
            unvan: unvanField.editText, ad: adField.text, soyad: soyadField.text, brans: bransField.text.trim(),
            telefon: Api.telefonNormal(registry, telefonField.text, telefonOnEki),
            eposta: epostaField.text, rapor_imza_adi: imzaField.text.trim()
        }
        if (kapsamGoster)
            p.erisim_kapsami = kapsam
        if (doktor && doktor.id) {
            p.id = doktor.id
            p.beklenen_surum = doktor.surum
        }
        busy = true
        if (beniEkleModu) {
            Api.call(registry, "ops_doktor_beni_ekle_v1", { p: p }, function(ok, data, error) {
                form.busy = false
                if (!ok) { form.hatalar = { _: Api.hataMetni(error, Lang.t) }; return }
                if (!data || data.ok === false) { form.sunucuHatalari(data ? data.hatalar : []); return }
                Api.call(form.registry, "ops_profil_yaz_v1", { p_ad: (p.ad + " " + p.soyad).trim() })
                form.saved(data.doktor)
            })
            return
        }
        var invite = davetGoster && davetCheck.checked
        Api.call(registry, "ops_doktor_kaydet_v1", { p: p, p_kaynak: "cad" }, function(ok, data, error) {
            form.busy = false
            if (!ok) { form.hatalar = { _: Api.hataMetni(error, Lang.t) }; return }
            if (data && data.cakisma) { form.hatalar = { _: form.t("hk_err_cakisma") }; return }
            if (!data || data.ok === false) { form.sunucuHatalari(data ? data.hatalar : []); return }
            var saved = data.doktor || {}
            if (invite && saved.eposta && saved.durum !== "aktif") {
                form.davetMesaji = form.t("hk_davet_gonderiliyor")
                Api.davetGonder(form.registry, saved.id, Lang.t, function(durum, mesaj) {
                    form.davetMesaji = mesaj
                    form.davetSonucu(saved, durum, mesaj)
                }, delay.sonra)
            }
            form.saved(saved)
        })
    }

    spacing: 10
    HkDelay { id: delay }

    GridLayout {
        Layout.fillWidth: true
        columns: 2
        columnSpacing: 12
        rowSpacing: 8
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Text { text: form.t("hk_doktor_unvan"); color: Theme.colors.textSecondary; font.pixelSize: 12; font.weight: Font.DemiBold }
            HkCombo {
                id: unvanField
                objectName: "doctorFormTitle"
                Layout.fillWidth: true
                editable: true
                model: form.unvanlar
            }
        }
        HkField {
            id: bransField
            objectName: "doctorFormSpecialty"
            Layout.fillWidth: true
            label: form.t("hk_doktor_brans")
            seviye: form.seviye("brans")
            hata: form.hatalar.brans || ""
        }
        HkField {
            id: adField
            objectName: "doctorFormFirstName"
            Layout.fillWidth: true
            label: form.t("hk_alan_adi")
            seviye: "zorunlu"
            hata: form.hatalar.ad || ""
        }
        HkField {
            id: soyadField
            objectName: "doctorFormLastName"
            Layout.fillWidth: true
            label: form.t("hk_alan_soyadi")
            seviye: "zorunlu"
            hata: form.hatalar.soyad || ""
        }
        HkField {
            id: epostaField
            objectName: "doctorFormEmail"
            Layout.fillWidth: true
            label: form.t("hk_doktor_eposta")
            seviye: form.seviye("eposta")
            hata: form.hatalar.eposta || ""
        }
        HkField {
            id: telefonField
            objectName: "doctorFormPhone"
            Layout.fillWidth: true
            label: form.t("hk_doktor_telefon")
            placeholderText: form.telefonOnEki + " …"
            seviye: form.seviye("telefon")
            hata: form.hatalar.telefon || ""
        }
        HkField {
            id: imzaField
            objectName: "doctorFormReportName"
            Layout.fillWidth: true
            Layout.columnSpan: 2
            label: form.t("hk_doktor_imza")
            placeholderText: [unvanField.editText, adField.text, soyadField.text].filter(function(p) { return p }).join(" ")
            seviye: form.seviye("rapor_imza_adi")
            hata: form.hatalar.rapor_imza_adi || ""
        }
    }
    ColumnLayout {
        visible: form.kapsamGoster
        spacing: 2
        Text { text: form.t("hk_doktor_kapsam"); color: Theme.colors.textSecondary; font.pixelSize: 12; font.weight: Font.DemiBold }
        HkRadio {
            objectName: "doctorFormScopeOwn"
            text: form.t("hk_kapsam_kendi_hastalari")
            checked: form.kapsam === "kendi_hastalari"
            onClicked: form.kapsam = "kendi_hastalari"
        }
        HkRadio {
            objectName: "doctorFormScopeClinic"
            text: form.t("hk_kapsam_klinik")
            checked: form.kapsam === "klinik"
            onClicked: form.kapsam = "klinik"
        }
    }
    HkCheck {
        id: davetCheck
        objectName: "doctorFormInvite"
        visible: form.davetGoster
        enabled: epostaField.text.trim().length > 0
        Layout.fillWidth: true
        text: enabled ? form.t("hk_davet_secenek") : form.t("hk_davet_eposta_gir")
    }
    HkBanner {
        Layout.fillWidth: true
        seviye: "bilgi"
        text: form.davetMesaji
    }
    Text {
        objectName: "doctorFormSummary"
        Layout.fillWidth: true
        visible: text.length > 0
        text: [Api.hataOzeti(form.hatalar, Lang.t), form.hatalar._ || ""].filter(function(p) { return p }).join(" ")
        color: Theme.colors.error
        wrapMode: Text.Wrap
        font.pixelSize: 12
    }
}

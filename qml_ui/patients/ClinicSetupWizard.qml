import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrtivexTheme 1.0
import OrtivexLang 1.0
import OrtivexBridge 1.0
import "registry.js" as Api

// The clinic setup after sign-in: the clinic's details, its responsible
// doctors and the user's own name, in three steps; or, for a user who is not
// assigned to a clinic or may not set it up, a waiting page. `finished`
// (kayitDisi) is true when the user continues in unregistered review.
Rectangle {
    id: wizard
    objectName: "clinicSetupWizard"

    property var registry: typeof PatientRegistry !== "undefined" ? PatientRegistry : null
    property var eksikler: []
    property int adim: ilkAdim()
    property bool busy: false
    property string hata: ""
    property var hatalar: ({})
    property var ayarlar: ({})
    property var kurallar: ({})
    property var profiller: ({})
    property var doktorlar: []
    property bool doktorFormu: false
    property string davetMesaji: ""
    property string davetSeviye: "bilgi"
    property string bolge: "TR"

    signal finished(bool kayitDisi)

    readonly property bool atanmamis: eksikler.some(function(i) { return i && i.kod === "klinik_atanmadi" })
    readonly property bool kurabilir: registry ? registry.canManageClinic === true : false
    readonly property var profil: profiller[bolge] || ({})
    readonly property string telefonOnEki: profil.telefon_on_eki || "+90"
    readonly property var etiketler: profil.adres_etiketleri || ({})
    readonly property string vergiEtiketi: profil.vergi_etiketi || "vkn"

    function t(key) { return Lang.t(key) }
    function varMi(code) { return eksikler.some(function(i) { return i && i.kod === code }) }
    function ilkAdim() { return varMi("kurulum_klinik_ayarlari") ? 1 : varMi("kurulum_doktor_yok") ? 2 : 3 }

    // The file-number form of the clinic on a given day.
    function dosyaNoOnizleme(prefix, day) {
        var yy = String(day.getFullYear() % 100)
        var mm = String(day.getMonth() + 1)
        return (String(prefix || "").toUpperCase() || "H") + "-" + (yy.length < 2 ? "0" + yy : yy)
             + (mm.length < 2 ? "0" + mm : mm) + "-" + (Math.floor((day.getDate() - 1) / 7) + 1) + "-001"
    }

    function yukle() {
        if (atanmamis)
            return
        Api.call(registry, "ops_klinik_ayarlari_v1", {}, function(ok, data, error) {
            if (!ok) { wizard.hata = Api.hataMetni(error, Lang.t); return }
            var s = data || {}
            wizard.ayarlar = s
            wizard.bolge = s.bolge || "TR"
            adField.text = s.ad || ""
            onekField.text = s.dosya_no_onek || "H"
            saatField.text = s.saat_dilimi || "Europe/Istanbul"
            telefonField.text = s.telefon || (s.oneri && s.oneri.telefon) || ""
            epostaField.text = s.eposta || (s.oneri && s.oneri.eposta) || (wizard.registry ? wizard.registry.userEmail || "" : "")
            profilField.text = s.benim && s.benim.ad ? s.benim.ad : ""
            webField.text = s.web_sitesi || ""
            bolge1Field.text = s.bolge1 || ""
            bolge2Field.text = s.bolge2 || ""
            postaField.text = s.posta_kodu || ""
            adresField.text = s.adres || ""
            vergiField.text = s.vergi_no || ""
            vergiDairesiField.text = s.vergi_dairesi || ""
        })
        Api.call(registry, "ops_alan_kurallari_v1", {}, function(ok, data) {
            wizard.kurallar = ok && data && data.doktor ? data.doktor : ({})
        })
        Api.rest(registry, "ops_bolge_profilleri?select=*", function(ok, data) {
            var map = {}
            ;(ok && Array.isArray(data) ? data : []).forEach(function(p) { map[p.bolge] = p })
            wizard.profiller = map
        })
        doktorlariYukle()
    }
    function doktorlariYukle() {
        Api.call(registry, "ops_doktor_listesi_v1", {}, function(ok, data) {
            if (ok)
                wizard.doktorlar = Array.isArray(data) ? data : []
        })
    }

    function alanHatalariGoster(map, order) {
        hatalar = map
        hata = t("hk_form_dikkat") + " " + Api.hataOzeti(map, Lang.t)
        var fields = { ad: adField, telefon: telefonField, eposta: epostaField, bolge1: bolge1Field, adres: adresField,
                       vergi_no: vergiField, vergi_dairesi: vergiDairesiField, dosya_no_onek: onekField, saat_dilimi: saatField }
        for (var i = 0; i < order.length; ++i) {
            if (map[order[i]] && fields[order[i]]) {
                fields[order[i]].odakla()
                return
            }
        }
    }
    readonly property var klinikSirasi: ["ad", "telefon", "eposta", "bolge1", "adres", "vergi_no", "vergi_dairesi",
                                         "dosya_no_onek", "saat_dilimi"]

    function klinikKaydet() {
        var p = {
            ad: adField.text, bolge: bolge, dosya_no_onek: onekField.text.toUpperCase(), saat_dilimi: saatField.text,
            telefon: Api.telefonNormal(registry, telefonField.text, telefonOnEki),
            eposta: epostaField.text, web_sitesi: webField.text, bolge1: bolge1Field.text, bolge2: bolge2Field.text,
            posta_kodu: postaField.text, adres: adresField.text, vergi_no: vergiField.text,
            vergi_dairesi: profil.vergi_dairesi_var ? vergiDairesiField.text : ""
        }
        busy = true
        hata = ""
        hatalar = ({})
        Api.call(registry, "ops_klinik_ayarlari_yaz_v1", { p: p }, function(ok, data, error) {
            if (!ok) { wizard.busy = false; wizard.hata = Api.hataMetni(error, Lang.t); return }
            if (data && data.ok === false) {
                wizard.busy = false
                wizard.alanHatalariGoster(Api.alanHatalari(data.hatalar, Lang.t), wizard.klinikSirasi)
                return
            }
            Api.call(wizard.registry, "ops_klinik_kurulum_durumu_v1", {}, function(okState, state) {
                wizard.busy = false
                if (okState && state && state.klinik_ayarlari === false) {
                    var map = {}
                    ;(state.klinik_eksik || []).forEach(function(f) { map[f] = wizard.t("hk_err_zorunlu_alan") })
                    wizard.alanHatalariGoster(map, wizard.klinikSirasi)
                    return
                }
                wizard.adim = 2
            })
        })
    }
    function devam() {
        if (adim === 1) {
            klinikKaydet()
        } else if (adim === 2) {
            if (doktorlar.filter(function(d) { return d.durum !== "ayrildi" }).length === 0) {
                hata = t("hk_kurulum_doktor_ekle_uyari")
                return
            }
            hata = ""
            adim = 3
        } else {
            bitir()
        }
    }
    function bitir() {
        busy = true
        hata = ""
        Api.call(registry, "ops_profil_yaz_v1", { p_ad: profilField.text }, function(ok, data, error) {
            if (!ok) { wizard.busy = false; wizard.hata = Api.hataMetni(error, Lang.t); return }
            if (data && data.ok === false) {
                wizard.busy = false
                wizard.hatalar = { profil_ad: wizard.t("hk_err_zorunlu_alan") }
                wizard.hata = Api.hataOzeti({ profil_ad: "x" }, Lang.t)
                profilField.odakla()
                return
            }
            Api.call(wizard.registry, "ops_eksik_bilgi_v1", { p_kapsam: "oturum" }, function(okCheck, items) {
                wizard.busy = false
                var left = okCheck ? Api.eksikFiltre(items) : []
                if (Api.engelleyiciVar(left)) {
                    wizard.eksikler = left
                    wizard.hata = wizard.t("hk_kurulum_eksik_adim")
                    return
                }
                wizard.finished(false)
            })
        })
    }
    function tekrarDene() {
        Api.call(registry, "ops_eksik_bilgi_v1", { p_kapsam: "oturum" }, function(ok, items) {
            if (!ok)
                return
            var left = Api.eksikFiltre(items)
            if (!Api.engelleyiciVar(left))
                wizard.finished(false)
            else
                wizard.eksikler = left
        })
    }

    Component.onCompleted: Qt.callLater(yukle)
    color: Theme.colors.background

    // ---- waiting page ----
    ColumnLayout {
        visible: wizard.atanmamis || !wizard.kurabilir
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 560)
        spacing: 14
        Text {
            objectName: "wizardWaitingTitle"
            Layout.fillWidth: true
            text: wizard.atanmamis ? wizard.t("hk_kurulum_atanmadi_baslik") : wizard.t("hk_kurulum_bekleniyor_baslik")
            color: Theme.colors.textPrimary
            font.pixelSize: 22
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
        Text {
            Layout.fillWidth: true
            text: wizard.atanmamis ? wizard.t("hk_kurulum_atanmadi_metin") : wizard.t("hk_kurulum_bekleniyor_metin")
            color: Theme.colors.textSecondary
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
        RowLayout {
            spacing: 10
            HkButton {
                objectName: "wizardRetry"
                visible: !wizard.atanmamis
                text: wizard.t("hk_tekrar_dene")
                onClicked: wizard.tekrarDene()
            }
            HkButton {
                objectName: "wizardUnregistered"
                variant: "primary"
                text: wizard.t("hk_kayitsiz_devam")
                onClicked: wizard.finished(true)
            }
        }
    }

    // ---- the three steps ----
    RowLayout {
        visible: !wizard.atanmamis && wizard.kurabilir
        anchors.fill: parent
        anchors.margins: 32
        spacing: 28

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 220
            Layout.maximumWidth: 240
            spacing: 12
            Text {
                text: wizard.t("hk_kurulum_baslik")
                color: Theme.colors.textPrimary
                font.pixelSize: 20
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Repeater {
                model: [wizard.t("hk_kurulum_adim1"), wizard.t("hk_kurulum_adim2"), wizard.t("hk_kurulum_adim3")]
                RowLayout {
                    spacing: 8
                    Rectangle {
                        width: 24; height: 24; radius: 12
                        color: index + 1 < wizard.adim ? Theme.colors.success
                             : index + 1 === wizard.adim ? Theme.colors.primary : Theme.colors.stepPending
                        Text {
                            anchors.centerIn: parent
                            text: index + 1 < wizard.adim ? "✓" : String(index + 1)
                            color: "white"
                            font.pixelSize: 12
                            font.bold: true
                        }
                    }
                    Text {
                        text: modelData
                        color: index + 1 === wizard.adim ? Theme.colors.textPrimary : Theme.colors.textSecondary
                        font.pixelSize: 13
                        font.weight: index + 1 === wizard.adim ? Font.DemiBold : Font.Normal
                    }
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 12
            HkBanner {
                objectName: "wizardError"
                Layout.fillWidth: true
                seviye: "engelleyici"
                text: wizard.hata
            }
            ScrollView {
                id: stepScroll
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentWidth: availableWidth
                clip: true

                StackLayout {
                    width: stepScroll.availableWidth
                    currentIndex: wizard.adim - 1

                    // Step 1: the clinic.
                    GridLayout {
                        columns: 2
                        columnSpacing: 14
                        rowSpacing: 10
                        HkField {
                            id: adField
                            objectName: "wizardClinicName"
                            Layout.fillWidth: true
                            Layout.columnSpan: 2
                            label: wizard.t("hk_klinik_ad")
                            seviye: "zorunlu"
                            hata: wizard.hatalar.ad || ""
                        }
                        RowLayout {
                            Layout.columnSpan: 2
                            spacing: 6
                            Repeater {
                                model: ["TR", "IT", "EN"]
                                HkButton {
                                    objectName: "wizardRegion_" + modelData
                                    variant: wizard.bolge === modelData ? "primary" : "secondary"
                                    text: wizard.t("hk_bolge_" + modelData)
                                    onClicked: wizard.bolge = modelData
                                }
                            }
                        }
                        HkField {
                            id: telefonField
                            objectName: "wizardPhone"
                            Layout.fillWidth: true
                            label: wizard.t("hk_klinik_telefon")
                            placeholderText: wizard.telefonOnEki + " …"
                            seviye: "zorunlu"
                            hata: wizard.hatalar.telefon || ""
                        }
                        HkField {
                            id: epostaField
                            objectName: "wizardEmail"
                            Layout.fillWidth: true
                            label: wizard.t("hk_klinik_eposta")
                            hata: wizard.hatalar.eposta || ""
                        }
                        HkField {
                            id: webField
                            objectName: "wizardWebsite"
                            Layout.fillWidth: true
                            Layout.columnSpan: 2
                            label: wizard.t("hk_klinik_web")
                        }
                        HkPickField {
                            id: bolge1Field
                            objectName: "wizardRegion1"
                            Layout.fillWidth: true
                            label: wizard.t("hk_adres_" + (wizard.etiketler.bolge1 || "il"))
                            model: wizard.registry && typeof wizard.registry.bolge1Listesi === "function"
                                   ? wizard.registry.bolge1Listesi(wizard.bolge) : []
                            hata: wizard.hatalar.bolge1 || ""
                            onPicked: bolge2Field.text = ""
                        }
                        HkPickField {
                            id: bolge2Field
                            objectName: "wizardRegion2"
                            Layout.fillWidth: true
                            label: wizard.t("hk_adres_" + (wizard.etiketler.bolge2 || "ilce"))
                            model: wizard.registry && typeof wizard.registry.bolge2Listesi === "function"
                                   ? wizard.registry.bolge2Listesi(wizard.bolge, bolge1Field.text) : []
                            onPicked: function(value) {
                                var code = wizard.registry && typeof wizard.registry.postaKodu === "function"
                                           ? wizard.registry.postaKodu(wizard.bolge, bolge1Field.text, value) : ""
                                if (code)
                                    postaField.text = code
                            }
                        }
                        HkField {
                            id: postaField
                            objectName: "wizardPostalCode"
                            Layout.fillWidth: true
                            label: wizard.t("hk_adres_" + (wizard.etiketler.posta_kodu || "posta_kodu"))
                        }
                        HkField {
                            id: adresField
                            objectName: "wizardAddress"
                            Layout.fillWidth: true
                            label: wizard.t("hk_klinik_adres")
                            seviye: "zorunlu"
                            hata: wizard.hatalar.adres || ""
                        }
                        HkField {
                            id: vergiField
                            objectName: "wizardTaxNumber"
                            Layout.fillWidth: true
                            mono: true
                            label: wizard.t("hk_vergi_" + wizard.vergiEtiketi)
                            ipucu: wizard.t("hk_vergi_ipucu_" + wizard.vergiEtiketi)
                            seviye: "zorunlu"
                            hata: wizard.hatalar.vergi_no || ""
                        }
                        HkField {
                            id: vergiDairesiField
                            objectName: "wizardTaxOffice"
                            visible: wizard.profil.vergi_dairesi_var === true
                            Layout.fillWidth: true
                            label: wizard.t("hk_vergi_dairesi")
                            seviye: "zorunlu"
                            hata: wizard.hatalar.vergi_dairesi || ""
                        }
                        HkField {
                            id: onekField
                            objectName: "wizardFilePrefix"
                            Layout.fillWidth: true
                            mono: true
                            label: wizard.t("hk_dosya_no_onek")
                            seviye: "zorunlu"
                            hata: wizard.hatalar.dosya_no_onek || ""
                        }
                        HkField {
                            id: saatField
                            objectName: "wizardTimeZone"
                            Layout.fillWidth: true
                            label: wizard.t("hk_saat_dilimi")
                            seviye: "zorunlu"
                            hata: wizard.hatalar.saat_dilimi || ""
                        }
                        RowLayout {
                            Layout.columnSpan: 2
                            spacing: 10
                            Text {
                                objectName: "wizardFileNumberPreview"
                                text: wizard.dosyaNoOnizleme(onekField.text, new Date())
                                color: Theme.colors.textPrimary
                                font.family: "monospace"
                                font.pixelSize: 15
                                font.weight: Font.DemiBold
                            }
                            Text {
                                Layout.fillWidth: true
                                text: wizard.t("hk_dosya_no_aciklama")
                                color: Theme.colors.textTertiary
                                font.pixelSize: 11
                                wrapMode: Text.Wrap
                            }
                        }
                    }

                    // Step 2: the doctors.
                    ColumnLayout {
                        spacing: 10
                        HkBanner {
                            Layout.fillWidth: true
                            seviye: wizard.davetSeviye
                            text: wizard.davetMesaji
                        }
                        Repeater {
                            model: wizard.doktorlar
                            Rectangle {
                                objectName: "wizardDoctor_" + index
                                Layout.fillWidth: true
                                implicitHeight: 50
                                radius: Theme.radius.md
                                color: Theme.colors.cardBackground
                                border.color: Theme.colors.cardBorder
                                RowLayout {
                                    anchors.fill: parent
                                    anchors.margins: 8
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        spacing: 0
                                        Text { text: Api.doktorAdi(modelData); color: Theme.colors.textPrimary; font.pixelSize: 13; font.weight: Font.DemiBold }
                                        Text {
                                            text: [modelData.brans, modelData.eposta].filter(function(p) { return p }).join(" · ")
                                            color: Theme.colors.textSecondary
                                            font.pixelSize: 11
                                        }
                                    }
                                    DoctorStatusBadge { durum: modelData.durum || "kayitli" }
                                    HkButton {
                                        objectName: "wizardInvite_" + index
                                        visible: modelData.durum !== "aktif" && modelData.durum !== "ayrildi" && !!modelData.eposta
                                        variant: "ghost"
                                        text: modelData.durum === "davet_gonderildi" ? wizard.t("hk_davet_tekrar") : wizard.t("hk_davet_gonder")
                                        onClicked: Api.davetGonder(wizard.registry, modelData.id, Lang.t, function(durum, mesaj) {
                                            wizard.davetSeviye = durum === "hata" ? "uyari" : "bilgi"
                                            wizard.davetMesaji = mesaj
                                            wizard.doktorlariYukle()
                                        }, delay.sonra)
                                    }
                                }
                            }
                        }
                        HkButton {
                            objectName: "wizardAddDoctor"
                            visible: !wizard.doktorFormu
                            text: wizard.t("hk_doktor_ekle")
                            onClicked: {
                                wizard.doktorFormu = true
                                wizardDoctorForm.yukle(null)
                                wizardDoctorForm.oneriYukle(wizard.ayarlar.benim)
                            }
                        }
                        ColumnLayout {
                            visible: wizard.doktorFormu
                            Layout.fillWidth: true
                            spacing: 8
                            DoctorForm {
                                id: wizardDoctorForm
                                Layout.fillWidth: true
                                registry: wizard.registry
                                kurallar: wizard.kurallar
                                telefonOnEki: wizard.telefonOnEki
                                unvanlar: wizard.profil.doktor_unvanlari || ["Dr.", "Uzm. Dr.", "Doç. Dr.", "Prof. Dr."]
                                onSaved: function(doctor) {
                                    wizard.doktorFormu = false
                                    wizard.hata = ""
                                    wizard.doktorlariYukle()
                                }
                                onDavetSonucu: function(doctor, durum, mesaj) {
                                    wizard.davetSeviye = durum === "hata" ? "uyari" : "bilgi"
                                    wizard.davetMesaji = mesaj
                                    wizard.doktorlariYukle()
                                }
                            }
                            RowLayout {
                                HkButton {
                                    objectName: "wizardDoctorCancel"
                                    variant: "ghost"
                                    text: wizard.t("hk_iptal")
                                    onClicked: wizard.doktorFormu = false
                                }
                                HkButton {
                                    objectName: "wizardDoctorSave"
                                    variant: "primary"
                                    busy: wizardDoctorForm.busy
                                    text: wizard.t("hk_doktor_kaydet")
                                    onClicked: wizardDoctorForm.kaydet()
                                }
                            }
                        }
                    }

                    // Step 3: the user's own name.
                    ColumnLayout {
                        spacing: 10
                        HkField {
                            id: profilField
                            objectName: "wizardProfileName"
                            Layout.fillWidth: true
                            label: wizard.t("hk_alan_profil_ad")
                            seviye: "zorunlu"
                            hata: wizard.hatalar.profil_ad || ""
                        }
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Text {
                    Layout.fillWidth: true
                    text: wizard.t("hk_kurulum_adim_durum").replace("%1", wizard.adim)
                    color: Theme.colors.textTertiary
                    font.pixelSize: 12
                }
                HkButton {
                    objectName: "wizardBack"
                    visible: wizard.adim > 1 && !wizard.busy
                    variant: "ghost"
                    text: wizard.t("hk_geri")
                    onClicked: { wizard.hata = ""; wizard.adim = wizard.adim - 1 }
                }
                HkButton {
                    objectName: "wizardContinue"
                    variant: "primary"
                    busy: wizard.busy
                    text: wizard.adim === 3 ? wizard.t("hk_kurulum_bitir") : wizard.t("hk_devam")
                    onClicked: wizard.devam()
                }
            }
        }
    }
    HkDelay { id: delay }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrtivexTheme 1.0
import OrtivexLang 1.0
import OrtivexBridge 1.0
import "registry.js" as Api

// The patient card: creates and edits a clinic's patient record (identity,
// contacts, address, diagnoses, responsible doctor, referring physician,
// warnings and notes) with one save, and serves the launch gate with only the
// missing fields. `saved` (result, summary) follows a successful save; the
// Turkish national number is never asked for and never blocks.
Popup {
    id: card
    objectName: "patientCardDialog"

    property var registry: typeof PatientRegistry !== "undefined" ? PatientRegistry : null
    property string hastaId: ""
    property var odakEksikler: []
    readonly property bool kapiModu: odakEksikler.length > 0
    property var ayarlar: ({})
    property var kurallar: ({})
    property var doktorlar: []
    property var taniTurleri: []
    property var seciliTanilar: []
    property int doktorIndex: -1
    property string bekleyenDoktorId: ""
    property var hekim: null
    property var hekimAdaylari: []
    property var hatalar: ({})
    property string genelHata: ""
    property var mukerrer: null // {tur: "kesin" | "olasi", kayit}
    property int mukerrerIstekNo: 0 // only the latest duplicate check's reply counts
    property bool farkliKisi: false
    property bool gerekceGerekli: false
    property var surum: null
    property string kimlikTuru: "yok"
    property bool kimlikVar: false
    property bool kimlikElle: false
    property string kayitliKimlikTuru: "" // the stored kind when the card offers it
    property string saklananKimlikTuru: "" // the stored kind as the server has it ("tc" included)
    property var iletisimler: []
    property string cinsiyet: ""
    property string idempotencyKey: ""
    property bool busy: false
    property bool yeniDoktorFormu: false

    signal saved(var sonuc, var ozet)

    readonly property string bolge: ayarlar.bolge || "TR"
    readonly property var profil: ayarlar.bolge_profili || ({})
    readonly property string telefonOnEki: profil.telefon_on_eki || "+90"
    readonly property var etiketler: profil.adres_etiketleri || ({})
    readonly property var kimlikTurleri: {
        var kinds = (Array.isArray(profil.kimlik_turleri) ? profil.kimlik_turleri : ["pasaport", "yok"])
                        .filter(function(k) { return k !== "tc" })
        return kinds.length ? kinds : ["yok"]
    }
    readonly property bool kimlikSatiri: kimlikTurleri.some(function(k) { return k !== "yok" })
    readonly property var odakAlanlar: odakEksikler.map(function(i) { return i.alan })

    function t(key) { return Lang.t(key) }
    function seviye(field) {
        if (Api.kimlikAlani(field))
            return "istege_bagli"
        var rule = kurallar ? kurallar[field] : null
        return rule && rule.seviye ? rule.seviye : "istege_bagli"
    }
    // A field shows outside gate mode always, in gate mode when it is asked for or failing.
    function goster(field) {
        return !kapiModu || odakAlanlar.indexOf(field) >= 0 || !!hatalar[field]
    }
    function hataTemizle(field) {
        if (!hatalar[field])
            return
        var copy = Object.assign({}, hatalar)
        delete copy[field]
        hatalar = copy
        if (Object.keys(copy).length === 0 && genelHata.indexOf(t("hk_form_dikkat")) === 0)
            genelHata = ""
    }
    // The order and separators follow the clinic's region, the letters the
    // interface language (day, month, year: "G A Y", "D M Y", "G M A").
    function tarihYeri() {
        var harf = (t("hk_tarih_harfleri") || "G A Y").split(" ")
        var g = harf[0] + harf[0], a = harf[1] + harf[1], y = harf[2] + harf[2] + harf[2] + harf[2]
        return bolge === "IT" ? g + "/" + a + "/" + y : bolge === "EN" ? y + "-" + a + "-" + g : g + "." + a + "." + y
    }

    // ---- opening ----

    function openCreate() { ac("", []) }
    function openEdit(id) { ac(id, []) }
    function openGate(id, eksikler) { ac(id, Api.eksikFiltre(eksikler)) }

    function sifirla() {
        idempotencyKey = "cad-" + Date.now() + "-" + Math.floor(Math.random() * 1e9)
        hatalar = ({}); genelHata = ""; mukerrer = null; ++mukerrerIstekNo; farkliKisi = false; gerekceGerekli = false
        surum = null; kimlikVar = false; kimlikElle = false; kayitliKimlikTuru = ""; saklananKimlikTuru = ""; cinsiyet = ""
        seciliTanilar = []; doktorIndex = -1; bekleyenDoktorId = ""; hekim = null; hekimAdaylari = []
        yeniDoktorFormu = false; busy = false
        iletisimler = [{ rol: "anne", ad: "", telefon: "", eposta: "", yasal_temsilci: true }]
        var fields = [adiField, soyadiField, dogumField, kimlikNoField, haftaField, postaField, adresField,
                      uyariField, taniNotuField, cadNotuField, gerekceField, hekimArama]
        fields.forEach(function(f) { f.text = "" })
        bolge1Field.text = ""
        bolge2Field.text = ""
    }
    function ac(id, eksikler) {
        hastaId = id || ""
        odakEksikler = eksikler || []
        sifirla()
        open()
        Api.call(registry, "ops_klinik_ayarlari_v1", {}, function(ok, data) {
            card.ayarlar = ok && data ? data : ({})
            if (!card.hastaId)
                card.kimlikTuru = card.kimlikTurleri.indexOf(card.profil.varsayilan_kimlik) >= 0 ? card.profil.varsayilan_kimlik : "yok"
            else
                card.kimlikTuru = card.kimlikTurleri.indexOf(card.kayitliKimlikTuru) >= 0 ? card.kayitliKimlikTuru : "yok"
        })
        Api.call(registry, "ops_alan_kurallari_v1", {}, function(ok, data) {
            card.kurallar = ok && data && data.hasta ? data.hasta : ({})
        })
        doktorlariYukle("")
        Api.rest(registry, "disease_types?select=code,display_name&order=display_name.asc", function(ok, data) {
            card.taniTurleri = (ok && Array.isArray(data) ? data : []).filter(function(r) { return r.code !== "head_alignment_history" })
        })
        if (hastaId)
            detayYukle()
    }
    function doktorlariYukle(secilecekId) {
        Api.call(registry, "ops_doktor_listesi_v1", {}, function(ok, data) {
            card.doktorlar = ok && Array.isArray(data) ? data : []
            var wanted = secilecekId || card.bekleyenDoktorId
            if (wanted)
                card.doktorIndex = card.doktorlar.findIndex(function(d) { return d.id === wanted })
        })
    }
    function detayYukle() {
        var asked = hastaId
        Api.call(registry, "ops_hasta_detay_v1", { p_hasta: asked }, function(ok, data, error) {
            if (asked !== card.hastaId)
                return
            if (!ok || !data) { card.genelHata = Api.hataMetni(error, Lang.t); return }
            var h = data.hasta || {}
            card.surum = h.surum !== undefined ? h.surum : null
            var first = h.adi, last = h.soyadi
            if (!first && !last && h.ad) {
                var words = String(h.ad).trim().split(/\s+/)
                last = words.length > 1 ? words.pop() : ""
                first = words.join(" ")
            }
            adiField.text = first || ""
            soyadiField.text = last || ""
            dogumField.text = Api.tarihGoster(h.dogum, card.bolge)
            card.cinsiyet = h.cinsiyet || ""
            card.kimlikVar = h.kimlik_var === true && h.kimlik_turu !== "tc"
            card.saklananKimlikTuru = h.kimlik_turu || ""
            card.kayitliKimlikTuru = h.kimlik_turu && h.kimlik_turu !== "tc" ? h.kimlik_turu : ""
            if (card.kimlikTurleri.indexOf(card.kayitliKimlikTuru) >= 0)
                card.kimlikTuru = card.kayitliKimlikTuru
            else
                card.kimlikTuru = "yok"
            haftaField.text = h.dogum_haftasi ? String(h.dogum_haftasi) : ""
            bolge1Field.text = h.bolge1 || ""
            bolge2Field.text = h.bolge2 || ""
            postaField.text = h.posta_kodu || ""
            adresField.text = h.adres || ""
            uyariField.text = Array.isArray(h.uyarilar) ? h.uyarilar.join(", ") : ""
            taniNotuField.text = h.tani_notu || ""
            cadNotuField.text = h.cad_notlari || ""
            card.seciliTanilar = (data.tanilar || []).map(function(d) { return typeof d === "string" ? d : d.kod })
            var contacts = (data.iletisimler || []).map(function(c) {
                return { id: c.id, rol: c.rol || "anne", ad: c.ad || "", telefon: c.telefon || "", eposta: c.eposta || "",
                         yasal_temsilci: c.yasal_temsilci === true }
            })
            card.iletisimler = contacts.length ? contacts : card.iletisimler
            var referring = (data.hekimler || []).filter(function(x) { return x.rol === "yonlendiren" })
            card.hekim = referring.length && referring[0].hekim && referring[0].hekim.id ? referring[0].hekim : null
            card.bekleyenDoktorId = data.sorumlu_doktor && data.sorumlu_doktor.id ? data.sorumlu_doktor.id : ""
            card.doktorlariYukle(card.bekleyenDoktorId)
        })
    }

    // The contact rows as typed; the rows that are not shown keep what they were opened with.
    function iletisimSatirlari() {
        if (contactRows.count !== iletisimler.length)
            return iletisimler.slice()
        var rows = []
        for (var i = 0; i < contactRows.count; ++i)
            rows.push(contactRows.itemAt(i).veri())
        return rows
    }

    // ---- identity and duplicates ----

    function kimlikKomit() {
        if (kimlikTuru === "codice_fiscale" && registry && typeof registry.decodeCodiceFiscale === "function") {
            var facts = registry.decodeCodiceFiscale(kimlikNoField.text)
            if (facts && facts.dogum) {
                if (!dogumField.text.trim())
                    dogumField.text = Api.tarihGoster(facts.dogum, bolge)
                if (!cinsiyet)
                    cinsiyet = facts.cinsiyet
            }
        }
        mukerrerKontrol()
    }
    function mukerrerKontrol() {
        var asked = ++mukerrerIstekNo
        var name = (adiField.text + " " + soyadiField.text).trim()
        var date = Api.tarihIso(dogumField.text)
        var number = kimlikNoField.text.trim()
        if (!number && !(name && date)) {
            mukerrer = null
            return
        }
        var params = { p_ad: name, p_dogum: date || null }
        if (number && kimlikTuru !== "yok") {
            params.p_kimlik_turu = kimlikTuru
            params.p_kimlik_no = number
        }
        if (hastaId)
            params.p_haric = hastaId
        Api.call(registry, "ops_hasta_tekrar_kontrol_v1", params, function(ok, data) {
            if (asked !== card.mukerrerIstekNo || !ok || !data)
                return
            if (data.kimlik_hatasi) {
                var copy = Object.assign({}, card.hatalar)
                copy.kimlik_no = Api.hataMetni({ kod: data.kimlik_hatasi }, Lang.t)
                card.hatalar = copy
            }
            if (data.kesin)
                card.mukerrer = { tur: "kesin", kayit: data.kesin }
            else if (Array.isArray(data.olasi) && data.olasi.length && !card.farkliKisi)
                card.mukerrer = { tur: "olasi", kayit: data.olasi[0] }
            else
                card.mukerrer = null
        })
    }

    // ---- checks and saving ----

    readonly property var odakSirasi: ["adi", "soyadi", "dogum", "cinsiyet", "kimlik_no", "dogum_haftasi", "iletisim_telefon",
                                       "iletisim_eposta", "adres", "tani", "sorumlu_doktor", "yonlendiren_hekim", "gerekce"]
    function istemciKontrol() {
        var errors = {}
        var required = t("hk_err_zorunlu_alan")
        var rows = iletisimSatirlari()
        var first = rows.length ? rows[0] : {}
        var values = {
            adi: adiField.text, soyadi: soyadiField.text, dogum: dogumField.text, cinsiyet: cinsiyet,
            dogum_haftasi: haftaField.text, tani: seciliTanilar.length ? "x" : "",
            sorumlu_doktor: doktorIndex >= 0 ? "x" : "", iletisim_telefon: first.telefon || "",
            iletisim_eposta: first.eposta || "", adres: bolge1Field.text,
            yonlendiren_hekim: hekim || hekimArama.text.trim() ? "x" : ""
        }
        for (var field in values) {
            if (seviye(field) === "zorunlu" && !String(values[field]).trim())
                errors[field] = required
        }
        if (dogumField.text.trim() && !Api.tarihIso(dogumField.text))
            errors.dogum = t("hk_err_tarih_bicim")
        var weeks = haftaField.text.trim()
        if (weeks && !(/^\d+$/.test(weeks) && +weeks >= 22 && +weeks <= 44))
            errors.dogum_haftasi = t("hk_err_hafta_araligi")
        if (gerekceGerekli && !gerekceField.text.trim())
            errors.gerekce = required
        return errors
    }
    function hatalariGoster(errors) {
        hatalar = errors
        genelHata = t("hk_form_dikkat") + " " + Api.hataOzeti(errors, Lang.t)
        var targets = { adi: adiField, soyadi: soyadiField, dogum: dogumField, kimlik_no: kimlikNoField,
                        dogum_haftasi: haftaField, adres: adresField, gerekce: gerekceField, yonlendiren_hekim: hekimArama }
        for (var i = 0; i < odakSirasi.length; ++i) {
            var target = targets[odakSirasi[i]]
            if (errors[odakSirasi[i]] && target) {
                Qt.callLater(function() {
                    scroll.contentItem.contentY = Math.max(0, target.mapToItem(scroll.contentItem.contentItem, 0, 0).y - 60)
                    target.odakla()
                })
                return
            }
        }
        scroll.contentItem.contentY = 0
    }
    function yuk() {
        var weeks = haftaField.text.trim()
        var hasta = {
            adi: adiField.text.trim(), soyadi: soyadiField.text.trim(), dogum: Api.tarihIso(dogumField.text) || null,
            cinsiyet: cinsiyet || null, dogum_haftasi: weeks ? parseInt(weeks, 10) : null,
            ulke: bolge === "EN" ? null : bolge, bolge1: bolge1Field.text.trim(), bolge2: bolge2Field.text.trim(),
            posta_kodu: postaField.text.trim(), adres: adresField.text.trim(),
            uyarilar: uyariField.text.split(",").map(function(s) { return s.trim() }).filter(function(s) { return s }),
            tani_notu: taniNotuField.text.trim(), cad_notlari: cadNotuField.text.trim(),
            sorumlu_doktor_kayit_id: doktorIndex >= 0 ? doktorlar[doktorIndex].id : null
        }
        var number = kimlikNoField.text.trim()
        if (kimlikTuru === "yok") {
            if (!hastaId || kimlikElle || !saklananKimlikTuru)
                hasta.kimlik_turu = "yok"
        } else if (number) {
            hasta.kimlik_turu = kimlikTuru
            hasta.kimlik_no = number
        }
        var contacts = []
        iletisimSatirlari().forEach(function(c) {
            if (!c.ad.trim() && !c.telefon.trim() && !c.eposta.trim())
                return
            var row = { rol: c.rol, ad: c.ad.trim(),
                        telefon: c.telefon.trim() ? Api.telefonNormal(registry, c.telefon.trim(), telefonOnEki) : null,
                        eposta: c.eposta.trim() || null, yasal_temsilci: c.yasal_temsilci === true,
                        birincil: contacts.length === 0 }
            if (c.id)
                row.id = c.id
            contacts.push(row)
        })
        var p = { hasta: hasta, iletisimler: contacts, tanilar: seciliTanilar.map(function(k) { return { kod: k } }),
                  mukerrer_onay: farkliKisi }
        if (hekim)
            p.hekimler = [hekim.yeni ? { yeni_hekim: { ad: hekim.ad, unvan: hekim.unvan, kurum: hekim.kurum,
                                                          telefon: hekim.telefon, eposta: hekim.eposta }, rol: "yonlendiren" }
                                     : { hekim_id: hekim.id, rol: "yonlendiren" }]
        else if (hastaId)
            p.hekimler = []
        if (hastaId) {
            p.id = hastaId
            p.beklenen_surum = surum
        } else {
            p.idempotency_key = idempotencyKey
        }
        if (gerekceField.text.trim())
            p.gerekce = gerekceField.text.trim()
        return p
    }
    function kaydet() {
        if (mukerrer && mukerrer.tur === "kesin") {
            genelHata = t("hk_mukerrer_kesin_kayit")
            return
        }
        var errors = istemciKontrol()
        if (Object.keys(errors).length) {
            hatalariGoster(errors)
            return
        }
        var p = yuk()
        busy = true
        genelHata = ""
        Api.call(registry, "ops_hasta_kaydet_v1", { p: p, p_kaynak: "cad" }, function(ok, data, error) {
            card.busy = false
            if (!ok) { card.genelHata = Api.hataMetni(error, Lang.t); return }
            if (data && data.cakisma) { card.genelHata = card.t("hk_err_cakisma"); return }
            if (!data || data.ok === false) {
                var list = data && Array.isArray(data.hatalar) ? data.hatalar : []
                list.forEach(function(e) {
                    if (e.kod === "gerekce_gerekli")
                        card.gerekceGerekli = true
                    else if (e.kod === "olasi_mukerrer" && e.adaylar && e.adaylar.length)
                        card.mukerrer = { tur: "olasi", kayit: e.adaylar[0] }
                    else if (e.kod === "mukerrer_kimlik" && e.mevcut)
                        card.mukerrer = { tur: "kesin", kayit: e.mevcut }
                })
                card.hatalariGoster(Api.alanHatalari(list, Lang.t))
                return
            }
            var doctor = card.doktorIndex >= 0 ? card.doktorlar[card.doktorIndex] : null
            var summary = {
                id: data.id, dosya_no: data.dosya_no, ad: (p.hasta.adi + " " + p.hasta.soyadi).trim(),
                adi: p.hasta.adi, soyadi: p.hasta.soyadi, dogum: p.hasta.dogum, dogum_haftasi: p.hasta.dogum_haftasi,
                cinsiyet: p.hasta.cinsiyet, tanilar: card.seciliTanilar.slice(), sorumlu_doktor: doctor,
                eksik: data.eksik || []
            }
            // Saved before closed: the welcome screen forgets a waiting workspace when the card closes.
            card.saved(data, summary)
            card.close()
        })
    }

    // ---- referring physician ----
    function hekimAra() {
        var text = hekimArama.text.trim()
        if (!text) {
            hekimAdaylari = []
            return
        }
        Api.call(registry, "ops_hekim_ara_v1", { p_metin: text, p_limit: 6 }, function(ok, data) {
            if (ok)
                card.hekimAdaylari = Array.isArray(data) ? data : []
        })
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 1180, 1180)
    height: Math.min(parent ? parent.height - 48 : 900, 900)
    modal: true
    padding: 0
    closePolicy: Popup.NoAutoClose
    // Escape closes through a shortcut of its own: the popup's own Escape
    // handling (Qt 6.4, inside the window's QQuickWidget) swallowed the next
    // press on the page below.
    Shortcut { sequence: "Escape"; enabled: card.opened; onActivated: card.close() }
    background: Rectangle {
        radius: Theme.radius.lg
        color: Theme.colors.surface
        border.color: Theme.colors.border
    }
    Timer { id: hekimTimer; interval: 300; onTriggered: card.hekimAra() }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // ---- header ----
        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 20
            spacing: 2
            Text {
                objectName: "patientCardTitle"
                text: card.kapiModu ? card.t("hk_kart_kapi_baslik") : card.hastaId ? card.t("hk_hasta_karti") : card.t("hk_kart_yeni")
                color: Theme.colors.textPrimary
                font.pixelSize: 20
                font.weight: Font.DemiBold
            }
            Text {
                visible: !card.kapiModu
                text: card.hastaId ? card.t("hk_kart_bolge").replace("%1", card.bolge) : card.t("hk_kart_dosya_no_kayitta")
                color: Theme.colors.textTertiary
                font.pixelSize: 12
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.colors.border }

        ScrollView {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                width: scroll.availableWidth - 40
                x: 20
                spacing: 14

                Item { height: 6 }
                HkBanner {
                    objectName: "patientCardGateBanner"
                    Layout.fillWidth: true
                    seviye: "uyari"
                    text: card.kapiModu ? card.t("hk_kart_kapi_metin").replace("%1",
                              card.odakAlanlar.map(function(a) { return Api.alanAdi(a, Lang.t) }).filter(function(a) { return a }).join(", ")) : ""
                }
                HkBanner {
                    objectName: "patientCardDuplicate"
                    Layout.fillWidth: true
                    seviye: card.mukerrer && card.mukerrer.tur === "kesin" ? "engelleyici" : "uyari"
                    text: !card.mukerrer ? ""
                        : (card.mukerrer.tur === "kesin" ? card.t("hk_mukerrer_kesin") : card.t("hk_mukerrer_olasi"))
                              .replace("%1", card.mukerrer.kayit.ad || "").replace("%2", card.mukerrer.kayit.dosya_no || "")
                    actionText: card.mukerrer && card.mukerrer.tur === "olasi" ? card.t("hk_farkli_kisi") : ""
                    onActionTriggered: { card.farkliKisi = true; card.mukerrer = null }
                }

                // ---- identity ----
                Text {
                    visible: card.goster("adi") || card.goster("soyadi") || card.goster("dogum") || card.goster("cinsiyet")
                             || card.goster("dogum_haftasi") || card.goster("kimlik")
                    text: card.t("hk_kart_kimlik")
                    color: Theme.colors.textPrimary
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
                // Every cell asks for the same width, so the columns share the
                // card equally and hold still while the fields fill (a cell's
                // own width would follow its text, hint and error line).
                GridLayout {
                    objectName: "patientCardIdentityGrid"
                    Layout.fillWidth: true
                    columns: 3
                    columnSpacing: 12
                    rowSpacing: 8
                    HkField {
                        Layout.preferredWidth: 1
                        id: adiField
                        objectName: "patientCardFirstName"
                        visible: card.goster("adi")
                        Layout.fillWidth: true
                        label: card.t("hk_alan_adi")
                        seviye: card.seviye("adi")
                        hata: card.hatalar.adi || ""
                        onEdited: card.hataTemizle("adi")
                        onCommitted: card.mukerrerKontrol()
                    }
                    HkField {
                        Layout.preferredWidth: 1
                        id: soyadiField
                        objectName: "patientCardLastName"
                        visible: card.goster("soyadi")
                        Layout.fillWidth: true
                        label: card.t("hk_alan_soyadi")
                        seviye: card.seviye("soyadi")
                        hata: card.hatalar.soyadi || ""
                        onEdited: card.hataTemizle("soyadi")
                        onCommitted: card.mukerrerKontrol()
                    }
                    HkField {
                        Layout.preferredWidth: 1
                        id: dogumField
                        objectName: "patientCardBirthDate"
                        visible: card.goster("dogum")
                        Layout.fillWidth: true
                        label: card.t("hk_alan_dogum")
                        placeholderText: card.tarihYeri()
                        seviye: card.seviye("dogum")
                        readonly property string iso: Api.tarihIso(text)
                        hata: card.hatalar.dogum || (text.trim() && !iso ? card.t("hk_err_tarih_bicim") : "")
                        ipucu: iso && card.registry && typeof card.registry.formatAge === "function"
                               ? card.registry.formatAge(iso, parseInt(haftaField.text, 10) || 0, Lang._lang) : ""
                        onEdited: card.hataTemizle("dogum")
                        onCommitted: card.mukerrerKontrol()
                    }
                    ColumnLayout {
                        Layout.preferredWidth: 1
                        Layout.fillWidth: true
                        visible: card.goster("cinsiyet")
                        spacing: 4
                        RowLayout {
                            Text { text: card.t("hk_alan_cinsiyet"); color: Theme.colors.textSecondary; font.pixelSize: 12; font.weight: Font.DemiBold }
                            Text { visible: card.seviye("cinsiyet") === "zorunlu"; text: "*"; color: Theme.colors.error; font.bold: true }
                        }
                        RowLayout {
                            HkButton {
                                objectName: "patientCardSexFemale"
                                variant: card.cinsiyet === "K" ? "primary" : "secondary"
                                text: card.t("hk_cinsiyet_K")
                                onClicked: { card.cinsiyet = "K"; card.hataTemizle("cinsiyet") }
                            }
                            HkButton {
                                objectName: "patientCardSexMale"
                                variant: card.cinsiyet === "E" ? "primary" : "secondary"
                                text: card.t("hk_cinsiyet_E")
                                onClicked: { card.cinsiyet = "E"; card.hataTemizle("cinsiyet") }
                            }
                        }
                        Text { visible: !!card.hatalar.cinsiyet; text: card.hatalar.cinsiyet || ""; color: Theme.colors.error; font.pixelSize: 11 }
                    }
                    ColumnLayout {
                        Layout.preferredWidth: 1
                        Layout.fillWidth: true
                        visible: card.kimlikSatiri && card.goster("kimlik")
                        spacing: 4
                        Text { text: card.t("hk_alan_kimlik"); color: Theme.colors.textSecondary; font.pixelSize: 12; font.weight: Font.DemiBold }
                        HkCombo {
                            objectName: "patientCardIdKind"
                            Layout.fillWidth: true
                            model: card.kimlikTurleri.map(function(k) { return card.t("hk_kimlik_" + k) || k })
                            currentIndex: card.kimlikTurleri.indexOf(card.kimlikTuru)
                            onActivated: function(index) {
                                card.kimlikTuru = card.kimlikTurleri[index]
                                card.kimlikElle = true
                            }
                        }
                    }
                    HkField {
                        Layout.preferredWidth: 1
                        id: kimlikNoField
                        objectName: "patientCardIdNumber"
                        visible: card.kimlikSatiri && card.goster("kimlik")
                        Layout.fillWidth: true
                        label: card.t("hk_alan_kimlik_no")
                        mono: true
                        inputEnabled: card.kimlikTuru !== "yok"
                        placeholderText: card.kimlikVar ? card.t("hk_kimlik_kayitli_yer") : ""
                        hata: card.hatalar.kimlik_no || ""
                        ipucu: text.trim() === "" ? (card.kimlikVar ? card.t("hk_kimlik_sifreli_kayitli") : card.t("hk_kimlik_sifreli"))
                             : card.kimlikTuru === "codice_fiscale" && card.registry && card.registry.isValidCodiceFiscale(text)
                               ? card.t("hk_kimlik_cf_gecerli") : ""
                        onEdited: card.hataTemizle("kimlik_no")
                        onCommitted: card.kimlikKomit()
                    }
                    HkField {
                        Layout.preferredWidth: 1
                        id: haftaField
                        objectName: "patientCardWeeks"
                        visible: card.goster("dogum_haftasi")
                        Layout.fillWidth: true
                        label: card.t("hk_alan_dogum_haftasi")
                        placeholderText: "22–44"
                        seviye: card.seviye("dogum_haftasi")
                        hata: card.hatalar.dogum_haftasi || ""
                        onEdited: card.hataTemizle("dogum_haftasi")
                    }
                }

                // ---- contacts and address ----
                Text {
                    visible: card.goster("iletisim_telefon") || card.goster("iletisim_eposta") || card.goster("adres")
                    text: card.t("hk_kart_iletisim")
                    color: Theme.colors.textPrimary
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
                // The rows and the suggestions below sit in positioners, not
                // directly in the layout: Qt Quick Layouts (6.4) keep a deleted
                // row in their arrangement until they are polished again, and
                // a closed card is not polished, so a list replaced while the
                // card is closed (a late reply) and a resize of the window
                // would have the layout measure the deleted row.
                Column {
                    id: contactColumn
                    visible: contactRows.count > 0
                    Layout.fillWidth: true
                    spacing: 14
                    Repeater {
                        id: contactRows
                        model: card.goster("iletisim_telefon") || card.goster("iletisim_eposta") ? card.iletisimler : []
                        RowLayout {
                            id: contactRow
                            objectName: "patientCardContact_" + index
                            width: contactColumn.width
                            spacing: 8
                            readonly property var roller: ["hasta", "anne", "baba", "vasi", "bakici", "diger"]
                            // The row as typed (the model holds what it was opened with).
                            function veri() {
                                return { id: modelData.id, rol: roller[rolCombo.currentIndex] || "diger", ad: adInput.text,
                                         telefon: telefonInput.text, eposta: epostaInput.text, yasal_temsilci: temsilciCheck.checked }
                            }
                            HkCombo {
                                id: rolCombo
                                objectName: "patientCardContactRole_" + index
                                Layout.preferredWidth: 140
                                model: contactRow.roller.map(function(r) { return card.t("hk_rol_" + r) || r })
                                Component.onCompleted: currentIndex = contactRow.roller.indexOf(modelData.rol)
                            }
                            HkField {
                                id: adInput
                                objectName: "patientCardContactName_" + index
                                Layout.fillWidth: true
                                placeholderText: card.t("hk_iletisim_ad")
                                Component.onCompleted: text = modelData.ad || ""
                            }
                            HkField {
                                id: telefonInput
                                objectName: "patientCardContactPhone_" + index
                                Layout.fillWidth: true
                                placeholderText: card.telefonOnEki + " …"
                                seviye: index === 0 ? card.seviye("iletisim_telefon") : "istege_bagli"
                                hata: index === 0 ? card.hatalar.iletisim_telefon || "" : ""
                                Component.onCompleted: text = modelData.telefon || ""
                                onEdited: if (index === 0) card.hataTemizle("iletisim_telefon")
                            }
                            HkField {
                                id: epostaInput
                                objectName: "patientCardContactEmail_" + index
                                Layout.fillWidth: true
                                placeholderText: card.t("hk_iletisim_eposta")
                                seviye: index === 0 ? card.seviye("iletisim_eposta") : "istege_bagli"
                                hata: index === 0 ? card.hatalar.iletisim_eposta || "" : ""
                                Component.onCompleted: text = modelData.eposta || ""
                                onEdited: if (index === 0) card.hataTemizle("iletisim_eposta")
                            }
                            HkCheck {
                                id: temsilciCheck
                                objectName: "patientCardContactLegal_" + index
                                text: card.t("hk_yasal_temsilci")
                                Component.onCompleted: checked = modelData.yasal_temsilci === true
                            }
                            HkButton {
                                objectName: "patientCardContactRemove_" + index
                                visible: card.iletisimler.length > 1
                                variant: "ghost"
                                text: "✕"
                                onClicked: {
                                    var rows = card.iletisimSatirlari()
                                    rows.splice(index, 1)
                                    card.iletisimler = rows
                                }
                            }
                        }
                    }
                }
                HkButton {
                    objectName: "patientCardAddContact"
                    visible: contactRows.count > 0
                    variant: "ghost"
                    text: card.t("hk_iletisim_ekle")
                    onClicked: card.iletisimler = card.iletisimSatirlari().concat([{ rol: "baba", ad: "", telefon: "", eposta: "", yasal_temsilci: false }])
                }
                GridLayout {
                    visible: card.goster("adres")
                    Layout.fillWidth: true
                    columns: 4
                    columnSpacing: 12
                    HkPickField {
                        Layout.preferredWidth: 1
                        id: bolge1Field
                        objectName: "patientCardRegion1"
                        Layout.fillWidth: true
                        label: card.t("hk_adres_" + (card.etiketler.bolge1 || "il"))
                        seviye: card.seviye("adres")
                        hata: card.hatalar.adres || ""
                        model: card.registry && typeof card.registry.bolge1Listesi === "function" ? card.registry.bolge1Listesi(card.bolge) : []
                        onPicked: { bolge2Field.text = ""; card.hataTemizle("adres") }
                    }
                    HkPickField {
                        Layout.preferredWidth: 1
                        id: bolge2Field
                        objectName: "patientCardRegion2"
                        Layout.fillWidth: true
                        label: card.t("hk_adres_" + (card.etiketler.bolge2 || "ilce"))
                        model: card.registry && typeof card.registry.bolge2Listesi === "function"
                               ? card.registry.bolge2Listesi(card.bolge, bolge1Field.text) : []
                        onPicked: function(value) {
                            var code = card.registry && typeof card.registry.postaKodu === "function"
                                       ? card.registry.postaKodu(card.bolge, bolge1Field.text, value) : ""
                            if (code)
                                postaField.text = code
                        }
                    }
                    HkField {
                        Layout.preferredWidth: 1
                        id: postaField
                        objectName: "patientCardPostalCode"
                        Layout.fillWidth: true
                        label: card.t("hk_adres_" + (card.etiketler.posta_kodu || "posta_kodu"))
                    }
                    HkField {
                        Layout.preferredWidth: 1
                        id: adresField
                        objectName: "patientCardAddress"
                        Layout.fillWidth: true
                        label: card.t("hk_klinik_adres")
                    }
                }

                // ---- clinical ----
                Text {
                    visible: card.goster("tani") || card.goster("sorumlu_doktor") || card.goster("yonlendiren_hekim")
                    text: card.t("hk_kart_klinik")
                    color: Theme.colors.textPrimary
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
                ColumnLayout {
                    visible: card.goster("tani")
                    spacing: 4
                    RowLayout {
                        Text { text: card.t("hk_alan_tani"); color: Theme.colors.textSecondary; font.pixelSize: 12; font.weight: Font.DemiBold }
                        Text { visible: card.seviye("tani") === "zorunlu"; text: "*"; color: Theme.colors.error; font.bold: true }
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 8
                        Repeater {
                            model: card.taniTurleri
                            HkCheck {
                                objectName: "patientCardDiagnosis_" + modelData.code
                                text: Api.taniAdi(modelData.code, modelData.display_name, Lang.t)
                                checked: card.seciliTanilar.indexOf(modelData.code) >= 0
                                onToggled: {
                                    var codes = card.seciliTanilar.filter(function(c) { return c !== modelData.code })
                                    if (checked)
                                        codes.push(modelData.code)
                                    card.seciliTanilar = codes
                                    card.hataTemizle("tani")
                                }
                            }
                        }
                    }
                    Text { visible: !!card.hatalar.tani; text: card.hatalar.tani || ""; color: Theme.colors.error; font.pixelSize: 11 }
                }
                ColumnLayout {
                    visible: card.goster("sorumlu_doktor")
                    Layout.fillWidth: true
                    spacing: 4
                    RowLayout {
                        Text { text: card.t("hk_alan_sorumlu_doktor"); color: Theme.colors.textSecondary; font.pixelSize: 12; font.weight: Font.DemiBold }
                        Text { visible: card.seviye("sorumlu_doktor") === "zorunlu"; text: "*"; color: Theme.colors.error; font.bold: true }
                    }
                    RowLayout {
                        HkCombo {
                            objectName: "patientCardDoctor"
                            Layout.preferredWidth: 320
                            model: card.doktorlar.map(function(d) { return Api.doktorAdi(d) })
                            currentIndex: card.doktorIndex
                            displayText: card.doktorIndex >= 0 ? currentText : card.t("hk_doktor_sec")
                            onActivated: function(index) { card.doktorIndex = index; card.hataTemizle("sorumlu_doktor") }
                        }
                        HkButton {
                            objectName: "patientCardNewDoctor"
                            variant: "ghost"
                            text: card.t("hk_doktor_listede_yok")
                            onClicked: { card.yeniDoktorFormu = true; cardDoctorForm.yukle(null) }
                        }
                    }
                    Text { visible: !!card.hatalar.sorumlu_doktor; text: card.hatalar.sorumlu_doktor || ""; color: Theme.colors.error; font.pixelSize: 11 }
                    ColumnLayout {
                        visible: card.yeniDoktorFormu
                        Layout.fillWidth: true
                        DoctorForm {
                            id: cardDoctorForm
                            Layout.fillWidth: true
                            registry: card.registry
                            kapsamGoster: false
                            telefonOnEki: card.telefonOnEki
                            unvanlar: card.profil.doktor_unvanlari || ["Dr.", "Uzm. Dr.", "Doç. Dr.", "Prof. Dr."]
                            onSaved: function(doctor) {
                                card.yeniDoktorFormu = false
                                card.doktorlariYukle(doctor ? doctor.id : "")
                                card.hataTemizle("sorumlu_doktor")
                            }
                        }
                        RowLayout {
                            HkButton {
                                objectName: "patientCardNewDoctorCancel"
                                variant: "ghost"
                                text: card.t("hk_iptal")
                                onClicked: card.yeniDoktorFormu = false
                            }
                            HkButton {
                                objectName: "patientCardNewDoctorSave"
                                variant: "primary"
                                busy: cardDoctorForm.busy
                                text: card.t("hk_doktor_kaydet")
                                onClicked: cardDoctorForm.kaydet()
                            }
                        }
                    }
                }
                ColumnLayout {
                    visible: card.goster("yonlendiren_hekim")
                    Layout.fillWidth: true
                    spacing: 4
                    HkField {
                        id: hekimArama
                        objectName: "patientCardReferrerSearch"
                        visible: card.hekim === null
                        Layout.fillWidth: true
                        label: card.t("hk_alan_yonlendiren_hekim")
                        seviye: card.seviye("yonlendiren_hekim")
                        hata: card.hatalar.yonlendiren_hekim || ""
                        onEdited: { hekimTimer.restart(); card.hataTemizle("yonlendiren_hekim") }
                    }
                    Column {
                        visible: referrerSuggestions.count > 0
                        Layout.fillWidth: true
                        spacing: 4
                        Repeater {
                            id: referrerSuggestions
                            model: card.hekim === null ? card.hekimAdaylari : []
                            HkButton {
                                objectName: "patientCardReferrer_" + index
                                variant: "ghost"
                                text: Api.doktorAdi(modelData) + (modelData.kurum ? " · " + modelData.kurum : "")
                                onClicked: { card.hekim = modelData; card.hataTemizle("yonlendiren_hekim") }
                            }
                        }
                    }
                    HkButton {
                        objectName: "patientCardReferrerNew"
                        visible: card.hekim === null && hekimArama.text.trim().length > 1
                        variant: "ghost"
                        text: card.t("hk_hekim_yeni").replace("%1", hekimArama.text.trim())
                        onClicked: card.hekim = { yeni: true, ad: hekimArama.text.trim(), unvan: "", kurum: "", telefon: "", eposta: "" }
                    }
                    Rectangle {
                        visible: card.hekim !== null
                        Layout.fillWidth: true
                        implicitHeight: referrer.implicitHeight + 16
                        radius: Theme.radius.md
                        color: Theme.colors.cardBackground
                        border.color: Theme.colors.cardBorder
                        ColumnLayout {
                            id: referrer
                            anchors.fill: parent
                            anchors.margins: 8
                            RowLayout {
                                Text {
                                    Layout.fillWidth: true
                                    text: card.hekim ? Api.doktorAdi(card.hekim) + (card.hekim.kurum ? " · " + card.hekim.kurum : "") : ""
                                    color: Theme.colors.textPrimary
                                    font.pixelSize: 13
                                    font.weight: Font.DemiBold
                                }
                                HkButton {
                                    objectName: "patientCardReferrerChange"
                                    variant: "ghost"
                                    text: card.t("hk_degistir")
                                    onClicked: card.hekim = null
                                }
                            }
                            HkBanner {
                                Layout.fillWidth: true
                                text: card.hekim && !card.hekim.yeni && !card.hekim.telefon && !card.hekim.cep && !card.hekim.eposta
                                      ? card.t("hk_hekim_iletisim_yok") : ""
                            }
                            RowLayout {
                                visible: card.hekim !== null && card.hekim.yeni === true
                                HkField {
                                    objectName: "patientCardReferrerTitle"
                                    Layout.fillWidth: true
                                    placeholderText: card.t("hk_doktor_unvan")
                                    onEdited: card.hekim.unvan = text
                                }
                                HkField {
                                    objectName: "patientCardReferrerInstitution"
                                    Layout.fillWidth: true
                                    placeholderText: card.t("hk_hekim_kurum")
                                    onEdited: card.hekim.kurum = text
                                }
                                HkField {
                                    objectName: "patientCardReferrerPhone"
                                    Layout.fillWidth: true
                                    placeholderText: card.t("hk_doktor_telefon")
                                    onEdited: card.hekim.telefon = Api.telefonNormal(card.registry, text, card.telefonOnEki)
                                }
                                HkField {
                                    objectName: "patientCardReferrerEmail"
                                    Layout.fillWidth: true
                                    placeholderText: card.t("hk_klinik_eposta")
                                    onEdited: card.hekim.eposta = text
                                }
                            }
                        }
                    }
                }
                HkField {
                    id: uyariField
                    objectName: "patientCardWarnings"
                    visible: !card.kapiModu
                    Layout.fillWidth: true
                    label: card.t("hk_alan_uyarilar")
                }

                // ---- notes ----
                GridLayout {
                    visible: !card.kapiModu
                    Layout.fillWidth: true
                    columns: 2
                    columnSpacing: 12
                    HkField { id: taniNotuField; objectName: "patientCardDiagnosisNote"; Layout.fillWidth: true; Layout.preferredWidth: 1; label: card.t("hk_alan_tani_notu") }
                    HkField { id: cadNotuField; objectName: "patientCardCadNote"; Layout.fillWidth: true; Layout.preferredWidth: 1; label: card.t("hk_alan_cad_notlari") }
                }
                HkField {
                    id: gerekceField
                    objectName: "patientCardReason"
                    visible: card.gerekceGerekli
                    Layout.fillWidth: true
                    label: card.t("hk_alan_gerekce")
                    seviye: "zorunlu"
                    hata: card.hatalar.gerekce || ""
                    onEdited: card.hataTemizle("gerekce")
                }
                Item { height: 6 }
            }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.colors.border }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 14
            spacing: 10
            Text {
                objectName: "patientCardError"
                Layout.fillWidth: true
                text: card.genelHata
                color: Theme.colors.error
                wrapMode: Text.Wrap
                font.pixelSize: 12
            }
            HkButton {
                objectName: "patientCardCancel"
                variant: "ghost"
                text: card.t("hk_iptal")
                onClicked: card.close()
            }
            HkButton {
                objectName: "patientCardSave"
                variant: "primary"
                busy: card.busy
                text: card.kapiModu ? card.t("hk_kaydet_devam") : card.t("hk_kaydet")
                onClicked: card.kaydet()
            }
        }
    }
}

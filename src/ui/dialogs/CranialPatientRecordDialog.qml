import QtQuick 6.0
import QtQuick.Controls 6.0
import QtQuick.Layouts 6.0
import OrtivexTheme 1.0
import OrtivexLang 1.0

// The page of CranialPatientRecordDialog: a dimmed backdrop and a centred card
// with the patient record form. The form checks its fields as they are typed
// and sends them to `backend.doAccept` only when every field is valid; dates
// go out as DD.MM.YYYY, the tape circumference in centimetres.
Item {
    id: root

    readonly property bool hasBackend: typeof backend !== "undefined" && backend !== null
    // The helmet and head fields: not asked for the scoliosis report.
    readonly property bool cranialFields: !hasBackend || backend.cranialFields
    readonly property bool inches: Lang.lenSuffix() === "in"
    property bool saveAttempted: false

    // The record stores the Turkish value; the list shows the translation.
    readonly property var sexValues: ["Erkek", "Kadın", "Diğer"]
    readonly property var sexKeys: ["gender_male", "gender_female", "gender_other"]

    // ---- rules ----

    function parseDate(text) {
        var m = /^(\d{1,2})([.\/-])(\d{1,2})\2(\d{4})$/.exec(String(text).trim())
        if (!m)
            return null
        var day = parseInt(m[1], 10), month = parseInt(m[3], 10), year = parseInt(m[4], 10)
        if (year < 1900 || year > 2100 || month < 1 || month > 12)
            return null
        var leap = (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0
        var lengths = [31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]
        if (day < 1 || day > lengths[month - 1])
            return null
        return { day: day, month: month, year: year }
    }
    function dateOk(text) {
        return String(text).trim() === "" || parseDate(text) !== null
    }
    function dateShowsError(text) {
        var t = String(text).trim()
        if (t === "" || parseDate(t) !== null)
            return false
        return saveAttempted || /^\d+[.\/-]\d+[.\/-]\d{4}$/.test(t)
    }
    function pad2(n) {
        return n < 10 ? "0" + n : String(n)
    }
    function rewriteDate(text) {
        var d = parseDate(text)
        return d ? pad2(d.day) + "." + pad2(d.month) + "." + d.year : text
    }
    // The tape circumference in cm; NaN when empty or not a number.
    function ofcCm(text) {
        var t = String(text).trim().replace(",", ".")
        if (t === "")
            return NaN
        var v = Number(t)
        if (!isFinite(v))
            return NaN
        return inches ? v * 2.54 : v
    }
    function ofcOk(text) {
        if (String(text).trim() === "")
            return true
        var cm = ofcCm(text)
        return cm >= 30 && cm <= 60
    }
    function ofcToSend(text) {
        var t = String(text).trim()
        var cm = ofcCm(t)
        return inches && !isNaN(cm) ? cm.toFixed(2) : t
    }

    // Invalid fields in form order: {label key, item}.
    readonly property var invalidFields: {
        var list = []
        if (nameField.text.trim() === "")
            list.push({ key: "cranial_rec_isim_soyisim", item: nameField })
        if (!dateOk(birthField.text))
            list.push({ key: "cranial_rec_dogum_tarihi", item: birthField })
        if (sexBox.currentIndex < 0)
            list.push({ key: "cranial_rec_cinsiyet", item: sexBox })
        if (cranialFields && !dateOk(helmetStartField.text))
            list.push({ key: "cranial_rec_kask_baslangic", item: helmetStartField })
        if (cranialFields && !ofcOk(ofcField.text))
            list.push({ key: "cranial_rec_ofc_kisa", item: ofcField })
        if (!dateOk(evalField.text))
            list.push({ key: "cranial_rec_degerlendirme_tarihi", item: evalField })
        return list
    }
    readonly property string missingSummary: {
        if (invalidFields.length === 0)
            return ""
        var labels = invalidFields.map(function(f) { return Lang.t(f.key) })
        return Lang.t("form_eksik_ozet").arg(labels.join(", "))
    }

    function reject() {
        if (hasBackend)
            backend.doReject()
    }

    function save() {
        if (invalidFields.length > 0) {
            saveAttempted = true
            var first = invalidFields[0].item
            var y = first.mapToItem(form, 0, 0).y - 40
            flick.contentY = Math.max(0, Math.min(y, flick.contentHeight - flick.height))
            first.forceActiveFocus()
            if (first === sexBox)
                sexBox.popup.open()
            return
        }
        if (!hasBackend)
            return
        backend.doAccept(nameField.text.trim(), rewriteDate(birthField.text.trim()),
                         sexValues[sexBox.currentIndex], doctorField.text.trim(), diagnosisField.text.trim(),
                         notesArea.text, rewriteDate(evalField.text.trim()), clinicField.text.trim(),
                         backend.prefillClinicLogoPath, treatmentField.text.trim(),
                         rewriteDate(helmetStartField.text.trim()), hoursField.text.trim(), rulerBox.checked,
                         ofcToSend(ofcField.text))
    }

    Component.onCompleted: {
        if (typeof _langBridge !== "undefined" && _langBridge)
            Colors.darkMode = _langBridge.darkMode === true
    }
    Connections {
        target: (typeof _langBridge !== "undefined") ? _langBridge : null
        ignoreUnknownSignals: true
        function onDarkModeChanged(dark) { Colors.darkMode = dark }
    }

    // ---- pieces ----

    component FieldLabel: Text {
        property bool mandatory: false
        property string key: ""
        Layout.fillWidth: true
        text: mandatory ? Lang.t(key) + " <font color=\"#ef4444\">*</font>" : Lang.t(key)
        textFormat: mandatory ? Text.StyledText : Text.PlainText
        wrapMode: Text.WordWrap
        color: Colors.textPrimary
        font.pixelSize: 12
        font.bold: true
    }

    component FormField: TextField {
        property bool invalid: false
        Layout.fillWidth: true
        Layout.preferredHeight: 36
        leftPadding: 10
        rightPadding: 10
        color: Colors.textPrimary
        placeholderTextColor: Colors.inputPlaceholder
        font.pixelSize: 13
        selectByMouse: true
        background: Rectangle {
            color: Colors.inputBackground
            radius: 6
            border.width: parent.invalid ? 2 : 1
            border.color: parent.invalid ? "#ef4444" : (parent.activeFocus ? Colors.primary : Colors.inputBorder)
        }
    }

    component ErrorText: Text {
        Layout.fillWidth: true
        visible: text !== ""
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
        color: "#ef4444"
        font.pixelSize: 11
    }

    component CardButton: Rectangle {
        id: cardButton
        property string label: ""
        property bool primary: false
        property bool dimmed: false
        signal clicked()
        radius: 7
        color: primary ? (dimmed ? Colors.backgroundTertiary : (buttonArea.containsMouse ? Colors.primaryDark : Colors.primary))
                       : (buttonArea.containsMouse ? Colors.buttonHover : Colors.buttonBackground)
        border.width: primary ? 0 : 1
        border.color: Colors.border
        Text {
            anchors.centerIn: parent
            width: parent.width - 8
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: cardButton.label
            textFormat: Text.PlainText
            color: cardButton.primary ? (cardButton.dimmed ? Colors.textDisabled : "white") : Colors.textPrimary
            font.pixelSize: 13
            font.bold: cardButton.primary
        }
        MouseArea {
            id: buttonArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: cardButton.clicked()
        }
    }

    // ---- page ----

    Rectangle {
        anchors.fill: parent
        color: "black"
        opacity: 0.45
        MouseArea {
            anchors.fill: parent
            onClicked: root.reject()
        }
    }

    Rectangle {
        id: card
        objectName: "tutorial.cranialReport.patientFormCard"
        width: 540
        height: Math.min(header.height + form.implicitHeight + 32 + footer.height,
                         Math.max(200, root.height - 32))
        anchors.centerIn: parent
        color: Colors.cardBackground
        radius: 12
        border.width: 1
        border.color: Colors.border
        clip: true
        MouseArea { anchors.fill: parent } // clicks on the card stay off the backdrop

        Rectangle {
            id: header
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 52
            color: Colors.primary
            radius: 12
            Rectangle {
                anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom
                height: 12
                color: parent.color
            }
            Text {
                anchors.left: parent.left
                anchors.leftMargin: 20
                anchors.right: closeButton.left
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                text: root.hasBackend ? backend.titleText : Lang.t("cranial_rec_hasta_bilgileri_kranial_rapor")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "white"
                font.pixelSize: 15
                font.bold: true
            }
            Rectangle {
                id: closeButton
                width: 28; height: 28; radius: 6
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                color: closeArea.containsMouse ? Qt.rgba(1, 1, 1, 0.2) : "transparent"
                Text { anchors.centerIn: parent; text: "\u2715"; color: "white"; font.pixelSize: 13 }
                MouseArea {
                    id: closeArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.reject()
                }
            }
        }

        Flickable {
            id: flick
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: header.bottom
            anchors.bottom: footer.top
            contentWidth: width
            contentHeight: form.implicitHeight + 32
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: flick.contentHeight > flick.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }

            ColumnLayout {
                id: form
                x: 20
                y: 16
                width: flick.width - 40
                spacing: 6

                FieldLabel { key: "cranial_rec_isim_soyisim"; mandatory: true }
                FormField {
                    id: nameField
                    objectName: "tutorial.cranialReport.patientNameInput"
                    focus: true // typing right after the dialog opens goes here
                    placeholderText: Lang.t("cranial_rec_ad_soyad")
                    text: root.hasBackend ? backend.prefillFullName : ""
                    invalid: root.saveAttempted && text.trim() === ""
                }
                ErrorText { text: root.saveAttempted && nameField.text.trim() === "" ? Lang.t("hk_err_zorunlu_alan") : "" }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    spacing: 12
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        spacing: 6
                        FieldLabel { key: "cranial_rec_dogum_tarihi" }
                        FormField {
                            id: birthField
                            objectName: "birthDateInput"
                            placeholderText: Lang.t("cranial_rec_tarih_placeholder")
                            text: root.hasBackend ? backend.prefillBirthDate : ""
                            invalid: root.dateShowsError(text)
                        }
                        ErrorText { text: root.dateShowsError(birthField.text) ? Lang.t("cranial_rec_gecersiz_tarih_gg_aa_yyyy") : "" }
                    }
                    ColumnLayout {
                        Layout.preferredWidth: 170
                        Layout.alignment: Qt.AlignTop
                        spacing: 6
                        FieldLabel { key: "cranial_rec_cinsiyet"; mandatory: true }
                        ComboBox {
                            id: sexBox
                            objectName: "sexInput"
                            Layout.preferredWidth: 170
                            Layout.preferredHeight: 36
                            model: root.sexKeys.map(function(k) { return Lang.t(k) })
                            currentIndex: root.hasBackend ? root.sexValues.indexOf(backend.prefillGender) : -1
                            displayText: currentIndex < 0 ? Lang.t("cranial_rec_cinsiyet_secin") : currentText
                            font.pixelSize: 13
                            background: Rectangle {
                                color: Colors.inputBackground
                                radius: 6
                                readonly property bool invalid: root.saveAttempted && sexBox.currentIndex < 0
                                border.width: invalid ? 2 : 1
                                border.color: invalid ? "#ef4444" : (sexBox.activeFocus ? Colors.primary : Colors.inputBorder)
                            }
                            delegate: ItemDelegate {
                                width: sexBox.width
                                highlighted: sexBox.highlightedIndex === index
                                contentItem: Text {
                                    text: modelData
                                    textFormat: Text.PlainText
                                    color: Colors.textPrimary
                                    font.pixelSize: 13
                                    verticalAlignment: Text.AlignVCenter
                                }
                                background: Rectangle {
                                    color: parent.highlighted ? Colors.surfaceHover : Colors.surface
                                }
                            }
                            contentItem: Text {
                                leftPadding: 10
                                verticalAlignment: Text.AlignVCenter
                                text: sexBox.displayText
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: sexBox.currentIndex < 0 ? Colors.inputPlaceholder : Colors.textPrimary
                                font.pixelSize: 13
                            }
                        }
                        ErrorText { text: root.saveAttempted && sexBox.currentIndex < 0 ? Lang.t("hk_err_zorunlu_alan") : "" }
                    }
                }

                FieldLabel { key: "cranial_rec_doktor"; Layout.topMargin: 6 }
                FormField {
                    id: doctorField
                    objectName: "doctorInput"
                    placeholderText: Lang.t("cranial_rec_dr_ad_soyad")
                    text: root.hasBackend ? backend.prefillDoctorName : ""
                }

                FieldLabel { key: "cranial_rec_tani"; Layout.topMargin: 6 }
                FormField {
                    id: diagnosisField
                    objectName: "diagnosisInput"
                    placeholderText: Lang.t("cranial_rec_tani_bilgisi")
                    text: root.hasBackend ? backend.prefillDiagnosis : ""
                }

                FieldLabel { key: "notes_label"; Layout.topMargin: 6 }
                ScrollView {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 82
                    TextArea {
                        id: notesArea
                        objectName: "notesInput"
                        wrapMode: TextArea.Wrap
                        placeholderText: Lang.t("cranial_rec_ek_notlar")
                        placeholderTextColor: Colors.inputPlaceholder
                        text: root.hasBackend ? backend.prefillNotes : ""
                        color: Colors.textPrimary
                        font.pixelSize: 13
                        selectByMouse: true
                        background: Rectangle {
                            color: Colors.inputBackground
                            radius: 6
                            border.width: 1
                            border.color: notesArea.activeFocus ? Colors.primary : Colors.inputBorder
                        }
                    }
                }

                FieldLabel { key: "cranial_rec_tedavi_baglami_istege_bagli"; Layout.topMargin: 6; visible: root.cranialFields }
                FormField {
                    visible: root.cranialFields
                    id: treatmentField
                    objectName: "treatmentInput"
                    placeholderText: Lang.t("cranial_rec_etiket_kask_pozisyonlama_izlem")
                }
                // The helmet start and the hours share a row of their own, so
                // their placeholders are not cut off.
                RowLayout {
                    visible: root.cranialFields
                    Layout.fillWidth: true
                    spacing: 8
                    FormField {
                        id: helmetStartField
                        objectName: "helmetStartInput"
                        placeholderText: Lang.t("cranial_rec_kask_basl_gg_aa_yyyy")
                        invalid: root.dateShowsError(text)
                    }
                    FormField {
                        id: hoursField
                        objectName: "hoursInput"
                        Layout.fillWidth: false
                        Layout.preferredWidth: 130
                        placeholderText: Lang.t("cranial_rec_saat_gun")
                    }
                }
                ErrorText { text: root.cranialFields && root.dateShowsError(helmetStartField.text) ? Lang.t("cranial_rec_gecersiz_tarih_gg_aa_yyyy") : "" }
                CheckBox {
                    visible: root.cranialFields
                    id: rulerBox
                    objectName: "helmetRulerInput"
                    Layout.fillWidth: true
                    leftPadding: 0
                    text: Lang.t("cranial_rec_kask_yas_cetvelini_raporda_goster")
                    contentItem: Text {
                        leftPadding: rulerBox.indicator.width + 8
                        text: rulerBox.text
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        verticalAlignment: Text.AlignVCenter
                        color: Colors.textPrimary
                        font.pixelSize: 12
                    }
                }

                FieldLabel { key: "cranial_rec_tape_ofc"; Layout.topMargin: 6; visible: root.cranialFields }
                FormField {
                    visible: root.cranialFields
                    id: ofcField
                    objectName: "tapeOfcInput"
                    placeholderText: Lang.t("cranial_rec_tape_ofc_ph")
                    invalid: !root.ofcOk(text)
                }
                Text {
                    visible: root.cranialFields
                    Layout.fillWidth: true
                    readonly property bool bad: !root.ofcOk(ofcField.text)
                    text: bad ? Lang.t("cranial_rec_tape_ofc_invalid") : Lang.t("cranial_rec_tape_ofc_hint")
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    color: bad ? "#ef4444" : Colors.textSecondary
                    font.pixelSize: 11
                }

                FieldLabel { key: "cranial_rec_degerlendirme_tarihi"; Layout.topMargin: 6 }
                FormField {
                    id: evalField
                    objectName: "evalDateInput"
                    placeholderText: Lang.t("cranial_rec_tarih_placeholder")
                    text: root.hasBackend ? backend.prefillEvalDate : ""
                    invalid: root.dateShowsError(text)
                }
                ErrorText { text: root.dateShowsError(evalField.text) ? Lang.t("cranial_rec_gecersiz_tarih_gg_aa_yyyy") : "" }

                FieldLabel { key: "cranial_rec_klinik_logosu_pdf_her_sayfa"; Layout.topMargin: 6 }
                FormField {
                    id: clinicField
                    objectName: "clinicNameInput"
                    placeholderText: Lang.t("cranial_rec_klinik_merkez_adi_istege_bagli")
                    text: root.hasBackend ? backend.prefillClinicName : ""
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    readonly property string logoPath: root.hasBackend ? backend.prefillClinicLogoPath : ""
                    Text {
                        objectName: "clinicLogoPath"
                        Layout.fillWidth: true
                        text: parent.logoPath !== "" ? parent.logoPath : Lang.t("cranial_rec_no_logo")
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        color: parent.logoPath !== "" ? Colors.textPrimary : Colors.textSecondary
                        font.pixelSize: 12
                    }
                    CardButton {
                        Layout.preferredWidth: 92
                        Layout.preferredHeight: 38
                        label: Lang.t("cranial_rec_logo_sec")
                        onClicked: if (root.hasBackend) backend.pickClinicLogo()
                    }
                    CardButton {
                        visible: parent.logoPath !== ""
                        Layout.preferredWidth: 72
                        Layout.preferredHeight: 38
                        label: Lang.t("remove")
                        onClicked: if (root.hasBackend) backend.clearClinicLogo()
                    }
                }
                Text {
                    Layout.fillWidth: true
                    text: Lang.t("cranial_rec_secilen_logo_ve_klinik_adi")
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    color: Colors.textSecondary
                    font.pixelSize: 11
                }
            }
        }

        Rectangle {
            id: footer
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 62
            color: Colors.backgroundSecondary
            radius: 12
            border.width: 1
            border.color: Colors.border
            Rectangle {
                anchors.left: parent.left; anchors.right: parent.right; anchors.top: parent.top
                anchors.leftMargin: 1; anchors.rightMargin: 1
                height: 12
                color: parent.color
            }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                spacing: 10
                Text {
                    objectName: "missingSummary"
                    Layout.fillWidth: true
                    text: root.missingSummary
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: root.saveAttempted ? "#ef4444" : Colors.textSecondary
                    font.pixelSize: 11
                }
                CardButton {
                    Layout.preferredWidth: 80
                    Layout.preferredHeight: 36
                    label: Lang.t("cancel")
                    onClicked: root.reject()
                }
                CardButton {
                    objectName: "tutorial.cranialReport.patientSaveBtn"
                    Layout.preferredWidth: 90
                    Layout.preferredHeight: 36
                    primary: true
                    dimmed: root.invalidFields.length > 0
                    label: Lang.t("save")
                    onClicked: root.save()
                }
            }
        }
    }
}

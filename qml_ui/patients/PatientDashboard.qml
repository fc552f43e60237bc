import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrtivexTheme 1.0
import OrtivexLang 1.0
import OrtivexBridge 1.0
import "registry.js" as Api

// The clinic dashboard of the welcome screen: the last work to resume, what
// needs attention, the clinic's patients in pages of 15 with filters, and the
// upcoming check-ups. `yenile` reloads it; the welcome screen selects the
// patients it emits.
Item {
    id: board
    objectName: "patientDashboard"

    property var registry: typeof PatientRegistry !== "undefined" ? PatientRegistry : null
    property string seciliId: ""
    property var pano: ({})
    property var doktorlar: []
    property var satirlar: []
    property int toplam: 0
    property string filtre: "tumu"
    property string doktorFiltre: ""
    property string hata: ""
    property bool yukleniyor: false
    property int istekNo: 0
    readonly property int sayfaBoyu: 15

    signal patientChosen(var patient)
    signal resumeRequested(var patient, string code)
    signal doctorsRequested()

    function t(key) { return Lang.t(key) }
    // "%1 …" with the key's "_one" form for a count of one.
    function counted(key, count) { return Lang.t(count === 1 ? key + "_one" : key).replace("%1", count) }
    function yas(row) {
        return row.dogum && registry && typeof registry.formatAge === "function"
            ? registry.formatAge(row.dogum, row.dogum_haftasi || 0, Lang._lang) : ""
    }
    function satirAlti(row) {
        return [row.dosya_no, yas(row), row.sorumlu_doktor ? row.sorumlu_doktor.ad : ""]
            .filter(function(part) { return part }).join(" · ")
    }
    function wsMetni(code) {
        return t("hk_ws_" + code) || code
    }

    function yenile() {
        Api.call(registry, "ops_pano_v1", {}, function(ok, data) {
            board.pano = ok && data ? data : ({})
        })
        Api.call(registry, "ops_doktor_listesi_v1", {}, function(ok, data) {
            board.doktorlar = ok && Array.isArray(data) ? data : []
        })
        listeyiYukle(false)
    }

    // Loads the first page, or with `ekle` the next one after the rows shown.
    // Only the answer to the latest request is shown.
    function listeyiYukle(ekle) {
        var filter = {}
        if (filtre === "benim")
            filter.benim = true
        else if (filtre === "eksik")
            filter.eksik = true
        if (doktorFiltre)
            filter.sorumlu_doktor_kayit_id = doktorFiltre
        var page = ekle ? Math.floor(satirlar.length / sayfaBoyu) : 0
        var asked = ++istekNo
        yukleniyor = true
        Api.call(registry, "ops_hasta_listesi_v1", { p_filtre: filter, p_sayfa: page, p_boyut: sayfaBoyu },
                 function(ok, data, error) {
            if (asked !== board.istekNo)
                return
            board.yukleniyor = false
            // A failed read, or an answer that holds no list, is an error with
            // a retry: never an empty "no patients".
            if (!ok || !data || !Array.isArray(data.satirlar)) {
                board.hata = !ok ? listeHatasi(error) : board.t("hk_err_sunucu_hatasi")
                if (!ekle)
                    board.satirlar = []
                return
            }
            board.hata = ""
            var rows = data.satirlar
            board.satirlar = ekle ? board.satirlar.concat(rows) : rows
            board.toplam = data && data.toplam !== undefined ? data.toplam : board.satirlar.length
        })
    }
    // The text of a failed list read: the network's own sentence (a time-out,
    // a cut or oversized answer) where there is one.
    function listeHatasi(error) {
        return error && error.kod === "ag_hatasi" && error.mesaj ? error.mesaj : Api.hataMetni(error, Lang.t)
    }
    function filtreSec(value) {
        filtre = value
        listeyiYukle(false)
    }

    Component.onCompleted: Qt.callLater(yenile)

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            width: board.width
            spacing: 10

            // ---- resume ----
            Rectangle {
                id: resumeCard
                objectName: "dashboardResume"
                readonly property var item: board.pano.son_calisilanlar && board.pano.son_calisilanlar.length
                                            ? board.pano.son_calisilanlar[0] : null
                visible: item !== null
                Layout.fillWidth: true
                implicitHeight: resumeRow.implicitHeight + 20
                radius: Theme.radius.lg
                color: Theme.colors.cardBackground
                border.color: Theme.colors.cardBorder
                RowLayout {
                    id: resumeRow
                    anchors.fill: parent
                    anchors.margins: 10
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            text: board.t("hk_pano_devam")
                            color: Theme.colors.textTertiary
                            font.pixelSize: 11
                        }
                        Text {
                            text: resumeCard.item ? resumeCard.item.ad : ""
                            color: Theme.colors.textPrimary
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        Text {
                            Layout.fillWidth: true
                            text: resumeCard.item ? [resumeCard.item.dosya_no, board.wsMetni(resumeCard.item.workspace),
                                                     Api.ozetSure(resumeCard.item.zaman, Lang.t)]
                                                    .filter(function(p) { return p }).join(" · ") : ""
                            color: Theme.colors.textSecondary
                            font.pixelSize: 12
                            elide: Text.ElideRight
                        }
                    }
                    HkButton {
                        objectName: "dashboardResumeButton"
                        variant: "primary"
                        text: board.t("hk_pano_devam_et")
                        onClicked: board.resumeRequested({ id: resumeCard.item.hasta_id, ad: resumeCard.item.ad,
                                                           dosya_no: resumeCard.item.dosya_no },
                                                         resumeCard.item.workspace)
                    }
                }
            }

            // ---- needs attention ----
            Rectangle {
                objectName: "dashboardAttention"
                visible: (board.pano.eksik_bilgili_hasta || 0) > 0 || (board.pano.eksik_bilgili_hekim || 0) > 0
                Layout.fillWidth: true
                implicitHeight: attention.implicitHeight + 16
                radius: Theme.radius.lg
                color: Qt.rgba(Theme.colors.warning.r, Theme.colors.warning.g, Theme.colors.warning.b, 0.10)
                border.color: Qt.rgba(Theme.colors.warning.r, Theme.colors.warning.g, Theme.colors.warning.b, 0.45)
                ColumnLayout {
                    id: attention
                    anchors.fill: parent
                    anchors.margins: 8
                    spacing: 2
                    Text {
                        text: board.t("hk_pano_dikkat")
                        color: Theme.colors.textTertiary
                        font.pixelSize: 11
                    }
                    HkButton {
                        objectName: "dashboardMissingPatients"
                        visible: (board.pano.eksik_bilgili_hasta || 0) > 0
                        variant: "ghost"
                        text: board.counted("hk_pano_eksik_hasta", board.pano.eksik_bilgili_hasta || 0)
                        onClicked: board.filtreSec("eksik")
                    }
                    HkButton {
                        objectName: "dashboardMissingDoctors"
                        visible: (board.pano.eksik_bilgili_hekim || 0) > 0
                        variant: "ghost"
                        text: board.counted("hk_pano_eksik_hekim", board.pano.eksik_bilgili_hekim || 0)
                        onClicked: board.doctorsRequested()
                    }
                }
            }

            // ---- patient list ----
            RowLayout {
                Layout.fillWidth: true
                spacing: 4
                Repeater {
                    model: ["tumu", "benim", "eksik"]
                    HkButton {
                        objectName: "dashboardFilter_" + modelData
                        variant: board.filtre === modelData ? "primary" : "ghost"
                        text: board.t("hk_pano_filtre_" + modelData)
                        onClicked: board.filtreSec(modelData)
                    }
                }
            }
            // On a row of its own, so that the filters never widen the narrow column.
            RowLayout {
                Layout.fillWidth: true
                visible: board.doktorlar.length > 1
                HkCombo {
                    objectName: "dashboardDoctorFilter"
                    Layout.fillWidth: true
                    model: [board.t("hk_pano_tum_doktorlar")].concat(board.doktorlar.map(function(d) { return Api.doktorAdi(d) }))
                    onActivated: function(index) {
                        board.doktorFiltre = index > 0 ? board.doktorlar[index - 1].id : ""
                        board.listeyiYukle(false)
                    }
                }
            }
            Text {
                objectName: "dashboardEmpty"
                visible: !board.yukleniyor && (board.satirlar.length === 0 || board.hata !== "")
                Layout.fillWidth: true
                text: board.hata || board.t("hk_hasta_yok")
                color: board.hata ? Theme.colors.error : Theme.colors.textTertiary
                wrapMode: Text.Wrap
                font.pixelSize: 12
            }
            HkButton {
                objectName: "dashboardRetry"
                visible: board.hata !== "" && !board.yukleniyor
                variant: "ghost"
                text: board.t("hk_tekrar_dene")
                onClicked: board.listeyiYukle(false)
            }
            // The rows and the check-ups below sit in positioners, not
            // directly in the layout: Qt Quick Layouts (6.4) keep a deleted
            // row in their arrangement until they are polished again, and the
            // welcome page is not polished while a workspace hides it, so an
            // answer that came meanwhile and a resize of the window would have
            // the layout measure the deleted row.
            Column {
                id: rowList
                visible: patientRows.count > 0
                Layout.fillWidth: true
                spacing: column.spacing
                Repeater {
                    id: patientRows
                    objectName: "dashboardRows"
                    model: board.satirlar
                    Rectangle {
                        objectName: "dashboardRow_" + index
                        width: rowList.width
                        implicitHeight: rowColumn.implicitHeight + 12
                        radius: Theme.radius.md
                        color: modelData.id === board.seciliId ? Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.14)
                             : rowArea.containsMouse ? Theme.colors.surfaceHover : "transparent"
                        RowLayout {
                            anchors.fill: parent
                            anchors.margins: 6
                            Rectangle {
                                visible: (modelData.eksik_sayisi || 0) > 0
                                width: 7; height: 7; radius: 4
                                color: Theme.colors.warning
                            }
                            ColumnLayout {
                                id: rowColumn
                                Layout.fillWidth: true
                                spacing: 1
                                Text {
                                    Layout.fillWidth: true
                                    text: modelData.ad || ""
                                    color: Theme.colors.textPrimary
                                    font.pixelSize: 13
                                    font.weight: Font.DemiBold
                                    elide: Text.ElideRight
                                }
                                Text {
                                    Layout.fillWidth: true
                                    text: board.satirAlti(modelData)
                                    color: Theme.colors.textSecondary
                                    font.pixelSize: 11
                                    elide: Text.ElideRight
                                }
                            }
                            Text {
                                text: Api.ozetSure(modelData.son_islem_at, Lang.t)
                                color: Theme.colors.textTertiary
                                font.pixelSize: 11
                            }
                        }
                        MouseArea {
                            id: rowArea
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: board.patientChosen(modelData)
                        }
                    }
                }
            }
            HkButton {
                objectName: "dashboardShowMore"
                visible: board.satirlar.length < board.toplam
                Layout.fillWidth: true
                variant: "ghost"
                busy: board.yukleniyor
                text: board.t("hk_pano_daha_fazla").replace("%1", board.toplam - board.satirlar.length)
                onClicked: board.listeyiYukle(true)
            }

            // ---- upcoming check-ups ----
            Text {
                visible: upcoming.count > 0
                text: board.t("hk_pano_yaklasan")
                color: Theme.colors.textTertiary
                font.pixelSize: 11
                Layout.topMargin: 6
            }
            Column {
                id: checkupList
                visible: upcoming.count > 0
                Layout.fillWidth: true
                spacing: column.spacing
                Repeater {
                    id: upcoming
                    model: (board.pano.yaklasan_kontroller || []).slice(0, 6)
                    Rectangle {
                        objectName: "dashboardCheckup_" + index
                        width: checkupList.width
                        implicitHeight: checkup.implicitHeight + 10
                        radius: Theme.radius.md
                        color: checkupArea.containsMouse ? Theme.colors.surfaceHover : "transparent"
                        RowLayout {
                            id: checkup
                            anchors.fill: parent
                            anchors.margins: 5
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 1
                                Text {
                                    text: modelData.ad || ""
                                    color: Theme.colors.textPrimary
                                    font.pixelSize: 12
                                    font.weight: Font.DemiBold
                                }
                                Text {
                                    text: [modelData.dosya_no, modelData.tip].filter(function(p) { return p }).join(" · ")
                                    color: Theme.colors.textSecondary
                                    font.pixelSize: 11
                                }
                            }
                            Text {
                                text: Api.ozetSure(modelData.baslangic, Lang.t)
                                color: Theme.colors.textTertiary
                                font.pixelSize: 11
                            }
                        }
                        MouseArea {
                            id: checkupArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: board.patientChosen({ id: modelData.hasta_id, ad: modelData.ad, dosya_no: modelData.dosya_no })
                        }
                    }
                }
            }
        }
    }
}

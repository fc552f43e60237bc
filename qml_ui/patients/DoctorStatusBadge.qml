import QtQuick
import OrtivexTheme 1.0
import OrtivexLang 1.0

// Pill of a doctor's state: "kayitli" (neutral), "davet_gonderildi"
// (warning), "aktif" (success), "ayrildi" (error).
Rectangle {
    id: badge
    property string durum: "kayitli"
    readonly property color tone: durum === "aktif" ? Theme.colors.success
                                : durum === "davet_gonderildi" ? Theme.colors.warning
                                : durum === "ayrildi" ? Theme.colors.error : Theme.colors.textSecondary
    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 6
    radius: height / 2
    color: Qt.rgba(tone.r, tone.g, tone.b, 0.14)
    Text {
        id: label
        anchors.centerIn: parent
        text: Lang.t("hk_doktor_durum_" + badge.durum) || badge.durum
        color: badge.tone
        font.pixelSize: 11
        font.weight: Font.DemiBold
    }
}

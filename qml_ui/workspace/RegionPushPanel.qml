import QtQuick
import OrtivexLang 1.0

// The helmet design's surface push card: draw a closed region (step 1), place
// a push line inside it (step 2), then preview live with depth and profile
// (step 3) and apply or clear. Everything goes through the bridge
// `regionPush`; without one the card shows step 1 and its actions do nothing.
// The sliders follow the bridge's values, not the pointer.
Item {
    id: root

    property var bridge: (typeof regionPush !== "undefined" && regionPush) ? regionPush : null
    readonly property int step: bridge ? bridge.step : 1

    readonly property color ink: "#0f172a"
    readonly property color muted: "#94a3b8"
    readonly property color blue: "#2563eb"

    width: 208
    height: card.height

    component PanelButton: Rectangle {
        id: button
        property string label
        property bool primary: true
        signal activated()
        width: parent ? parent.width : 0
        height: 30
        radius: 8
        opacity: enabled ? 1.0 : 0.45
        color: !enabled ? "#e2e8f0" : (primary ? root.blue : "#f1f5f9")
        border.width: primary ? 0 : 1
        border.color: "#cbd5e1"
        Text {
            anchors.centerIn: parent
            text: button.label
            font.pixelSize: 12
            font.bold: true
            color: button.enabled && button.primary ? "#ffffff" : "#334155"
        }
        MouseArea {
            anchors.fill: parent
            enabled: button.enabled
            cursorShape: Qt.PointingHandCursor
            onClicked: button.activated()
        }
    }

    component PanelSlider: Item {
        id: slider
        property string label
        property real from: 0
        property real to: 1
        property real value: 0
        property bool isLength: false
        property string suffix: ""
        signal moved(real value)
        readonly property real fraction: Math.max(0, Math.min(1, (value - from) / (to - from)))
        width: parent ? parent.width : 0
        height: 42
        opacity: enabled ? 1.0 : 0.45

        Text {
            text: slider.label + ": " + (slider.isLength ? Lang.lenText(slider.value, 1)
                                                         : Lang.num(slider.value, 1) + slider.suffix)
            font.pixelSize: 11
            color: "#475569"
        }
        Rectangle {
            id: track
            y: 28
            width: slider.width
            height: 5
            radius: 2.5
            color: "#e2e8f0"
            Rectangle {
                width: track.width * slider.fraction
                height: track.height
                radius: 2.5
                color: root.blue
            }
            Rectangle {
                width: 15
                height: 15
                radius: 7.5
                x: track.width * slider.fraction - width / 2
                anchors.verticalCenter: parent.verticalCenter
                color: root.blue
                border.width: 2
                border.color: "#ffffff"
            }
        }
        MouseArea {
            objectName: slider.objectName + "Area"
            x: 0
            y: track.y - 10
            width: track.width
            height: track.height + 20
            enabled: slider.enabled
            cursorShape: Qt.PointingHandCursor
            function report(px) {
                var t = Math.max(0, Math.min(1, px / track.width))
                slider.moved(slider.from + t * (slider.to - slider.from))
            }
            onPressed: function(mouse) { report(mouse.x) }
            onPositionChanged: function(mouse) { if (pressed) report(mouse.x) }
        }
    }

    Rectangle {
        id: card
        width: parent.width
        height: column.height + 20
        radius: 14
        color: Qt.rgba(1, 1, 1, 0.92)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.6)

        Column {
            id: column
            x: 10
            y: 10
            width: card.width - 20
            spacing: 8

            Text {
                text: Lang.t("rp_title")
                font.pixelSize: 13
                font.bold: true
                color: root.ink
            }
            Text {
                objectName: "rpStepOne"
                width: column.width
                wrapMode: Text.Wrap
                text: root.step === 1 ? Lang.t("rp_s1_draw") : Lang.t("rp_s1_done")
                color: root.step === 1 ? root.blue : root.muted
                font.bold: root.step === 1
                font.pixelSize: 11
            }
            PanelButton {
                objectName: "rpConfirmRegion"
                label: Lang.t("rp_confirm_region")
                enabled: root.step === 1
                onActivated: if (root.bridge) root.bridge.confirmRegion()
            }
            Text {
                objectName: "rpStepTwo"
                width: column.width
                wrapMode: Text.Wrap
                text: root.step === 2 ? Lang.t("rp_s2_draw") : (root.step > 2 ? Lang.t("rp_s2_done") : Lang.t("rp_s2_idle"))
                color: root.step === 2 ? root.blue : root.muted
                font.bold: root.step === 2
                font.pixelSize: 11
            }
            PanelButton {
                objectName: "rpConfirmLine"
                label: Lang.t("rp_confirm_line")
                enabled: root.step === 2
                onActivated: if (root.bridge) root.bridge.confirmLine()
            }
            Rectangle { width: column.width; height: 1; color: "#eef2f7" }
            Text {
                text: Lang.t("rp_params")
                color: root.muted
                font.pixelSize: 10
                font.bold: true
                font.letterSpacing: 1.0
            }
            PanelSlider {
                objectName: "rpDepth"
                label: Lang.t("rp_depth")
                from: -10
                to: 10
                isLength: true
                value: root.bridge ? root.bridge.depth : 3.0
                enabled: root.step >= 3
                onMoved: function(v) { if (root.bridge) root.bridge.setDepth(Math.round(v * 10) / 10) }
            }
            PanelSlider {
                objectName: "rpProfile"
                label: Lang.t("rp_profile")
                from: 0.3
                to: 4.0
                value: root.bridge ? root.bridge.profile : 1.0
                enabled: root.step >= 3
                onMoved: function(v) { if (root.bridge) root.bridge.setProfile(Math.round(v * 10) / 10) }
            }
            Text {
                width: column.width
                visible: root.step >= 3
                wrapMode: Text.Wrap
                text: Lang.t("rp_live_hint")
                color: root.muted
                font.pixelSize: 10
            }
            PanelButton {
                objectName: "rpApply"
                label: Lang.t("rp_apply")
                enabled: root.step >= 3
                onActivated: if (root.bridge) root.bridge.commit()
            }
            Text {
                width: column.width
                wrapMode: Text.Wrap
                text: Lang.t("rp_commit_hint")
                color: root.muted
                font.pixelSize: 10
            }
            Rectangle { width: column.width; height: 1; color: "#eef2f7" }
            PanelButton {
                objectName: "rpClear"
                label: Lang.t("rp_clear")
                primary: false
                onActivated: if (root.bridge) root.bridge.clear()
            }
        }
    }
}

import QtQuick
import QtQuick.Layouts
import OrtivexLang 1.0
import OrtivexTheme 1.0

SettingsPanel {
    id: panel
    objectName: "settingsPanel_0"

    SettingsGroup { title: Lang.t("settings_appearance") }
    CatalogRow { bridge: panel.bridge; rowId: "language" }
    CatalogRow { bridge: panel.bridge; rowId: "darkMode"; asToggle: true }
    CatalogRow {
        id: accentRow
        bridge: panel.bridge
        rowId: "accentColor"
        ownControl: true
        // The accent is picked from round swatches, not from a text segment.
        Row {
            objectName: "accentSwatches"
            spacing: Theme.metrics.segGap
            focus: true
            activeFocusOnTab: true
            readonly property var names: ["blue", "violet", "teal", "amber", "rose"]
            function step(d) {
                var i = names.indexOf(String(accentRow.current))
                var n = names.length
                accentRow.write(names[(((i < 0 ? 0 : i) + d) % n + n) % n])
            }
            Keys.onLeftPressed: step(-1)
            Keys.onRightPressed: step(1)
            Repeater {
                model: parent.names
                delegate: Rectangle {
                    required property string modelData
                    objectName: "swatch_" + modelData
                    width: Theme.metrics.ctlH
                    height: width
                    radius: width / 2
                    color: Colors.accentPalettes[modelData].base
                    border.width: String(accentRow.current) === modelData ? 3 : 0
                    border.color: Theme.colors.textPrimary
                    Accessible.name: Lang.t("settings_accent_" + modelData)
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: accentRow.write(parent.modelData)
                    }
                }
            }
        }
    }
    CatalogRow { bridge: panel.bridge; rowId: "uiDensity" }
    CatalogRow { bridge: panel.bridge; rowId: "uiScale" }
    Rectangle {
        objectName: "uiScaleRestartBar"
        Layout.fillWidth: true
        visible: panel.bridge !== null && Number(panel.bridge.uiScale) !== Number(panel.bridge.uiScaleApplied)
        implicitHeight: Theme.metrics.pillH
        radius: Theme.radius.md
        color: Theme.colors.primary
        Text {
            anchors.centerIn: parent
            text: Lang.t("settings_ui_scale_restart")
            color: Theme.colors.textOnPrimary
            font.pixelSize: Theme.metrics.fontLabel
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: panel.bridge.restartApplication()
        }
    }
    CatalogRow { bridge: panel.bridge; rowId: "reduceMotion" }
}

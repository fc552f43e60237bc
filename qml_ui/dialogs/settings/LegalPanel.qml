import QtQuick
import QtQuick.Layouts
import OrtivexLang 1.0
import OrtivexTheme 1.0

SettingsPanel {
    id: panel
    objectName: "settingsPanel_7"

    readonly property var libraries: [["Qt 6", "LGPL v3"], ["VTK", "BSD-3-Clause"], ["Eigen", "MPL 2.0"],
                                      ["CGAL", "GPL v3"], ["QtKeychain", "BSD-3-Clause"]]

    SettingsGroup { title: Lang.t("settings_legal") }
    Repeater {
        model: ["settings_qt_notice", "settings_vtk_notice"]
        delegate: Text {
            required property string modelData
            Layout.fillWidth: true
            Layout.margins: Theme.metrics.rowPadH
            text: Lang.t(modelData)
            wrapMode: Text.WordWrap
            color: Theme.colors.textPrimary
            font.pixelSize: Theme.metrics.fontBody
        }
    }
    Repeater {
        model: panel.libraries
        delegate: RowLayout {
            required property var modelData
            Layout.fillWidth: true
            Layout.leftMargin: Theme.metrics.rowPadH
            Layout.rightMargin: Theme.metrics.rowPadH
            Text { text: modelData[0]; color: Theme.colors.textPrimary; font.pixelSize: Theme.metrics.fontBody; Layout.fillWidth: true }
            Text { text: modelData[1]; color: Theme.colors.textSecondary; font.pixelSize: Theme.metrics.fontBody }
        }
    }
    Text {
        objectName: "qtLicenceLink"
        Layout.margins: Theme.metrics.rowPadH
        text: Lang.t("settings_qt_more")
        font.underline: true
        font.pixelSize: Theme.metrics.fontBody
        color: Theme.colors.primary
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: panel.bridge.openExternalUrl("https://www.qt.io/licensing/open-source-lgpl-obligations")
        }
    }
}

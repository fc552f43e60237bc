import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Fusion
import OrtivexTheme
import OrtivexLang

// Devices, dates and sealed files of the backend's client logs.
Rectangle {
    id: panel
    signal closeRequested()
    property var picked: ({})
    readonly property int pickedCount: Object.keys(picked).length
    color: Theme.colors.backgroundSecondary
    border.color: Theme.colors.border

    function togglePick(path, on) {
        var next = Object.assign({}, picked)
        if (on) next[path] = true
        else delete next[path]
        picked = next
    }
    Connections {
        target: viewer
        // Only files still listed stay picked.
        function onFilesChanged() {
            var listed = {}
            for (var i = 0; i < viewer.files.length; ++i)
                listed[viewer.files[i].path] = true
            var next = {}
            for (var p in panel.picked)
                if (listed[p]) next[p] = true
            if (Object.keys(next).length !== panel.pickedCount)
                panel.picked = next
        }
    }

    ColumnLayout {
        anchors { fill: parent; margins: 10 }
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            Text { text: Lang.t("lv_remote_title"); font.bold: true; color: Theme.colors.textPrimary; Layout.fillWidth: true }
            LvButton {
                objectName: "lvRemoteRefreshButton"
                compact: true
                text: Lang.t("lv_remote_refresh")
                enabled: !viewer.remoteBusy
                onClicked: viewer.refreshDevices()
            }
            LvButton { objectName: "lvRemoteCloseButton"; compact: true; text: "✕"; onClicked: panel.closeRequested() }
        }
        Text {
            objectName: "lvRemoteStatus"
            Layout.fillWidth: true
            text: viewer.remoteStatus
            color: Theme.colors.textSecondary
            wrapMode: Text.WordWrap
            font.pixelSize: 12
        }
        LvSectionTitle { text: Lang.t("lv_remote_devices_title") }
        ListView {
            objectName: "lvDeviceList"
            Layout.fillWidth: true
            Layout.preferredHeight: 160
            clip: true
            model: viewer.devices
            delegate: Rectangle {
                required property var modelData
                objectName: "lvDeviceRow"
                width: ListView.view.width
                height: 30
                radius: Theme.radius.md
                color: modelData.id === viewer.remoteDevice ? Theme.colors.surfaceHover : "transparent"
                Text {
                    anchors { left: parent.left; leftMargin: 6; verticalCenter: parent.verticalCenter; right: parent.right }
                    elide: Text.ElideMiddle
                    text: modelData.id + (modelData.dates >= 0 ? "  ·  " + modelData.dates + " · " + modelData.lastDate : "")
                          + (modelData.files >= 0 ? " (" + modelData.files + ")" : "")
                    color: Theme.colors.textPrimary
                    font.pixelSize: 12
                }
                // Picked on the press: a count that arrives while the button
                // is down rebuilds the rows, and must not swallow the pick.
                MouseArea { anchors.fill: parent; onPressed: viewer.selectDevice(modelData.id) }
            }
        }
        LvSectionTitle { text: Lang.t("lv_remote_dates_title"); visible: viewer.remoteDevice !== "" }
        ListView {
            objectName: "lvDateList"
            Layout.fillWidth: true
            Layout.preferredHeight: 120
            clip: true
            model: viewer.dates
            delegate: Rectangle {
                required property var modelData
                objectName: "lvDateRow"
                width: ListView.view.width
                height: 26
                radius: Theme.radius.md
                color: modelData.date === viewer.remoteDate ? Theme.colors.surfaceHover : "transparent"
                Text {
                    anchors { left: parent.left; leftMargin: 6; verticalCenter: parent.verticalCenter }
                    text: modelData.date
                    color: Theme.colors.textPrimary
                    font.pixelSize: 12
                }
                MouseArea { anchors.fill: parent; onPressed: viewer.selectDate(modelData.date) }
            }
        }
        LvSectionTitle { text: Lang.t("lv_remote_files_title"); visible: viewer.remoteDate !== "" }
        ListView {
            objectName: "lvFileList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: viewer.files
            delegate: CheckBox {
                required property var modelData
                objectName: "lvFileRow"
                width: ListView.view.width
                text: modelData.name + "  (" + Math.max(1, Math.round(Number(modelData.size) / 1024)) + " KB)"
                checked: !!panel.picked[modelData.path]
                onToggled: panel.togglePick(modelData.path, checked)
            }
        }
        RowLayout {
            Layout.fillWidth: true
            LvButton {
                objectName: "lvRemoteLoadSelectedButton"
                Layout.fillWidth: true
                text: Lang.t("lv_remote_load_selected").arg(panel.pickedCount)
                enabled: !viewer.busy && panel.pickedCount > 0
                onClicked: viewer.loadRemoteFiles(Object.keys(panel.picked))
            }
            LvButton {
                objectName: "lvRemoteLoadAllButton"
                Layout.fillWidth: true
                primary: true
                text: Lang.t("lv_remote_load_all")
                enabled: !viewer.busy && viewer.files.length > 0
                onClicked: viewer.loadRemoteDate()
            }
        }
    }
}

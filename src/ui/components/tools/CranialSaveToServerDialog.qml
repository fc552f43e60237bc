import QtQuick 6.0
import QtQuick.Layouts 6.0
import OrtivexTheme 1.0
import OrtivexLang 1.0

// The card of CranialSaveToServerDialog: the captured views and sections as
// tiles that show each picture's upload result, the manual photo summary,
// the slice heights, and Cancel / Save. `backend` is the dialog.
Item {
    id: root
    width: 700
    height: card.height

    readonly property bool hasBackend: typeof backend !== "undefined" && backend !== null
    readonly property string status: hasBackend ? backend.uploadStatus : ""
    readonly property bool uploading: status === "uploading"

    function statusColour(s, fallback) {
        if (s === "success") return "#22c55e"
        if (s === "error") return "#ef4444"
        if (s === "saving") return "#3b82f6"
        return fallback
    }

    Component.onCompleted: {
        if (typeof _langBridge !== "undefined" && _langBridge)
            Colors.darkMode = _langBridge.darkMode === true
    }
    Connections {
        target: (typeof _langBridge !== "undefined") ? _langBridge : null
        ignoreUnknownSignals: true
        function onDarkModeChanged() { Colors.darkMode = _langBridge.darkMode === true }
    }

    Rectangle {
        id: card
        objectName: "saveCard"
        width: 700
        height: content.height + titleBar.height + 36
        anchors.horizontalCenter: parent.horizontalCenter
        color: Colors.backgroundSecondary
        radius: 12

        Rectangle {
            id: titleBar
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            height: 46
            color: Colors.background
            radius: 12
            Rectangle { // squares the lower corners
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 12
                color: parent.color
            }
            Text {
                anchors.left: parent.left
                anchors.leftMargin: 18
                anchors.verticalCenter: parent.verticalCenter
                text: Lang.t("save")
                color: Colors.textPrimary
                font.pixelSize: 14
                font.bold: true
            }
            Rectangle {
                objectName: "saveCloseButton"
                width: 28; height: 28; radius: 6
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                color: closeArea.containsMouse ? "#ef4444" : "transparent"
                Behavior on color { ColorAnimation { duration: 120 } }
                Text {
                    anchors.centerIn: parent
                    text: "\u2715"
                    font.pixelSize: 13
                    color: closeArea.containsMouse ? "white" : Colors.textSecondary
                }
                MouseArea {
                    id: closeArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: if (root.hasBackend) backend.requestClose()
                }
            }
        }

        ColumnLayout {
            id: content
            anchors.top: titleBar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 18
            spacing: 16

            Text {
                Layout.topMargin: 4
                text: Lang.t("cranial_save_kamera_cekimleri")
                color: Colors.textSecondary
                font.pixelSize: 11
                font.bold: true
            }

            GridLayout {
                objectName: "captureGrid"
                columns: 4
                rowSpacing: 10
                columnSpacing: 10
                Repeater {
                    model: root.hasBackend ? backend.photoCards : []
                    delegate: Rectangle {
                        objectName: "tile_" + modelData.key
                        readonly property string saveStatus: modelData.saveStatus
                        Layout.preferredWidth: 152
                        Layout.preferredHeight: 130
                        radius: 8
                        color: Colors.backgroundSecondary
                        border.width: 2
                        border.color: modelData.hasImage ? root.statusColour(modelData.saveStatus, Colors.borderDark)
                                                         : Colors.borderDark
                        Behavior on border.color { ColorAnimation { duration: 150 } }

                        ColumnLayout {
                            anchors.fill: parent
                            anchors.margins: 6
                            spacing: 4
                            Rectangle {
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                                color: Colors.background
                                radius: 4
                                clip: true
                                Image {
                                    anchors.fill: parent
                                    visible: modelData.hasImage
                                    source: modelData.hasImage ? modelData.imageData : ""
                                    fillMode: Image.PreserveAspectFit
                                    smooth: true
                                }
                                Text {
                                    anchors.centerIn: parent
                                    visible: !modelData.hasImage
                                    text: Lang.t("cranial_save_cekim_yok")
                                    color: Colors.textTertiary
                                    font.pixelSize: 10
                                }
                                Rectangle {
                                    anchors.centerIn: parent
                                    width: 20; height: 20; radius: 10
                                    visible: modelData.saveStatus === "saving"
                                    color: "transparent"
                                    border.width: 2
                                    border.color: "#3b82f6"
                                    Rectangle { width: 6; height: 6; radius: 3; color: "#3b82f6"; x: 7; y: -2 }
                                    RotationAnimation on rotation {
                                        running: modelData.saveStatus === "saving"
                                        from: 0; to: 360; duration: 900; loops: Animation.Infinite
                                    }
                                }
                            }
                            Text {
                                Layout.alignment: Qt.AlignHCenter
                                text: modelData.label
                                font.pixelSize: 11
                                font.bold: true
                                color: !modelData.hasImage ? Colors.textTertiary
                                                           : root.statusColour(modelData.saveStatus, Colors.textSecondary)
                            }
                        }
                    }
                }
            }

            Rectangle {
                objectName: "manualSummary"
                Layout.fillWidth: true
                Layout.preferredHeight: manualText.implicitHeight + 16
                radius: 6
                color: Colors.background
                visible: root.hasBackend && backend.manualCount > 0
                Text {
                    id: manualText
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    readonly property int done: {
                        var n = 0
                        var list = root.hasBackend ? backend.manualCards : []
                        for (var i = 0; i < list.length; ++i)
                            if (list[i].saveStatus === "success") ++n
                        return n
                    }
                    text: (root.status === "" || root.uploading)
                          ? Lang.t("cranial_save_manual_pending").replace("%1", root.hasBackend ? backend.manualCount : 0)
                          : Lang.t("cranial_save_manual_done").replace("%1", done)
                                .replace("%2", root.hasBackend ? backend.manualCount : 0)
                    color: root.status === "success" ? "#22c55e"
                                                     : (root.status === "error" ? "#f59e0b" : Colors.textSecondary)
                }
            }

            Text {
                text: Lang.t("cranial_save_yerel_kesit_metrikleri")
                color: Colors.textSecondary
                font.pixelSize: 11
                font.bold: true
            }

            Flow {
                Layout.fillWidth: true
                spacing: 10
                Repeater {
                    model: root.hasBackend ? backend.localMetrics : []
                    delegate: Rectangle {
                        height: 28
                        radius: 5
                        width: chipText.implicitWidth + 20
                        color: modelData.available && root.status === "success" ? "#22c55e"
                               : (modelData.available && root.status === "error" ? "#ef4444" : Colors.backgroundTertiary)
                        Text {
                            id: chipText
                            anchors.centerIn: parent
                            text: Lang.lenText(modelData.mm, 0)
                            color: Colors.textPrimary
                            font.pixelSize: 12
                            font.bold: true
                        }
                    }
                }
            }

            RowLayout {
                Layout.alignment: Qt.AlignRight
                Layout.bottomMargin: 6
                spacing: 10

                Rectangle {
                    objectName: "saveCancelButton"
                    visible: !root.uploading
                    Layout.preferredHeight: 36
                    Layout.preferredWidth: cancelText.implicitWidth + 32
                    radius: 7
                    color: cancelArea.containsMouse ? Colors.surfaceHover : Colors.backgroundTertiary
                    Text {
                        id: cancelText
                        anchors.centerIn: parent
                        text: Lang.t("cancel")
                        color: Colors.textPrimary
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }
                    MouseArea {
                        id: cancelArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: if (root.hasBackend) backend.requestClose()
                    }
                }

                Rectangle {
                    objectName: "tutorial.cranialCapture.dialogSaveBtn"
                    Layout.preferredHeight: 36
                    Layout.preferredWidth: saveRow.implicitWidth + 40
                    radius: 7
                    color: root.status === "error" ? "#dc2626"
                           : root.status === "success" ? "#16a34a"
                           : root.uploading ? "#1d4ed8"
                           : (saveArea.containsMouse ? "#2563eb" : "#3b82f6")
                    Behavior on color { ColorAnimation { duration: 150 } }
                    Row {
                        id: saveRow
                        anchors.centerIn: parent
                        spacing: 8
                        Rectangle {
                            visible: root.uploading
                            width: 14; height: 14; radius: 7
                            anchors.verticalCenter: parent.verticalCenter
                            color: "transparent"
                            border.width: 2
                            border.color: "white"
                            Rectangle { width: 4; height: 4; radius: 2; color: "#1d4ed8"; x: 5; y: -1 }
                            RotationAnimation on rotation {
                                running: root.uploading
                                from: 0; to: 360; duration: 900; loops: Animation.Infinite
                            }
                        }
                        Text {
                            objectName: "saveButtonText"
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.uploading ? Lang.t("saving")
                                  : root.status === "success" ? Lang.t("cranial_save_saved")
                                  : root.status === "error" ? Lang.t("cranial_save_error_retry")
                                  : Lang.t("save")
                            color: "white"
                            font.pixelSize: 13
                            font.bold: true
                        }
                    }
                    MouseArea {
                        id: saveArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            if (root.hasBackend && !root.uploading && root.status !== "success")
                                backend.requestUpload()
                        }
                    }
                }
            }
        }

        Rectangle {
            objectName: "uploadOverlay"
            anchors.fill: parent
            z: 10
            radius: 12
            color: Colors.backgroundSecondary
            opacity: root.uploading ? 0.55 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 300 } }
        }
    }
}

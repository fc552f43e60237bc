import QtQuick 6.0
import QtQuick.Controls 6.0
import QtQuick.Layouts 6.0
import OrtivexTheme 1.0
import OrtivexLang 1.0

// The card of CloudMeshSelectionDialog: a dimmed backdrop, a header with
// refresh and close, a filter field, the list of uploads and a footer with
// the status text and the cancel and select buttons. `backend` is the dialog.
// Texts that come from the backend are shown as plain text.
Item {
    id: root

    readonly property bool hasBackend: typeof backend !== "undefined" && backend !== null
    property var selectedRecord: null
    property string filterText: ""
    readonly property var allRecords: hasBackend ? backend.meshRecords : []
    readonly property bool loading: hasBackend ? backend.isLoading : false
    readonly property var filteredRecords: {
        var needle = filterText.toLowerCase()
        if (needle.length === 0)
            return allRecords
        return allRecords.filter(function(r) {
            return String(r.fileName).toLowerCase().indexOf(needle) >= 0
                || String(r.storagePath).toLowerCase().indexOf(needle) >= 0
        })
    }
    readonly property int dateWidth: 122
    readonly property int pathWidth: 186
    readonly property int sizeWidth: 70
    readonly property int typeWidth: 86
    readonly property int statusWidth: 66

    function accept(record) {
        if (hasBackend && record)
            backend.doAccept(record.cloudUrl, record.meshUuid, record.storagePath, record.fileName)
    }
    function reject() {
        if (hasBackend)
            backend.doReject()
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
    Connections {
        target: root.hasBackend ? backend : null
        function onMeshRecordsChanged() { root.selectedRecord = null }
    }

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
        width: 820
        height: content.implicitHeight
        anchors.centerIn: parent
        color: Colors.cardBackground
        radius: 12
        border.width: 1
        border.color: Colors.border
        MouseArea { anchors.fill: parent } // clicks on the card stay off the backdrop

        ColumnLayout {
            id: content
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0

            Rectangle {
                Layout.fillWidth: true
                height: 52
                color: Colors.primary
                radius: 12
                Rectangle {
                    anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom
                    height: 12
                    color: parent.color
                }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 20
                    anchors.rightMargin: 12
                    spacing: 10
                    Text {
                        Layout.fillWidth: true
                        text: root.hasBackend && backend.dialogTitle !== "" ? backend.dialogTitle
                                                                           : Lang.t("tut_imp_select_file_title")
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 15
                        font.bold: true
                    }
                    Item {
                        visible: root.loading
                        width: 22; height: 22
                        Rectangle {
                            anchors.fill: parent
                            radius: 11
                            color: "transparent"
                            border.width: 2
                            border.color: Qt.rgba(1, 1, 1, 0.3)
                        }
                        Rectangle {
                            width: 6; height: 6; radius: 3
                            color: "white"
                            x: parent.width / 2 - 3
                            y: 0
                        }
                        RotationAnimation on rotation {
                            running: root.loading
                            from: 0; to: 360
                            duration: 800
                            loops: Animation.Infinite
                        }
                    }
                    Repeater {
                        model: [{ glyph: "\u21bb", refresh: true }, { glyph: "\u2715", refresh: false }]
                        delegate: Rectangle {
                            visible: !modelData.refresh || !root.loading
                            width: 28; height: 28; radius: 6
                            color: headerArea.containsMouse ? Qt.rgba(1, 1, 1, 0.2) : "transparent"
                            Behavior on color { ColorAnimation { duration: 100 } }
                            Text { anchors.centerIn: parent; text: modelData.glyph; color: "white"; font.pixelSize: 15 }
                            MouseArea {
                                id: headerArea
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: {
                                    if (modelData.refresh) {
                                        filterField.text = ""
                                        if (root.hasBackend)
                                            backend.requestRefresh()
                                    } else {
                                        root.reject()
                                    }
                                }
                            }
                        }
                    }
                }
            }

            Item {
                Layout.fillWidth: true
                height: 56
                TextField {
                    id: filterField
                    anchors.left: parent.left; anchors.right: parent.right
                    anchors.leftMargin: 16; anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    height: 36
                    padding: 10
                    placeholderText: Lang.t("cloudmesh_dosya_adi_veya_klasor_yolu")
                    color: Colors.textPrimary
                    background: Rectangle {
                        color: Colors.inputBackground
                        radius: 6
                        border.width: 1
                        border.color: filterField.activeFocus ? Colors.primary : Colors.inputBorder
                    }
                    onTextChanged: root.filterText = text
                }
            }

            Rectangle {
                Layout.fillWidth: true
                height: 34
                color: Colors.backgroundSecondary
                border.width: 1
                border.color: Colors.border
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 16; anchors.rightMargin: 16
                    spacing: 0
                    Repeater {
                        model: [
                            { key: "cloudmesh_dosya_adi", w: -1 }, { key: "cloudmesh_klasor_yol", w: root.pathWidth },
                            { key: "cloudmesh_tarih", w: root.dateWidth }, { key: "size", w: root.sizeWidth },
                            { key: "cloudmesh_tip", w: root.typeWidth }, { key: "analysis_status", w: root.statusWidth }
                        ]
                        delegate: Text {
                            Layout.fillWidth: modelData.w < 0
                            Layout.preferredWidth: modelData.w < 0 ? 10 : modelData.w
                            text: Lang.t(modelData.key)
                            color: Colors.textSecondary
                            font.pixelSize: 11
                            font.bold: true
                            elide: Text.ElideRight
                        }
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                height: 280
                color: Colors.background
                clip: true

                ListView {
                    id: list
                    anchors.fill: parent
                    model: root.filteredRecords
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                    delegate: Rectangle {
                        id: row
                        objectName: "cloudMeshRow_" + index
                        readonly property bool selected: root.selectedRecord !== null
                                                         && root.selectedRecord.meshUuid === modelData.meshUuid
                        width: list.width
                        height: 42
                        color: selected ? Colors.primary
                                        : (rowArea.containsMouse ? Colors.surfaceHover
                                                                 : (index % 2 === 0 ? Colors.surface : Colors.background))
                        Behavior on color { ColorAnimation { duration: 80 } }
                        Rectangle {
                            anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom
                            height: 1
                            color: Colors.border
                            opacity: 0.4
                        }
                        MouseArea {
                            id: rowArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: root.selectedRecord = modelData
                            onDoubleClicked: {
                                root.selectedRecord = modelData
                                root.accept(modelData)
                            }
                        }
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 16; anchors.rightMargin: 16
                            spacing: 0
                            Text {
                                Layout.fillWidth: true
                                Layout.preferredWidth: 10
                                text: modelData.fileName
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 13
                                font.weight: Font.Medium
                                color: row.selected ? "white" : Colors.textPrimary
                            }
                            Repeater {
                                model: [
                                    { text: modelData.storagePath, w: root.pathWidth },
                                    { text: modelData.uploadedAt, w: root.dateWidth },
                                    { text: modelData.fileSizeMb, w: root.sizeWidth },
                                    { text: modelData.scanType, w: root.typeWidth }
                                ]
                                delegate: Text {
                                    Layout.preferredWidth: modelData.w
                                    text: modelData.text
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.pixelSize: 11
                                    color: row.selected ? Qt.rgba(1, 1, 1, 0.75) : Colors.textSecondary
                                }
                            }
                            Rectangle {
                                Layout.preferredWidth: root.statusWidth
                                width: 66; height: 20; radius: 4
                                color: row.selected ? Qt.rgba(1, 1, 1, 0.2) : (modelData.isProcessed ? "#dcfce7" : "#fef9c3")
                                Text {
                                    anchors.centerIn: parent
                                    text: modelData.status
                                    textFormat: Text.PlainText
                                    font.pixelSize: 10
                                    font.bold: true
                                    color: row.selected ? "white" : (modelData.isProcessed ? "#166534" : "#854d0e")
                                }
                            }
                        }
                    }
                }

                Text {
                    anchors.centerIn: parent
                    visible: root.filteredRecords.length === 0 && !root.loading
                    text: root.filterText !== "" ? Lang.t("cloudmesh_arama_sonucu_bulunamadi")
                                                 : Lang.t("cloudmesh_dosya_bulunamadi")
                    color: Colors.textTertiary
                    font.pixelSize: 13
                }
            }

            Rectangle {
                Layout.fillWidth: true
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
                    anchors.leftMargin: 20; anchors.rightMargin: 20
                    spacing: 10
                    Text {
                        Layout.fillWidth: true
                        text: root.hasBackend ? backend.statusText : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Colors.textSecondary
                        font.pixelSize: 12
                    }
                    Rectangle {
                        width: 80; height: 36; radius: 7
                        color: cancelArea.containsMouse ? Colors.buttonHover : Colors.buttonBackground
                        border.width: 1
                        border.color: Colors.border
                        Text { anchors.centerIn: parent; text: Lang.t("cancel"); color: Colors.textPrimary; font.pixelSize: 13 }
                        MouseArea {
                            id: cancelArea
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.reject()
                        }
                    }
                    Rectangle {
                        objectName: "cloudMeshSelectButton"
                        readonly property bool enabled_: root.selectedRecord !== null
                        width: 80; height: 36; radius: 7
                        color: !enabled_ ? Colors.backgroundTertiary
                                         : (selectArea.containsMouse ? Colors.primaryDark : Colors.primary)
                        Text {
                            anchors.centerIn: parent
                            text: Lang.t("tut_demo_cloud_select")
                            color: parent.enabled_ ? "white" : Colors.textDisabled
                            font.pixelSize: 13
                            font.bold: true
                        }
                        MouseArea {
                            id: selectArea
                            anchors.fill: parent
                            enabled: parent.enabled_
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.accept(root.selectedRecord)
                        }
                    }
                }
            }
        }
    }
}

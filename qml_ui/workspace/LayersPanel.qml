import QtQuick
import OrtivexLang 1.0

// The helmet design's layer card: the head layers (newest copy first, the
// head model last) with duplicate, activate and remove, the two map switches
// (cranial symmetry, curvature) and the operations on the active layer
// (mirror, rotate by 15°, scale by 5 %). Works wherever it is placed in a
// context that has the bridge `hsdLayers`; shown only while the bridge says
// the cranial step is current and the host's `gate` is open. Every action does
// nothing without a bridge.
Item {
    id: root

    property var bridge: (typeof hsdLayers !== "undefined" && hsdLayers) ? hsdLayers : null
    property bool gate: true
    property int rotAxis: 2

    readonly property color ink: "#0f172a"
    readonly property color muted: "#94a3b8"
    readonly property color blue: "#2563eb"

    visible: bridge !== null && bridge.active && gate
    width: 208
    height: visible ? card.height : 0

    component StepButton: Rectangle {
        id: step
        property string label
        signal activated()
        width: 30
        height: 26
        radius: 6
        color: stepArea.containsMouse ? "#e2e8f0" : "#f1f5f9"
        Text {
            anchors.centerIn: parent
            text: step.label
            font.pixelSize: 12
            font.bold: true
            color: "#334155"
        }
        MouseArea {
            id: stepArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: step.activated()
        }
    }

    component PlaneButton: Rectangle {
        id: plane
        property string label
        property color accent
        signal activated()
        height: 26
        radius: 6
        color: planeArea.containsMouse ? Qt.lighter(accent, 1.7) : Qt.rgba(accent.r, accent.g, accent.b, 0.12)
        border.width: 1
        border.color: accent
        Text {
            anchors.centerIn: parent
            width: parent.width - 4
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: plane.label
            // Long plane names shrink to fit the narrow button instead of being cut.
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 8
            font.pixelSize: 10
            font.bold: true
            color: plane.accent
        }
        MouseArea {
            id: planeArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: plane.activated()
        }
    }

    component MapSwitch: Rectangle {
        id: mapSwitch
        property string label
        property bool on
        property color firstDot
        property color secondDot
        signal activated()
        width: parent ? parent.width : 0
        height: 30
        radius: 7
        color: on ? "#eef4ff" : (switchArea.containsMouse ? "#f3f5f9" : "#f8fafc")
        border.width: 1
        border.color: on ? root.blue : "#e2e8f0"
        Row {
            anchors.centerIn: parent
            spacing: 6
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Rectangle { width: 9; height: 9; radius: 4.5; color: mapSwitch.firstDot }
                Rectangle { width: 9; height: 9; radius: 4.5; color: mapSwitch.secondDot }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: mapSwitch.label
                font.pixelSize: 12
                font.bold: mapSwitch.on
                color: mapSwitch.on ? root.blue : "#475569"
            }
        }
        MouseArea {
            id: switchArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: mapSwitch.activated()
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

            Item {
                width: column.width
                height: 24
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Lang.t("rp_tab_layers")
                    font.pixelSize: 13
                    font.bold: true
                    color: root.ink
                }
                Rectangle {
                    objectName: "layersAddButton"
                    anchors.right: parent.right
                    width: 24
                    height: 24
                    radius: 7
                    color: addArea.containsMouse ? "#dbeafe" : "#eff6ff"
                    border.width: 1
                    border.color: "#bfdbfe"
                    Text {
                        anchors.centerIn: parent
                        text: "+"
                        font.pixelSize: 16
                        font.bold: true
                        color: root.blue
                    }
                    MouseArea {
                        id: addArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: if (root.bridge) root.bridge.duplicateActive()
                    }
                }
            }

            Column {
                width: column.width
                spacing: 3
                Repeater {
                    model: root.bridge ? root.bridge.layers : []
                    delegate: Rectangle {
                        id: layerRow
                        required property var modelData
                        objectName: "layerRow_" + modelData.id
                        width: column.width
                        height: 28
                        radius: 7
                        color: modelData.active ? "#eff4ff" : (rowArea.containsMouse ? "#f3f5f9" : "transparent")
                        MouseArea {
                            id: rowArea
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: if (root.bridge) root.bridge.setActive(layerRow.modelData.id)
                        }
                        Rectangle {
                            x: 7
                            anchors.verticalCenter: parent.verticalCenter
                            width: 12
                            height: 12
                            radius: 3
                            color: layerRow.modelData.color
                            border.width: 1
                            border.color: "#ffffff"
                        }
                        Text {
                            x: 26
                            anchors.verticalCenter: parent.verticalCenter
                            width: column.width - 56
                            elide: Text.ElideRight
                            text: layerRow.modelData.name
                            font.pixelSize: 12
                            font.weight: layerRow.modelData.active ? Font.DemiBold : Font.Normal
                            color: layerRow.modelData.active ? root.blue : "#334155"
                        }
                        Rectangle {
                            objectName: "layerDelete_" + layerRow.modelData.id
                            visible: layerRow.modelData.deletable
                            anchors.right: parent.right
                            anchors.rightMargin: 6
                            anchors.verticalCenter: parent.verticalCenter
                            width: 20
                            height: 20
                            radius: 6
                            color: deleteArea.containsMouse ? "#fee2e2" : "transparent"
                            Text {
                                anchors.centerIn: parent
                                text: "×"
                                font.pixelSize: 15
                                font.bold: true
                                color: deleteArea.containsMouse ? "#dc2626" : "#94a3b8"
                            }
                            MouseArea {
                                id: deleteArea
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: if (root.bridge) root.bridge.remove(layerRow.modelData.id)
                            }
                        }
                    }
                }
            }

            Rectangle { width: column.width; height: 1; color: "#eef2f7" }

            MapSwitch {
                objectName: "symmetrySwitch"
                label: Lang.t("hsd_symmetry_toggle")
                on: root.bridge ? root.bridge.symmetryOn : false
                firstDot: "#e54d4d"
                secondDot: "#3f7fe0"
                onActivated: if (root.bridge) root.bridge.setSymmetryMap(!root.bridge.symmetryOn)
            }
            MapSwitch {
                objectName: "curvatureSwitch"
                label: Lang.t("layers_egrilik_haritasi")
                on: root.bridge ? root.bridge.curvatureOn : false
                firstDot: "#3f7fe0"
                secondDot: "#e54d4d"
                onActivated: if (root.bridge) root.bridge.setCurvatureMap(!root.bridge.curvatureOn)
            }

            Text {
                text: Lang.t("layers_islemler")
                font.pixelSize: 10
                font.bold: true
                font.letterSpacing: 1.0
                color: root.muted
            }

            Text {
                text: Lang.t("hsd_layers_mirror")
                font.pixelSize: 12
                color: "#475569"
            }
            Row {
                spacing: 6
                Repeater {
                    model: [
                        { key: "hsd_section_sagittal", accent: "#e54d4d", name: "mirrorSagittal" },
                        { key: "hsd_section_coronal", accent: "#3fae5a", name: "mirrorCoronal" },
                        { key: "hsd_section_transverse", accent: "#3f7fe0", name: "mirrorTransverse" }
                    ]
                    delegate: PlaneButton {
                        required property var modelData
                        required property int index
                        objectName: modelData.name
                        width: (column.width - 12) / 3
                        label: Lang.t(modelData.key)
                        accent: modelData.accent
                        onActivated: if (root.bridge) root.bridge.mirror(index)
                    }
                }
            }

            Row {
                spacing: 6
                Text {
                    width: 46
                    anchors.verticalCenter: parent.verticalCenter
                    text: Lang.t("hsd_layers_rotate")
                    font.pixelSize: 12
                    color: "#475569"
                    elide: Text.ElideRight
                }
                Repeater {
                    model: ["X", "Y", "Z"]
                    delegate: Rectangle {
                        id: axisButton
                        required property string modelData
                        required property int index
                        readonly property bool selected: root.rotAxis === index
                        objectName: "rotateAxis" + modelData
                        width: 30
                        height: 26
                        radius: 6
                        color: selected ? "#dbeafe" : (axisArea.containsMouse ? "#e2e8f0" : "#f1f5f9")
                        border.width: selected ? 1 : 0
                        border.color: "#60a5fa"
                        Text {
                            anchors.centerIn: parent
                            text: axisButton.modelData
                            font.pixelSize: 12
                            font.bold: true
                            color: axisButton.selected ? root.blue : "#334155"
                        }
                        MouseArea {
                            id: axisArea
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.rotAxis = axisButton.index
                        }
                    }
                }
            }
            Row {
                spacing: 6
                Item { width: 46; height: 26 }
                StepButton {
                    objectName: "rotateMinus"
                    width: 52
                    label: "−15°"
                    onActivated: if (root.bridge) root.bridge.rotate(root.rotAxis, -15)
                }
                StepButton {
                    objectName: "rotatePlus"
                    width: 52
                    label: "+15°"
                    onActivated: if (root.bridge) root.bridge.rotate(root.rotAxis, 15)
                }
            }
            Row {
                spacing: 6
                Text {
                    width: 46
                    anchors.verticalCenter: parent.verticalCenter
                    text: Lang.t("hsd_layers_scale")
                    font.pixelSize: 12
                    color: "#475569"
                    elide: Text.ElideRight
                }
                StepButton {
                    objectName: "scaleMinus"
                    label: "−"
                    onActivated: if (root.bridge) root.bridge.scale(0.95)
                }
                StepButton {
                    objectName: "scalePlus"
                    label: "+"
                    onActivated: if (root.bridge) root.bridge.scale(1.05)
                }
            }
        }
    }
}

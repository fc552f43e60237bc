import QtQuick

// The updater's progress page: header, title, five phase steps, progress bar,
// status line and buttons. Reads the context properties `downloader` and `upd`.
Rectangle {
    id: root
    width: 460
    height: 300
    radius: 2
    color: "#0f0f1e"
    clip: true

    readonly property color accent: "#5b8cff"
    readonly property color dimAccent: "#2a3a6e"
    readonly property color success: "#4caf7d"
    readonly property color error: "#e05c5c"
    readonly property color mainText: "#e8e8f0"
    readonly property color dimText: "#7070a0"
    readonly property int phase: downloader ? downloader.phase : 0
    readonly property bool failed: downloader ? downloader.hasError : false
    readonly property bool finished: downloader ? downloader.isFinished : false
    readonly property bool working: !failed && phase > 0 && phase < 4
    readonly property color stateColour: failed ? error : (phase === 4 ? success : accent)

    component UpdButton: Rectangle {
        id: button
        property string label
        property bool primary: true
        signal clicked()
        height: 34; radius: 4
        color: primary ? (area.containsMouse ? "#7aaaff" : root.accent)
                       : (area.containsMouse ? "#252540" : "#1a1a34")
        border.width: primary ? 0 : 1
        border.color: "#2a2a50"
        Text {
            anchors.centerIn: parent
            text: button.label
            font.pixelSize: 12
            color: button.primary ? "#ffffff" : root.mainText
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: button.clicked()
        }
    }

    function text(key) { return upd && upd[key] !== undefined ? upd[key] : "" }

    Rectangle {
        width: 260; height: 260; radius: 130
        x: -130; y: -130
        opacity: 0.5
        color: root.failed ? "#3a0a0a" : (root.phase === 4 ? "#0a2a1a" : "#0a0a2a")
        Behavior on color { ColorAnimation { duration: 600 } }
    }

    Item {
        anchors.fill: parent
        anchors.margins: 28

        Column {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0

            Item {
                width: parent.width; height: 18
                Rectangle {
                    id: dot
                    width: 8; height: 8; radius: 4
                    anchors.verticalCenter: parent.verticalCenter
                    color: root.stateColour
                    SequentialAnimation on opacity {
                        running: root.working
                        loops: Animation.Infinite
                        NumberAnimation { to: 0.3; duration: 700 }
                        NumberAnimation { to: 1.0; duration: 700 }
                        onRunningChanged: if (!running) dot.opacity = 1.0
                    }
                }
                Text {
                    anchors.left: dot.right; anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: "ORTIVEX"
                    font.pixelSize: 13; font.bold: true; font.letterSpacing: 3
                    color: root.mainText
                }
                Text {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: "v" + (downloader ? downloader.version : "")
                    font.pixelSize: 11
                    color: root.dimText
                }
            }
            Item { width: 1; height: 6 }
            Text {
                objectName: "titleText"
                text: root.failed ? root.text("upd_title_failed")
                                  : (root.phase === 4 ? root.text("upd_title_done") : root.text("upd_title_loading"))
                font.pixelSize: 18; font.weight: Font.DemiBold
                color: root.stateColour
            }
            Item { width: 1; height: 20 }
            Row {
                id: steps
                readonly property var labels: ["upd_phase_connecting", "upd_phase_downloading",
                    "upd_phase_extracting", "upd_phase_installing", "upd_phase_done"]
                readonly property real lineWidth: (parent.width - 5 * 28) / 4
                Repeater {
                    model: 5
                    Row {
                        Rectangle {
                            visible: index > 0
                            width: visible ? steps.lineWidth : 0; height: 2
                            anchors.top: parent.top; anchors.topMargin: 13
                            color: index <= root.phase ? root.accent : root.dimAccent
                        }
                        Item {
                            width: 28; height: 44
                            readonly property bool current: index === root.phase
                                || (root.failed && index === 0 && root.phase < 0)
                            Rectangle {
                                id: ring
                                anchors.centerIn: circle
                                width: 36; height: 36; radius: 18
                                color: "transparent"
                                border.color: root.accent; border.width: 2
                                opacity: 0
                                visible: parent.current && !root.failed && root.phase < 4
                                SequentialAnimation on opacity {
                                    running: ring.visible
                                    loops: Animation.Infinite
                                    NumberAnimation { to: 0.6; duration: 600 }
                                    NumberAnimation { to: 0.0; duration: 600 }
                                }
                            }
                            Rectangle {
                                id: circle
                                width: 28; height: 28; radius: 14
                                color: parent.current && root.failed ? root.error
                                     : index < root.phase ? root.accent
                                     : parent.current ? root.dimAccent : "#1e1e38"
                                border.width: 1
                                border.color: parent.current && root.failed ? root.error
                                            : index <= root.phase ? root.accent : "#2a2a48"
                                Text {
                                    anchors.centerIn: parent
                                    text: index < root.phase ? "✓" : (index + 1)
                                    font.pixelSize: 11
                                    color: root.mainText
                                }
                            }
                            Text {
                                anchors.horizontalCenter: circle.horizontalCenter
                                anchors.top: circle.bottom; anchors.topMargin: 4
                                text: root.text(steps.labels[index])
                                font.pixelSize: 9
                                font.weight: parent.current ? Font.DemiBold : Font.Normal
                                color: index < root.phase ? root.accent
                                     : parent.current ? root.mainText : root.dimText
                            }
                        }
                    }
                }
            }
            Item { width: 1; height: 20 }
            Rectangle {
                width: parent.width; height: 6; radius: 3
                color: "#191930"
                Rectangle {
                    id: fill
                    height: parent.height; radius: 3
                    width: parent.width * Math.max(0, Math.min(100, downloader ? downloader.progress : 0)) / 100
                    color: root.stateColour
                    Behavior on width { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
                    Rectangle {
                        visible: root.working || (!root.failed && root.phase === 0)
                        anchors.right: parent.right
                        width: 12; height: parent.height; radius: 3
                        color: "#ffffff"; opacity: 0.35
                    }
                }
            }
            Item { width: 1; height: 8 }
            Item {
                width: parent.width; height: 16
                Text {
                    objectName: "statusText"
                    anchors.left: parent.left
                    anchors.right: percent.visible ? percent.left : parent.right
                    anchors.rightMargin: 8
                    text: downloader ? downloader.status : ""
                    elide: Text.ElideRight
                    font.pixelSize: 11
                    color: root.failed ? root.error : root.dimText
                }
                Text {
                    id: percent
                    objectName: "percentText"
                    anchors.right: parent.right
                    visible: root.phase === 1 || root.phase === 2
                    text: (downloader ? downloader.progress : 0) + "%"
                    font.pixelSize: 11; font.weight: Font.DemiBold
                    color: root.accent
                }
            }
        }

        Row {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            spacing: 10
            layoutDirection: Qt.RightToLeft

            UpdButton {
                objectName: "cancelCloseButton"
                width: 90
                primary: false
                label: root.finished ? root.text("upd_btn_close") : root.text("upd_btn_cancel")
                onClicked: root.finished ? downloader.close() : downloader.cancel()
            }
            UpdButton {
                objectName: "openFolderButton"
                width: 120
                visible: root.phase === 4
                label: root.text("upd_btn_open_folder")
                onClicked: downloader.openInstallDir()
            }
            UpdButton {
                objectName: "openAppButton"
                width: 130
                visible: root.phase === 4
                label: root.text("upd_btn_open_app")
                onClicked: downloader.openInstalledApp()
            }
        }
    }
}

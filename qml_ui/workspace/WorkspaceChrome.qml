import QtQuick
import OrtivexLang 1.0
import OrtivexTheme 1.0

// The viewport's overlay layer. It covers the view (plus the window's toolbar
// band when the window reserves one) and tells the viewport which rectangles it
// covers, so that clicks elsewhere reach the 3D scene. It also reserves the
// squares in which VTK draws the navigation cube and the rotation HUD.
Item {
    id: root

    readonly property bool darkMode: vtkWidget ? vtkWidget.darkMode : false
    readonly property int dockRightInset: vtkWidget ? vtkWidget.dockRightInset : 0
    readonly property string activeToolMode: vtkWidget ? vtkWidget.activeToolMode : ""
    readonly property bool bodyPreviewAvailable: vtkWidget ? vtkWidget.bodyPreviewAvailable : false
    readonly property bool bodyPreviewVisible: vtkWidget ? vtkWidget.bodyPreviewVisible : false
    readonly property string hudInfoText: vtkWidget ? vtkWidget.hudInfoText : ""
    readonly property string hudLegendTitle: vtkWidget ? vtkWidget.hudLegendTitle : ""
    readonly property var hudLegendRows: vtkWidget ? vtkWidget.hudLegendRows : []

    // A workspace window hands over its model and reserves its toolbar band above the view.
    readonly property bool hasModel: typeof workspaceModel !== "undefined" && workspaceModel !== null
    readonly property int bandHeight: hasModel ? 52 : 0
    readonly property int cubeSize: 112
    readonly property int rotationHudSize: 150
    readonly property int margin: 12

    readonly property color panelColor: darkMode ? Colors.fixed.gray800 : Colors.fixed.white
    readonly property color panelBorder: darkMode ? Colors.fixed.gray700 : Colors.fixed.gray200
    readonly property color textColor: darkMode ? Colors.fixed.gray200 : Colors.fixed.gray700

    Loader {
        id: toolbar
        x: 0
        y: 0
        width: root.width
        height: root.bandHeight
        active: root.hasModel
        source: "Toolbar.qml"
        onLoaded: root.scheduleReport()
    }

    Item {
        id: view
        y: root.bandHeight
        width: root.width
        height: Math.max(0, root.height - root.bandHeight)

        Rectangle {
            id: hud
            objectName: "hudPanel"
            x: root.margin
            y: root.margin
            visible: root.hudInfoText !== "" || root.hudLegendRows.length > 0
            width: hudColumn.implicitWidth + 20
            height: hudColumn.implicitHeight + 16
            radius: 8
            color: root.panelColor
            opacity: 0.94
            border.color: root.panelBorder

            Column {
                id: hudColumn
                x: 10
                y: 8
                spacing: 6
                // The panel grows with its content up to 40 % of the view and
                // stops short of the patient bar; longer lines wrap (the load
                // notes of some languages ran under the bar).
                readonly property real barLeft: patientBar.item ? patientBar.x - root.margin : view.width
                readonly property real maxWidth: Math.max(100, Math.min(view.width * 0.4, barLeft - hud.x) - 20)

                Text {
                    visible: root.hudInfoText !== ""
                    width: Math.min(implicitWidth, hudColumn.maxWidth)
                    text: root.hudInfoText
                    textFormat: Text.StyledText
                    wrapMode: Text.Wrap
                    color: root.textColor
                    font.pixelSize: 12
                }
                Text {
                    visible: root.hudLegendTitle !== "" && root.hudLegendRows.length > 0
                    text: root.hudLegendTitle
                    color: root.textColor
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
                Repeater {
                    model: root.hudLegendRows
                    delegate: Item {
                        width: Math.min(legendRow.implicitWidth, hudColumn.maxWidth)
                        height: 20
                        opacity: modelData.on ? 1.0 : 0.4
                        Row {
                            id: legendRow
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            Rectangle {
                                width: 12
                                height: 12
                                radius: 3
                                anchors.verticalCenter: parent.verticalCenter
                                color: modelData.color || "#888888"
                            }
                            Text {
                                text: modelData.label || ""
                                color: root.textColor
                                font.pixelSize: 12
                            }
                        }
                        MouseArea {
                            objectName: "hudLegendRow_" + modelData.key
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: vtkWidget.toggleHudLegendRow(modelData.key)
                        }
                    }
                }
            }
            onXChanged: root.scheduleReport()
            onYChanged: root.scheduleReport()
            onWidthChanged: root.scheduleReport()
            onHeightChanged: root.scheduleReport()
            onVisibleChanged: root.scheduleReport()
        }

        // The clinic's current patient (name, file number, age, doctor, missing
        // information) above the middle of the view, in every workspace window.
        Loader {
            id: patientBar
            objectName: "patientBarHost"
            // Centred in the part of the view the dock leaves free, clear of the navigation cube.
            x: Math.max(root.margin, (view.width - root.dockRightInset - width) / 2)
            y: root.margin
            active: root.hasModel
            source: "../patients/PatientBar.qml"
            onLoaded: root.scheduleReport()
            onWidthChanged: root.scheduleReport()
        }

        // The surface push card of the helmet design, shown only on its step.
        Loader {
            id: regionPushHost
            objectName: "regionPushHost"
            width: 240
            height: item ? item.height : 0
            x: Math.max(0, view.width - root.dockRightInset - root.margin - width)
            y: Math.max(0, (view.height - height) / 2)
            active: root.currentStepKey === "hsd_region_push"
            visible: active
            source: "RegionPushPanel.qml"
            onLoaded: item.width = width
            onHeightChanged: root.scheduleReport()
            onXChanged: root.scheduleReport()
            onVisibleChanged: root.scheduleReport()
        }

        // The side tools: measurement tools and local brushes, one at a time.
        Loader {
            id: sideTools
            objectName: "sideToolsHost"
            x: root.margin
            y: Math.max(hud.visible ? hud.y + hud.height + root.margin : root.margin,
                        Math.min((view.height - height) / 2, view.height - root.rotationHudSize - root.margin - height))
            active: root.hasModel
            visible: active
            source: "SideToolBar.qml"
            onLoaded: {
                item.view = Qt.binding(function() { return vtkWidget })
                item.darkMode = Qt.binding(function() { return root.darkMode })
                root.scheduleReport()
            }
            onXChanged: root.scheduleReport()
            onYChanged: root.scheduleReport()
            onWidthChanged: root.scheduleReport()
            onHeightChanged: root.scheduleReport()
        }
        Connections {
            target: sideTools.item
            function onActiveToolChanged() { root.scheduleReport() }
        }

        // Squares where VTK draws: nothing of QML is painted there.
        Item {
            id: cubeSlot
            width: root.cubeSize
            height: root.cubeSize
            x: Math.max(0, view.width - root.dockRightInset - root.margin - width)
            y: root.margin
        }
        Item {
            id: rotationHudSlot
            width: root.rotationHudSize
            height: root.rotationHudSize
            x: root.margin
            y: Math.max(0, view.height - root.margin - height)
        }
    }

    // The step rail: leave, undo and redo, back, the steps (one dot each, the
    // current one named), next and help, all through the workspace model.
    Rectangle {
        id: stepRail
        objectName: "tutorial.workspace.stepRail"
        visible: root.hasModel && root.railStepCount > 0
        width: railRow.implicitWidth + 16
        height: 40
        radius: 8
        x: Math.max(0, (view.width - root.dockRightInset - width) / 2)
        y: root.bandHeight + Math.max(0, view.height - root.margin - height)
        color: root.panelColor
        opacity: 0.96
        border.color: root.panelBorder

        Row {
            id: railRow
            anchors.centerIn: parent
            spacing: 4

            Repeater {
                model: [
                    { label: "\u2715", action: "exit" },
                    { label: Lang.undo || "\u21b6", action: "undo" },
                    { label: Lang.redo || "\u21b7", action: "redo" },
                    { label: "\u2039 " + (Lang.t("steprail_geri") || ""), action: "prev" }
                ]
                delegate: railButton
            }
            Repeater {
                model: root.railStepCount
                delegate: Rectangle {
                    objectName: "stepRailDot_" + index
                    readonly property bool current: index === root.railCurrentStep
                    readonly property bool done: index < root.railCurrentStep
                                                 && root.railVisitedSteps.indexOf(index) >= 0
                                                 && root.railUnfinishedSteps.indexOf(index) < 0
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    // The named pill keeps one width whatever its name, so the rail keeps its
                    // width and Back and Next stay where the pointer left them.
                    width: current ? root.railNameWidth + 20 : 14
                    height: current ? 28 : 14
                    radius: height / 2
                    color: current ? Colors.fixed.primary : (done ? Colors.fixed.gray400 : root.panelBorder)
                    Text {
                        id: stepLabel
                        visible: parent.current
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, root.railNameWidth)
                        elide: Text.ElideRight
                        text: root.hasModel && workspaceModel.stepNames[index] ? workspaceModel.stepNames[index] : ""
                        color: Colors.fixed.white
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: workspaceModel.gotoStep(index)
                    }
                }
            }
            Repeater {
                model: [
                    { label: (Lang.t("steprail_ileri") || "") + " \u203a", action: "next" },
                    { label: "?", action: "help" }
                ]
                delegate: railButton
            }
        }
        onXChanged: root.scheduleReport()
        onYChanged: root.scheduleReport()
        onWidthChanged: root.scheduleReport()
        onVisibleChanged: root.scheduleReport()
    }

    // Leaving or entering the surface push step switches its tool, once the
    // step change itself has been handled.
    readonly property string currentStepKey: hasModel ? workspaceModel.currentStepKey : ""
    property string previousStepKey: ""
    onCurrentStepKeyChanged: {
        var left = previousStepKey
        var entered = currentStepKey
        previousStepKey = entered
        if (left !== entered && sideTools.item)
            sideTools.item.turnOff()
        if (left === entered || typeof regionPush === "undefined" || !regionPush)
            return
        Qt.callLater(function() {
            if (left === "hsd_region_push")
                regionPush.deactivate()
            if (entered === "hsd_region_push")
                regionPush.activate()
        })
    }

    readonly property int railStepCount: hasModel ? workspaceModel.stepCount : 0
    readonly property int railCurrentStep: hasModel ? workspaceModel.currentStep : 0
    readonly property var railVisitedSteps: hasModel ? workspaceModel.visitedSteps : []
    readonly property var railUnfinishedSteps: hasModel ? workspaceModel.unfinishedSteps : []
    readonly property int railNameWidth: 200

    Component {
        id: railButton
        Rectangle {
            objectName: "stepRail_" + modelData.action
            readonly property bool enabledAction: !root.hasModel ? false
                                                : modelData.action === "prev" ? workspaceModel.canGoPrev
                                                : modelData.action === "next" ? workspaceModel.canGoNext : true
            width: Math.max(28, buttonLabel.implicitWidth + 16)
            height: 28
            radius: 14
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            opacity: enabledAction ? 1.0 : 0.4
            color: buttonMouse.containsMouse && enabledAction ? root.panelBorder : "transparent"
            Text {
                id: buttonLabel
                anchors.centerIn: parent
                text: modelData.label
                color: root.textColor
                font.pixelSize: 12
            }
            // The guided tour finds the help button by this name (its hint and menu point at it).
            Item {
                anchors.fill: parent
                objectName: modelData.action === "help" ? "tutorial.workspace.helpButton" : ""
            }
            MouseArea {
                id: buttonMouse
                anchors.fill: parent
                hoverEnabled: true
                enabled: parent.enabledAction
                onClicked: {
                    switch (modelData.action) {
                    case "exit": workspaceModel.exitRequested(); break
                    case "undo": workspaceModel.requestUndo(); break
                    case "redo": workspaceModel.requestRedo(); break
                    case "prev": workspaceModel.prevStep(); break
                    case "next": workspaceModel.requestNext(); break
                    case "help": workspaceModel.requestHelp(); break
                    }
                }
            }
        }
    }

    function rectOf(item) {
        var p = item.mapToItem(root, 0, 0)
        return Qt.rect(p.x, p.y, item.width, item.height)
    }

    function report() {
        if (!vtkWidget)
            return
        var rects = []
        if (toolbar.active && toolbar.status === Loader.Ready)
            rects.push(Qt.rect(0, 0, root.width, root.bandHeight))
        if (hud.visible)
            rects.push(rectOf(hud))
        if (stepRail.visible)
            rects.push(rectOf(stepRail))
        if (patientBar.item)
            rects.push(rectOf(patientBar))
        if (regionPushHost.visible && regionPushHost.height > 0)
            rects.push(rectOf(regionPushHost))
        if (sideTools.item)
            rects = rects.concat(sideTools.item.opaqueRects(root))
        if (settingsDialog.item && settingsDialog.item.opened)
            rects.push(Qt.rect(0, 0, root.width, root.height)) // the open dialog is modal over the view
        vtkWidget.setChromeOpaqueRects(rects)
        var cube = rectOf(cubeSlot)
        vtkWidget.setNavCubeSlot(cube.x, cube.y, cube.width, cube.height)
        var rotation = rectOf(rotationHudSlot)
        vtkWidget.setHudSlot("rotationHud", rotation.x, rotation.y, rotation.width, rotation.height)
    }

    property bool reportPending: false
    function scheduleReport() {
        if (reportPending)
            return
        reportPending = true
        Qt.callLater(function() {
            root.reportPending = false
            root.report()
        })
    }

    onWidthChanged: scheduleReport()
    onHeightChanged: scheduleReport()
    onDockRightInsetChanged: scheduleReport()
    onBandHeightChanged: scheduleReport()
    Component.onCompleted: report()

    // The workspace's copy of the settings dialog; it opens on the shortcut
    // only while this viewport is on screen.
    Loader {
        id: settingsDialog
        objectName: "workspaceSettingsDialog"
        anchors.fill: parent
        z: 2000
        source: "../dialogs/SettingsDialog.qml"
    }
    Connections {
        target: settingsDialog.item
        ignoreUnknownSignals: true
        function onOpenedChanged() { root.scheduleReport() }
    }
}

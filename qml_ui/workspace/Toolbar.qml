import QtQuick
import QtQuick.Controls
import OrtivexTheme 1.0
import OrtivexBridge 1.0
import OrtivexLang 1.0

// The workspace window's own toolbar row: back, undo and redo, then one bubble
// per step joined by connector bars. Everything scales by `sc` so that the row
// fits narrow and low windows. The step rail of the viewport chrome drives the
// same workspaceModel.
Rectangle {
    id: root
    implicitHeight: 60
    color: darkMode ? Colors.fixed.gray800 : Colors.fixed.white

    readonly property bool darkMode: workspaceModel ? workspaceModel.darkMode : false
    readonly property int stepCount: workspaceModel ? workspaceModel.stepCount : 0
    readonly property int currentStep: workspaceModel ? workspaceModel.currentStep : 0
    readonly property var stepNames: workspaceModel ? workspaceModel.stepNames : []
    readonly property var visitedSteps: workspaceModel ? workspaceModel.visitedSteps : []
    readonly property var unfinishedSteps: workspaceModel ? workspaceModel.unfinishedSteps : []
    // Done: before the current step, visited and not left unfinished; a step
    // jumped over is not done.
    function isDone(index) {
        return index < currentStep && visitedSteps.indexOf(index) >= 0 && unfinishedSteps.indexOf(index) < 0
    }
    readonly property real sc: Math.min(1, height / 60, width / 380)
    readonly property color textColor: darkMode ? Colors.fixed.gray200 : Colors.fixed.gray700
    readonly property color lineColor: darkMode ? Colors.fixed.gray700 : Colors.fixed.gray200

    // Every bubble shows its step's name when all names fit the rail; otherwise
    // the current step, its two neighbours and the last step keep theirs.
    readonly property bool allNamed: {
        var used = 0
        for (var i = 0; i < stepCount; ++i)
            used += namedWidth(i) + 12 * sc
        return used <= stepArea.width
    }
    // In a narrow rail (a wide panel beside the view, the helmet's Cranial
    // step) the neighbours' whole names would leave the other bubbles bare
    // numbers: then only the current step keeps its whole name and the others
    // share the rest, shortened.
    readonly property bool neighboursNamed: shareWhenNamed(true) >= 56 * sc || shareWhenNamed(false) < 56 * sc
    function wholeNameWhen(index, neighbours) {
        return index === currentStep || (neighbours && (Math.abs(index - currentStep) <= 1 || index === stepCount - 1))
    }
    function isNamed(index) {
        return allNamed || wholeNameWhen(index, neighboursNamed)
    }
    function namedWidth(index) {
        var name = stepNames[index] || ""
        var maxWidth = index === stepCount - 1 ? 260 : 220
        var w = 7 * sc * name.length + 22 * sc
        return Math.round(Math.max(68 * sc, Math.min(maxWidth * sc, w)))
    }
    // The other bubbles share what the named ones and short connectors leave,
    // each between a number's width and its own name's: a long language or a
    // long list of steps shortens their names instead of leaving bare numbers.
    function shareWhenNamed(neighbours) {
        var named = 0
        var others = 0
        for (var i = 0; i < stepCount; ++i) {
            if (wholeNameWhen(i, neighbours))
                named += namedWidth(i)
            else
                ++others
        }
        return others > 0 ? (stepArea.width - named - Math.max(0, stepCount - 1) * 8 * sc) / others : 0
    }
    readonly property real otherShare: shareWhenNamed(neighboursNamed)
    function bubbleWidth(index) {
        if (isNamed(index))
            return namedWidth(index)
        return Math.round(Math.max(34 * sc, Math.min(namedWidth(index), otherShare)))
    }
    // A bubble too narrow for the start of a name shows the step's number.
    function showsName(index) {
        return isNamed(index) || bubbleWidth(index) >= 56 * sc
    }
    function connectorWidth() {
        if (stepCount < 2)
            return 0
        var used = 0
        for (var i = 0; i < stepCount; ++i)
            used += bubbleWidth(i)
        var share = (stepArea.width - used) / (stepCount - 1)
        return Math.round(Math.max(2 * sc, share))
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: root.lineColor
    }

    Row {
        id: actions
        anchors.left: parent.left
        anchors.leftMargin: Math.round(12 * root.sc)
        anchors.verticalCenter: parent.verticalCenter
        spacing: Math.round(6 * root.sc)

        Repeater {
            model: [
                { label: "←", action: "exit" },
                { label: Lang.undo, action: "undo" },
                { label: Lang.redo, action: "redo" }
            ]
            delegate: Rectangle {
                width: Math.round(Math.max(34, label.implicitWidth / root.sc + 20) * root.sc)
                height: Math.round(34 * root.sc)
                radius: Math.round(8 * root.sc)
                color: mouse.containsMouse ? (root.darkMode ? Colors.fixed.gray700 : Colors.fixed.gray100)
                                           : "transparent"
                border.width: 1
                border.color: root.lineColor
                Text {
                    id: label
                    anchors.centerIn: parent
                    text: modelData.label
                    color: root.textColor
                    font.pixelSize: Math.max(1, Math.round(13 * root.sc))
                }
                MouseArea {
                    id: mouse
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: {
                        if (!workspaceModel)
                            return
                        if (modelData.action === "exit")
                            workspaceModel.exitRequested()
                        else if (modelData.action === "undo")
                            workspaceModel.requestUndo()
                        else
                            workspaceModel.requestRedo()
                    }
                }
            }
        }
    }

    Rectangle {
        id: separator
        anchors.left: actions.right
        anchors.leftMargin: Math.round(12 * root.sc)
        anchors.verticalCenter: parent.verticalCenter
        width: 1
        height: Math.round(32 * root.sc)
        color: root.lineColor
    }

    Item {
        id: stepArea
        anchors.left: separator.right
        anchors.leftMargin: Math.round(12 * root.sc)
        anchors.right: parent.right
        anchors.rightMargin: Math.round(12 * root.sc)
        anchors.top: parent.top
        anchors.bottom: parent.bottom

        Row {
            anchors.verticalCenter: parent.verticalCenter
            Repeater {
                model: root.stepCount
                delegate: Row {
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    Rectangle {
                        id: connector
                        visible: index > 0
                        width: index > 0 ? root.connectorWidth() : 0
                        height: Math.max(1, Math.round(3 * root.sc))
                        anchors.verticalCenter: parent.verticalCenter
                        color: index === root.currentStep || root.isDone(index) ? Colors.fixed.success : root.lineColor
                        // A few pulses when the step changes, then rest: a running
                        // animation keeps the scene graph drawing frames (and a core
                        // busy) while nothing happens.
                        SequentialAnimation on opacity {
                            running: index === root.currentStep && index > 0
                            loops: 3
                            onRunningChanged: if (!running) connector.opacity = 1
                            NumberAnimation { from: 1; to: 0.35; duration: Theme.duration.verySlow }
                            NumberAnimation { from: 0.35; to: 1; duration: Theme.duration.verySlow }
                        }
                    }
                    Rectangle {
                        objectName: "stepPill_" + index
                        width: root.bubbleWidth(index)
                        height: Math.round(30 * root.sc)
                        radius: height / 2
                        readonly property bool current: index === root.currentStep
                        readonly property bool done: root.isDone(index)
                        color: current ? Colors.fixed.primary : (done ? Colors.fixed.success : "transparent")
                        border.width: current || done ? 0 : 1
                        border.color: root.darkMode ? Colors.fixed.gray500 : Colors.fixed.gray300
                        Text {
                            id: pillLabel
                            objectName: "stepPillLabel_" + index
                            anchors.fill: parent
                            anchors.leftMargin: Math.round(8 * root.sc)
                            anchors.rightMargin: Math.round(8 * root.sc)
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            text: root.showsName(index) ? (root.stepNames[index] || "") : String(index + 1)
                            color: parent.current || parent.done ? Colors.fixed.white : root.textColor
                            font.pixelSize: Math.max(1, Math.round(12 * root.sc))
                            font.weight: parent.current ? Font.DemiBold : Font.Normal
                        }
                        // The same step change as the step rail's dots; a
                        // shortened name shows whole under the pointer.
                        MouseArea {
                            id: pillMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: if (workspaceModel) workspaceModel.gotoStep(index)
                        }
                        ToolTip.visible: pillMouse.containsMouse && (pillLabel.truncated || !root.showsName(index))
                        ToolTip.text: root.stepNames[index] || ""
                        ToolTip.delay: 400
                    }
                }
            }
        }
    }
}

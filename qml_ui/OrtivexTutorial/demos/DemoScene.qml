import QtQuick
import OrtivexTheme 1.0
import OrtivexLang 1.0

// The shared stage of the small demonstrations: a theme-coloured subject (a
// head, limb, hand, foot or surface seen from the given side), a cursor that
// visits the scene's points in turn (pressing the button where a point says
// so), a marker left at each visited point and the caption of the current
// phase. Loops forever; sized by its frame.
Item {
    id: scene
    anchors.fill: parent
    clip: true

    /// "head", "side", "limb", "hand", "foot" or "surface".
    property string subject: "head"
    /// Points {x, y} in fractions of the scene, {press: true} drags to the next one.
    property var points: []
    /// Translation keys of the captions, one per phase (phases cycle over them).
    property var captionKeys: []
    property int stepMs: 700
    property color accent: Theme.colors.primary
    property bool showMarkers: true
    /// Fraction 0..1 of the loop, for scenes that animate their subject.
    readonly property real progress: points.length > 0 ? phase / points.length : 0
    property int phase: 0
    /// Extra drawing over the subject.
    default property alias overlays: layer.data

    readonly property var _point: points.length > 0 ? points[phase % points.length] : ({ x: 0.5, y: 0.5 })

    Rectangle {
        id: subjectShape
        anchors.centerIn: parent
        width: scene.subject === "limb" || scene.subject === "surface" ? parent.width * 0.7 : parent.width * 0.38
        height: scene.subject === "limb" ? parent.height * 0.3
              : (scene.subject === "surface" ? parent.height * 0.5 : parent.height * 0.7)
        radius: scene.subject === "surface" ? 8 : Math.min(width, height) / 2
        color: Qt.rgba(scene.accent.r, scene.accent.g, scene.accent.b, 0.18)
        border.width: 1.5
        border.color: Qt.rgba(scene.accent.r, scene.accent.g, scene.accent.b, 0.7)
        Rectangle { // nose or toes: which way the subject faces
            visible: scene.subject === "head" || scene.subject === "side" || scene.subject === "foot"
            width: 10; height: 10; radius: 5
            x: scene.subject === "side" ? parent.width - 4 : parent.width / 2 - 5
            y: scene.subject === "side" ? parent.height * 0.45 : -4
            color: subjectShape.border.color
        }
    }

    Item { id: layer; anchors.fill: parent }

    Repeater {
        model: scene.showMarkers ? scene.points.length : 0
        Rectangle {
            readonly property var p: scene.points[index]
            visible: index < scene.phase
            x: p.x * scene.width - 4
            y: p.y * scene.height - 4
            width: 8; height: 8; radius: 4
            color: scene.accent
        }
    }

    CursorIndicator {
        cursorX: scene._point.x * scene.width
        cursorY: scene._point.y * scene.height
        lmbDown: !!scene._point.press
        captionText: scene.captionKeys.length > 0
                     ? Lang.t(scene.captionKeys[Math.min(scene.captionKeys.length - 1,
                                                        Math.floor(scene.progress * scene.captionKeys.length))])
                     : ""
        accentColor: scene.accent
    }

    Timer {
        interval: scene.stepMs
        repeat: true
        running: scene.visible && scene.points.length > 0
        onTriggered: scene.phase = (scene.phase + 1) % (scene.points.length + 1)
    }
}

import QtQuick
import OrtivexTheme 1.0
import OrtivexLang 1.0

// A side-profile head with one pulsing landmark: "Orbitale" (default),
// "LeftEar", "RightEar", or "Ear" for both ears.
DemoScene {
    id: demo
    property string markerKind: "Orbitale"
    subject: "side"
    showMarkers: false
    captionKeys: markerKind === "Orbitale" ? ["tut_demo_fm_orbitale"]
               : (markerKind === "LeftEar" ? ["tut_demo_fm_left_ear"]
               : (markerKind === "RightEar" ? ["tut_demo_fm_right_ear"] : ["tut_demo_fm_left_ear", "tut_demo_fm_right_ear"]))
    points: markerKind === "Orbitale" ? [{ x: 0.66, y: 0.42 }]
          : (markerKind === "Ear" ? [{ x: 0.45, y: 0.5 }, { x: 0.55, y: 0.5 }] : [{ x: 0.5, y: 0.5 }])

    Repeater {
        model: demo.points
        Rectangle {
            id: marker
            x: modelData.x * demo.width - width / 2
            y: modelData.y * demo.height - height / 2
            width: 14
            height: 14
            radius: 7
            color: Theme.colors.accent
            SequentialAnimation on scale {
                loops: Animation.Infinite
                running: demo.visible
                NumberAnimation { from: 0.8; to: 1.3; duration: 720 }
                NumberAnimation { from: 1.3; to: 0.8; duration: 720 }
            }
        }
    }
}

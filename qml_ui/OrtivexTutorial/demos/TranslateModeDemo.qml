import QtQuick

DemoScene {
    subject: "head"
    captionKeys: ["tut_demo_translate_intro", "tut_demo_translate_x", "tut_demo_translate_y", "tut_demo_translate_z", "tut_demo_translate_release", "tut_demo_drag_leftclick"]
    points: [{ x: 0.7, y: 0.5, press: true }, { x: 0.85, y: 0.5 }, { x: 0.5, y: 0.3, press: true }, { x: 0.5, y: 0.15 }, { x: 0.65, y: 0.65, press: true }, { x: 0.75, y: 0.75 }]
}

import QtQuick

DemoScene {
    subject: "head"
    captionKeys: ["tut_demo_smoothing_apply", "tut_demo_smoothing_applied"]
    points: [{ x: 0.85, y: 0.85 }, { x: 0.85, y: 0.85, press: true }, { x: 0.5, y: 0.5 }]
}

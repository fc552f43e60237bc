import QtQuick

DemoScene {
    subject: "surface"
    captionKeys: ["tut_demo_sculpt_drag"]
    points: [{ x: 0.25, y: 0.5, press: true }, { x: 0.4, y: 0.45, press: true }, { x: 0.55, y: 0.55, press: true }, { x: 0.75, y: 0.5 }]
}

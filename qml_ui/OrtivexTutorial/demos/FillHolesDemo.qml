import QtQuick

DemoScene {
    subject: "head"
    captionKeys: ["tut_demo_fillholes_progress"]
    points: [{ x: 0.4, y: 0.35 }, { x: 0.6, y: 0.5 }, { x: 0.45, y: 0.7 }]
}

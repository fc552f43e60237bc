import QtQuick

DemoScene {
    subject: "hand"
    captionKeys: ["tut_demo_grow_scale"]
    points: [{ x: 0.5, y: 0.5 }, { x: 0.75, y: 0.8, press: true }, { x: 0.8, y: 0.88 }]
}

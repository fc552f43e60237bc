import QtQuick

DemoScene {
    subject: "hand"
    captionKeys: ["tut_demo_flare_angle"]
    points: [{ x: 0.5, y: 0.85 }, { x: 0.5, y: 0.85, press: true }, { x: 0.6, y: 0.95 }]
}

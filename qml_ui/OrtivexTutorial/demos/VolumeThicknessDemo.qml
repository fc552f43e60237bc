import QtQuick

DemoScene {
    subject: "surface"
    captionKeys: ["tut_demo_volume_thickness"]
    points: [{ x: 0.5, y: 0.4 }, { x: 0.5, y: 0.4, press: true }, { x: 0.5, y: 0.6 }]
}

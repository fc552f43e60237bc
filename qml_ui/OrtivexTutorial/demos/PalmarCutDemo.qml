import QtQuick

DemoScene {
    subject: "limb"
    captionKeys: ["tut_demo_palmar_detect", "tut_demo_palmar_depth", "tut_demo_palmar_drag", "tut_demo_palmar_cut"]
    points: [{ x: 0.5, y: 0.62 }, { x: 0.5, y: 0.55 }, { x: 0.5, y: 0.5, press: true }, { x: 0.5, y: 0.4 }]
}

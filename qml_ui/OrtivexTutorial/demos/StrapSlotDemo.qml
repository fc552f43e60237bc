import QtQuick

DemoScene {
    subject: "limb"
    captionKeys: ["tut_demo_strap_pick", "tut_demo_strap_drag"]
    points: [{ x: 0.5, y: 0.5 }, { x: 0.5, y: 0.5, press: true }, { x: 0.6, y: 0.45 }]
}

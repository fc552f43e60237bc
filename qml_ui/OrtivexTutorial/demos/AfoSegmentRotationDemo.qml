import QtQuick

DemoScene {
    subject: "limb"
    captionKeys: ["tut_demo_afo_segrot_select", "tut_demo_afo_segrot_joint", "tut_demo_afo_segrot_rotate"]
    points: [{ x: 0.7, y: 0.4 }, { x: 0.85, y: 0.45 }, { x: 0.8, y: 0.6 }, { x: 0.7, y: 0.55 }, { x: 0.62, y: 0.5, press: true }, { x: 0.8, y: 0.35 }]
}

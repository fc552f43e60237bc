import QtQuick

DemoScene {
    subject: "hand"
    captionKeys: ["tut_demo_finger_lasso", "tut_demo_finger_joint", "tut_demo_finger_rotate"]
    points: [{ x: 0.5, y: 0.15 }, { x: 0.58, y: 0.25 }, { x: 0.5, y: 0.35 }, { x: 0.5, y: 0.4, press: true }, { x: 0.62, y: 0.2 }]
}

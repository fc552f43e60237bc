import QtQuick

DemoScene {
    subject: "head"
    captionKeys: ["tut_demo_rotate_intro", "tut_demo_rotate_drag_ring", "tut_demo_rotate_drag_tangent", "tut_demo_rotate_pitch", "tut_demo_rotate_yaw", "tut_demo_rotate_roll", "tut_demo_drag_leftclick"]
    points: [{ x: 0.5, y: 0.08, press: true }, { x: 0.7, y: 0.2 }, { x: 0.88, y: 0.5, press: true }, { x: 0.8, y: 0.75 }, { x: 0.3, y: 0.9, press: true }, { x: 0.15, y: 0.6 }]
}

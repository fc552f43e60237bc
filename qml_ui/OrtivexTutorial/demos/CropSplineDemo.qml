import QtQuick

DemoScene {
    subject: "head"
    captionKeys: ["tut_demo_crop_draw", "tut_demo_crop_loop_closed", "tut_demo_crop_done"]
    points: [{ x: 0.5, y: 0.1 }, { x: 0.75, y: 0.25 }, { x: 0.8, y: 0.5 }, { x: 0.7, y: 0.8 }, { x: 0.5, y: 0.9 }, { x: 0.3, y: 0.8 }, { x: 0.2, y: 0.5 }, { x: 0.3, y: 0.2 }]
}

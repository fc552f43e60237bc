import QtQuick

DemoScene {
    subject: "head"
    captionKeys: ["tut_demo_hole_whole", "tut_demo_hole_draw", "tut_demo_hole_region"]
    points: [{ x: 0.5, y: 0.5 }, { x: 0.4, y: 0.3 }, { x: 0.6, y: 0.3 }, { x: 0.65, y: 0.5 }, { x: 0.55, y: 0.65 }, { x: 0.4, y: 0.6 }]
}

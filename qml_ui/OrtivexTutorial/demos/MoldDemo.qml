import QtQuick

DemoScene {
    subject: "surface"
    captionKeys: ["tut_demo_mold_draw", "tut_demo_mold_closed", "tut_demo_mold_raise"]
    points: [{ x: 0.35, y: 0.35 }, { x: 0.6, y: 0.3 }, { x: 0.7, y: 0.5 }, { x: 0.6, y: 0.7 }, { x: 0.35, y: 0.65 }, { x: 0.35, y: 0.36 }]
}

import QtQuick

DemoScene {
    subject: "foot"
    captionKeys: ["tut_demo_toecap_points", "tut_demo_toecap_clearance", "tut_demo_toecap_done"]
    points: [{ x: 0.4, y: 0.3 }, { x: 0.62, y: 0.35 }, { x: 0.5, y: 0.88 }, { x: 0.5, y: 0.2 }]
}

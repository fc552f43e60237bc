import QtQuick

DemoScene {
    subject: "hand"
    captionKeys: ["tut_demo_bridge_seg1", "tut_demo_bridge_seg2", "tut_demo_bridge_ready"]
    points: [{ x: 0.35, y: 0.3 }, { x: 0.65, y: 0.3 }, { x: 0.5, y: 0.2 }]
}

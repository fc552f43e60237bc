import QtQuick

DemoScene {
    subject: "surface"
    captionKeys: ["tut_demo_cloud_title", "tut_demo_cloud_pick_model", "tut_demo_cloud_pick_first", "tut_demo_cloud_select", "tut_demo_cloud_one_selected", "tut_demo_cloud_loaded"]
    points: [{ x: 0.2, y: 0.2 }, { x: 0.5, y: 0.35 }, { x: 0.5, y: 0.5 }, { x: 0.5, y: 0.65 }, { x: 0.75, y: 0.8 }]
}

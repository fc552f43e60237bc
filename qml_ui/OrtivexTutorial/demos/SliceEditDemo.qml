import QtQuick

DemoScene {
    subject: "head"
    captionKeys: ["tut_demo_sliceedit_open", "tut_demo_sliceedit_edit_btn", "tut_demo_sliceedit_active", "tut_demo_sliceedit_drag", "tut_demo_sliceedit_release", "tut_demo_sliceedit_preview"]
    points: [{ x: 0.9, y: 0.1 }, { x: 0.9, y: 0.2 }, { x: 0.7, y: 0.5 }, { x: 0.7, y: 0.5, press: true }, { x: 0.85, y: 0.5 }, { x: 0.5, y: 0.5 }]
}

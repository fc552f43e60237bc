import QtQuick

DemoScene {
    subject: "side"
    captionKeys: ["demo_slice_kesit"]
    points: [{ x: 0.5, y: 0.2 }, { x: 0.5, y: 0.35 }, { x: 0.5, y: 0.5 }, { x: 0.5, y: 0.65 }]
}

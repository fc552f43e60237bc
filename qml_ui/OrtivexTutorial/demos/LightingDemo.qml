import QtQuick

DemoScene {
    subject: "head"
    captionKeys: []
    points: [{ x: 0.85, y: 0.2 }, { x: 0.85, y: 0.8 }, { x: 0.15, y: 0.8 }, { x: 0.15, y: 0.2 }]
}

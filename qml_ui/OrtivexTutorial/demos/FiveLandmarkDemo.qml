import QtQuick

DemoScene {
    subject: "head"
    captionKeys: []
    points: [{ x: 0.5, y: 0.18 }, { x: 0.5, y: 0.25 }, { x: 0.5, y: 0.85 }, { x: 0.3, y: 0.5 }, { x: 0.7, y: 0.5 }]
}

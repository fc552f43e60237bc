import QtQuick

DemoScene {
    subject: "head"
    captionKeys: []
    points: [{ x: 0.85, y: 0.5 }, { x: 0.5, y: 0.12 }, { x: 0.7, y: 0.7 }]
}

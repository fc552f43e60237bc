import QtQuick

DemoScene {
    subject: "head"
    captionKeys: []
    points: [{ x: 0.5, y: 0.1 }, { x: 0.8, y: 0.5 }, { x: 0.5, y: 0.9 }, { x: 0.2, y: 0.5 }, { x: 0.5, y: 0.5 }]
}

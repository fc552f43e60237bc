import QtQuick
import OrtivexTheme 1.0

// A one-shot confetti shower that ends a tour.
Item {
    id: confetti
    anchors.fill: parent
    signal finished()
    readonly property var palette: [Theme.colors.primary, Theme.colors.success, Theme.colors.warning,
                                    Theme.colors.secondary, Theme.colors.accent]

    Repeater {
        model: 40
        Rectangle {
            id: piece
            width: 6 + Math.random() * 5
            height: 10 + Math.random() * 6
            radius: 1.5
            color: confetti.palette[index % 5]
            opacity: 0.92
            x: Math.random() * confetti.width
            y: -20 - Math.random() * 80
            rotation: Math.random() * 360
            readonly property int life: 1600 + Math.floor(Math.random() * 1200)
            Component.onCompleted: fall.start()
            ParallelAnimation {
                id: fall
                NumberAnimation { target: piece; property: "y"; to: confetti.height + 40; duration: piece.life; easing.type: Easing.InQuad }
                NumberAnimation { target: piece; property: "x"; to: piece.x + (Math.random() - 0.5) * 60; duration: piece.life; easing.type: Easing.InOutSine }
                NumberAnimation { target: piece; property: "rotation"; to: piece.rotation + 360 + Math.random() * 360; duration: piece.life }
                NumberAnimation { target: piece; property: "opacity"; from: 0.95; to: 0; duration: piece.life; easing.type: Easing.InCubic }
            }
        }
    }
    Rectangle {
        id: burst
        anchors.centerIn: parent
        width: 12
        height: width
        radius: width / 2
        color: "transparent"
        border.width: 2.4
        border.color: Theme.colors.primary
        ParallelAnimation {
            running: true
            NumberAnimation { target: burst; property: "width"; from: 12; to: 0.6 * Math.min(confetti.width, confetti.height); duration: 700; easing.type: Easing.OutCubic }
            NumberAnimation { target: burst; property: "opacity"; from: 0.9; to: 0; duration: 700; easing.type: Easing.OutCubic }
        }
    }
    Timer { interval: 2800; running: true; onTriggered: confetti.finished() }
}

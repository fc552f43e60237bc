import QtQuick

// A demonstration pointer drawn above the overlay; the system cursor never moves.
Item {
    id: cursor
    width: 32
    height: 32
    opacity: 0
    visible: opacity > 0
    property bool hoverBob: false
    property bool clickAtEnd: true
    property real easingFactor: 0.5
    signal arrived(real x, real y)
    signal clicked(real x, real y)

    property point _to: Qt.point(0, 0)

    Behavior on opacity { NumberAnimation { duration: 180 } }

    function show() { opacity = 1 }
    function hide() { travel.stop(); opacity = 0 }
    function move(from, to, duration) {
        travel.stop()
        _to = to
        x = from.x - 16
        y = from.y - 8
        travel.duration = duration > 0 ? duration : 700
        moveX.to = to.x - 16
        moveY.to = to.y - 8
        opacity = 1
        travel.start()
    }

    readonly property int _easing: easingFactor <= 0.1 ? Easing.Linear
                                 : (easingFactor <= 0.55 ? Easing.OutQuad : Easing.InOutQuad)

    ParallelAnimation {
        id: travel
        property int duration: 700
        NumberAnimation { id: moveX; target: cursor; property: "x"; duration: travel.duration; easing.type: cursor._easing }
        NumberAnimation { id: moveY; target: cursor; property: "y"; duration: travel.duration; easing.type: cursor._easing }
        onFinished: {
            cursor.arrived(cursor._to.x, cursor._to.y)
            if (cursor.clickAtEnd)
                cursor.clicked(cursor._to.x, cursor._to.y)
        }
    }

    Image {
        id: picture
        width: 32
        height: 32
        sourceSize: Qt.size(64, 64)
        source: "cursor.svg"
        smooth: true
        SequentialAnimation on y {
            running: cursor.hoverBob && cursor.visible
            loops: Animation.Infinite
            NumberAnimation { from: 0; to: -3; duration: 900; easing.type: Easing.InOutSine }
            NumberAnimation { from: -3; to: 0; duration: 900; easing.type: Easing.InOutSine }
        }
    }
}

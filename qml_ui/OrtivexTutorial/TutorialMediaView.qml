import QtQuick
import OrtivexTheme 1.0

// Plays a step's recording: a frame strip through the "tutorialclip" image
// provider, or a still picture.
Rectangle {
    id: view
    property var media: ({})
    property bool reduceMotion: false
    property bool userPaused: false
    property int frame: 0

    readonly property bool isClip: !!media && media.kind === "clip"
    readonly property real aspect: (media && media.frameWidth > 0 && media.frameHeight > 0)
                                   ? media.frameHeight / media.frameWidth : 0.75
    readonly property real fps: (media && media.fps > 0) ? media.fps : 12
    readonly property bool playing: isClip && visible && !reduceMotion && !userPaused

    radius: Theme.radius.md
    clip: true
    color: Theme.darkMode ? Qt.rgba(1, 1, 1, 0.03) : Qt.rgba(0, 0, 0, 0.025)
    border.width: 1
    border.color: Theme.colors.border

    function restart() {
        frame = (isClip && reduceMotion) ? ((media && media.posterFrame) ? media.posterFrame : 0) : 0
    }
    Component.onCompleted: restart()
    onMediaChanged: { userPaused = false; restart() }
    onReduceMotionChanged: restart()

    Timer {
        interval: Math.max(16, Math.round(1000 / view.fps))
        repeat: true
        running: view.playing
        onTriggered: view.frame = (view.frame + 1) % Math.max(1, view.media.frameCount || 0)
    }

    Image {
        anchors.fill: parent
        anchors.margins: 1
        fillMode: Image.PreserveAspectFit
        smooth: true
        source: !view.media || !view.media.source ? ""
              : (view.isClip ? "image://tutorialclip/" + view.media.frameWidth + "x" + view.media.frameHeight + "/"
                               + view.frame + "/" + encodeURIComponent(view.media.path)
                             : view.media.source)
        asynchronous: false
        cache: !view.isClip
        mipmap: !view.isClip
    }

    MouseArea {
        anchors.fill: parent
        enabled: view.isClip && !view.reduceMotion
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: view.userPaused = !view.userPaused
    }

    Rectangle {
        visible: view.isClip && view.userPaused
        width: 22
        height: 22
        radius: 11
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 6
        color: Qt.rgba(0, 0, 0, 0.5)
        Text { anchors.centerIn: parent; text: "\u25B6"; color: "white"; font.pixelSize: 10 }
    }
}

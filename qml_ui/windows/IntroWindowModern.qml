import QtQuick
import QtQuick.Window

// The frameless start-up splash window that holds the intro screen. It emits
// introFinished() when the screen's animation has ended and then closes.
Window {
    id: window
    width: 960
    height: 600
    minimumWidth: 960
    maximumWidth: 960
    minimumHeight: 600
    maximumHeight: 600
    flags: Qt.SplashScreen | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: "#0f172a"

    signal introFinished()

    Component.onCompleted: {
        x = Math.round((Screen.width - width) / 2)
        y = Math.round((Screen.height - height) / 2)
        show()
    }

    Rectangle {
        anchors.centerIn: content
        width: content.width
        height: content.height
        radius: 25
        color: "#20000000"
        scale: 1.05
    }
    Rectangle {
        anchors.centerIn: content
        width: content.width
        height: content.height
        radius: 23
        color: "#30000000"
        scale: 1.03
    }

    Rectangle {
        id: content
        anchors.fill: parent
        radius: 20
        clip: true
        color: "transparent"

        IntroScreen {
            anchors.fill: parent
            onIntroFinished: {
                window.introFinished()
                window.close()
            }
        }
    }
}

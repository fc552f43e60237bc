import QtQuick
import OrtivexTheme 1.0

// The animated start-up splash: logo, rings, name and tagline. It fades out
// 3500 ms after it appeared and emits introFinished() once the fade-out has
// ended, 4000 ms in all. The tagline comes from the context property
// "introTagline" when the host sets one.
Item {
    id: intro
    width: 960
    height: 600

    property color backgroundStartColor: "#0f172a"
    property color backgroundEndColor: "#1e293b"
    property color glowColor: Qt.rgba(0.231, 0.509, 0.965, 0.55)
    property color primaryTextColor: "white"
    property color secondaryTextColor: Qt.rgba(1, 1, 1, 0.72)
    property string introBrandFontFamily: Theme.typography.fontFamilyDisplay

    readonly property string tagline: (typeof introTagline !== "undefined" && introTagline)
                                      ? introTagline : "Digital Prosthesis Designer"

    signal introFinished()

    Rectangle {
        id: background
        anchors.fill: parent
        radius: 20
        gradient: Gradient {
            GradientStop { position: 0.0; color: intro.backgroundStartColor }
            GradientStop { position: 1.0; color: intro.backgroundEndColor }
        }
    }

    // A band of light sweeping across, for ever.
    Rectangle {
        id: glow
        anchors.fill: parent
        radius: 20
        opacity: 0.3
        property real sweep: -0.3
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: glow.sweep; color: intro.glowColor }
            GradientStop { position: glow.sweep + 0.3; color: "transparent" }
        }
        NumberAnimation on sweep {
            from: -0.3; to: 1.0; duration: 3000
            easing.type: Easing.InOutQuad
            loops: Animation.Infinite
        }
    }

    Image {
        id: banner
        anchors.fill: parent
        source: "qrc:/src/resources/banner.png"
        fillMode: Image.PreserveAspectCrop
        opacity: 0.15
        visible: status === Image.Ready
    }

    Item {
        id: logoArea
        width: 350
        height: 350
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -50

        Repeater {
            model: 3
            Rectangle {
                required property int index
                width: 150 + 60 * index
                height: width
                radius: width / 2
                anchors.centerIn: parent
                color: "transparent"
                border.width: 2
                border.color: Qt.rgba(1, 1, 1, 0.10 - 0.03 * index)
                scale: 0
                opacity: 0
                SequentialAnimation on scale {
                    PauseAnimation { duration: 500 + 200 * index }
                    NumberAnimation { from: 0; to: 1; duration: 1000; easing.type: Easing.OutBack }
                }
                SequentialAnimation on opacity {
                    PauseAnimation { duration: 500 + 200 * index }
                    NumberAnimation { from: 0; to: 1; duration: 800 }
                }
            }
        }

        Image {
            id: logo
            width: 150
            height: 150
            anchors.centerIn: parent
            source: "qrc:/src/resources/logo3.svg"
            sourceSize: Qt.size(300, 300)
            smooth: true
            antialiasing: true
            scale: 0
            opacity: 0
            SequentialAnimation on scale {
                PauseAnimation { duration: 800 }
                NumberAnimation { from: 0; to: 1.2; duration: 600; easing.type: Easing.OutBack }
                NumberAnimation { from: 1.2; to: 1.0; duration: 200 }
            }
            SequentialAnimation on opacity {
                PauseAnimation { duration: 800 }
                NumberAnimation { from: 0; to: 1; duration: 600 }
            }
        }
    }

    Column {
        id: nameBlock
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 60
        spacing: 4
        opacity: 0

        Repeater {
            model: ["ORTIVEX", "Labs"]
            Text {
                required property string modelData
                anchors.horizontalCenter: parent.horizontalCenter
                text: modelData
                font.family: intro.introBrandFontFamily
                font.pixelSize: 32
                font.weight: Font.DemiBold
                font.letterSpacing: 8
                color: intro.primaryTextColor
            }
        }
        Text {
            objectName: "introTaglineText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: intro.tagline
            font.pixelSize: 13
            font.letterSpacing: 2
            color: intro.secondaryTextColor
        }

        SequentialAnimation on opacity {
            PauseAnimation { duration: 1800 }
            NumberAnimation { from: 0; to: 1; duration: 800 }
        }
    }

    Row {
        id: loadingDots
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 30
        spacing: 8
        opacity: 0

        Repeater {
            model: 3
            Rectangle {
                required property int index
                width: 6
                height: 6
                radius: 3
                color: intro.primaryTextColor
                opacity: 0.3
                SequentialAnimation on opacity {
                    loops: Animation.Infinite
                    NumberAnimation { from: 0.3; to: 1.0; duration: 400 }
                    PauseAnimation { duration: 200 * index }
                    NumberAnimation { from: 1.0; to: 0.3; duration: 400 }
                    PauseAnimation { duration: 200 * (2 - index) }
                }
            }
        }

        SequentialAnimation on opacity {
            PauseAnimation { duration: 1800 }
            NumberAnimation { from: 0; to: 1; duration: 600 }
        }
    }

    Timer {
        interval: 3500
        running: true
        onTriggered: fadeOut.start()
    }

    NumberAnimation {
        id: fadeOut
        target: intro
        property: "opacity"
        from: 1.0
        to: 0.0
        duration: 500
        easing.type: Easing.InOutQuad
        onFinished: intro.introFinished()
    }
}

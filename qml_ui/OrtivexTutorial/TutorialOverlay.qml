import QtQuick
import OrtivexTheme 1.0
import OrtivexLang 1.0

// The guided tutorial drawn over a workspace window. Everything it shows
// comes from the tutorial bridge; every button goes back to it. Without a
// bridge it stays hidden.
Item {
    id: root
    objectName: "tutorial.overlay"
    anchors.fill: parent
    property var bridge: typeof _tutorialBridge !== "undefined" ? _tutorialBridge : null
    readonly property bool hasBridge: !!bridge

    visible: hasBridge && bridge.active
    focus: true
    onVisibleChanged: if (visible) forceActiveFocus()
    Component.onCompleted: if (visible) forceActiveFocus()

    Keys.onPressed: function(event) {
        if (!root.hasBridge)
            return
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            root.bridge.ctaClicked(); event.accepted = true
        } else if (event.key === Qt.Key_Backspace) {
            if (root.bridge.showBackButton)
                root.bridge.backClicked()
            event.accepted = true
        } else if (event.key === Qt.Key_Escape) {
            root.bridge.closeClicked(); event.accepted = true
        }
    }

    function insideClickThrough(x, y) {
        if (!hasBridge || !bridge.clickThrough)
            return false
        function inside(r) { return r.width > 0 && r.height > 0 && x >= r.x && x <= r.x + r.width && y >= r.y && y <= r.y + r.height }
        if (inside(bridge.targetRect))
            return true
        var extra = bridge.extraTargetRects
        for (var i = 0; i < extra.length; ++i)
            if (inside(extra[i]))
                return true
        return false
    }

    MouseArea {
        id: blocker
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        propagateComposedEvents: true
        onPressed: function(mouse) { mouse.accepted = !root.insideClickThrough(mouse.x, mouse.y) }
        onWheel: function(wheel) { wheel.accepted = !root.insideClickThrough(wheel.x, wheel.y) }
    }

    SpotlightOverlay {
        id: spotlight
        anchors.fill: parent
        targetRect: root.hasBridge ? root.bridge.targetRect : Qt.rect(0, 0, 0, 0)
        padding: root.hasBridge ? root.bridge.targetPadding : 8
        shape: root.hasBridge ? root.bridge.targetShape : "RoundedRect"
        cornerRadius: 12
        reduceMotion: root.hasBridge && root.bridge.reduceMotion
    }

    DragPathRenderer {
        anchors.fill: parent
        visible: root.hasBridge && root.bridge.gestureKind === "Drag"
        from: root.hasBridge ? root.bridge.gestureFromPoint : Qt.point(0, 0)
        to: root.hasBridge ? root.bridge.gestureToPoint : Qt.point(0, 0)
    }

    ClickRipple {
        id: ripple
        anchors.fill: parent
        center: root.hasBridge ? root.bridge.lastClickPoint : Qt.point(0, 0)
    }

    Loader {
        anchors.fill: parent
        active: root.hasBridge && root.bridge.animationKind === "ConfettiCelebrate"
        sourceComponent: ConfettiCelebrate {}
    }

    CalloutDialog {
        id: callout
        objectName: "tutorial.callout"
        visible: root.hasBridge ? root.bridge.dialogVisible : false
        anchorRect: root.hasBridge ? root.bridge.targetRect : Qt.rect(0, 0, 0, 0)
        avoidRects: root.hasBridge ? root.bridge.avoidRects : []
        title: root.hasBridge ? root.bridge.title : ""
        body: root.hasBridge ? root.bridge.body : ""
        ctaText: root.hasBridge ? root.bridge.ctaText : ""
        showBack: root.hasBridge ? root.bridge.showBackButton : true
        showSkip: root.hasBridge ? root.bridge.skippable : true
        showPrimary: root.hasBridge ? root.bridge.showCtaButton : true
        ctaEnabled: root.hasBridge ? root.bridge.ctaEnabled : true
        advancesOnAction: root.hasBridge && root.bridge.advancesOnAction === true
        stepDone: root.hasBridge && root.bridge.stepDone
        stepCurrent: root.hasBridge ? root.bridge.stepCurrent : 0
        stepTotal: root.hasBridge ? root.bridge.stepTotal : 0
        chapterTitle: root.hasBridge ? root.bridge.chapterTitle : ""
        chapterStepCurrent: root.hasBridge ? root.bridge.chapterStepCurrent : 0
        chapterStepTotal: root.hasBridge ? root.bridge.chapterStepTotal : 0
        targetMissing: root.hasBridge && root.bridge.targetMissing
        navActionText: root.hasBridge ? root.bridge.navActionText : ""
        navNote: root.hasBridge ? root.bridge.navNote : ""
        miniDemoSource: root.hasBridge ? root.bridge.miniDemoSource : ""
        media: root.hasBridge ? root.bridge.media : ({})
        reduceMotion: root.hasBridge && root.bridge.reduceMotion
        onPrimaryClicked: root.bridge.ctaClicked()
        onBackClicked: root.bridge.backClicked()
        onSkipClicked: root.bridge.skipClicked()
        onCloseClicked: root.bridge.closeClicked()
        onNavigateClicked: root.bridge.navigateClicked()

        function report() {
            if (!root.hasBridge)
                return
            if (visible && root.visible)
                root.bridge.setCardRect(Qt.rect(x - 8, y - 8, width + 16, height + 16))
            else
                root.bridge.setCardRect(Qt.rect(0, 0, 0, 0))
        }
        onXChanged: report()
        onYChanged: report()
        onWidthChanged: report()
        onHeightChanged: report()
        onVisibleChanged: report()
    }

    AnimatedCursor {
        id: cursor
        z: 5
        hoverBob: root.hasBridge && root.bridge.gestureKind === "Hover"
        onClicked: function(x, y) {
            if (!root.hasBridge)
                return
            root.bridge.lastClickPoint = Qt.point(x, y)
            ripple.play()
        }
    }

    function playGesture() {
        if (!hasBridge)
            return
        var g = bridge.gestureKind
        if (g === "Click" || g === "Drag" || g === "DoubleClick" || g === "Hover")
            cursor.move(bridge.gestureFromPoint, bridge.gestureToPoint, bridge.gestureDurationMs)
        else
            cursor.hide()
    }

    Connections {
        target: root.bridge
        ignoreUnknownSignals: true
        function onStepActivated() { root.playGesture() }
        function onRippleRequested(x, y) {
            root.bridge.lastClickPoint = Qt.point(x, y)
            ripple.play()
        }
    }
}

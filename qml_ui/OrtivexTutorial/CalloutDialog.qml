import QtQuick
import QtQuick.Layouts
import OrtivexTheme 1.0
import OrtivexLang 1.0
import "CalloutPlacement.js" as Placement

// The floating card of a tutorial step: chapter line, title, body, missing-
// target note, "Go to …" button, media or demonstration, and the footer with
// step counter, Skip, Back, the done mark and the primary button. Placed
// beside its anchor (CalloutPlacement.js), centred without one.
Item {
    id: card
    property rect anchorRect: Qt.rect(0, 0, 0, 0)
    property var avoidRects: []
    property string title: ""
    property string body: ""
    property string ctaText: ""
    property bool showBack: true
    property bool showSkip: true
    property bool showPrimary: true
    property bool ctaEnabled: true
    property bool advancesOnAction: false // the step moves on by itself once its action is done
    property bool stepDone: false
    property int stepCurrent: 0
    property int stepTotal: 0
    property string chapterTitle: ""
    property int chapterStepCurrent: 0
    property int chapterStepTotal: 0
    property bool targetMissing: false
    property string navActionText: ""
    property string navNote: ""
    property string miniDemoSource: ""
    property var media: ({})
    property bool reduceMotion: false

    signal primaryClicked()
    signal backClicked()
    signal skipClicked()
    signal closeClicked()
    signal navigateClicked()

    readonly property real overlayWidth: parent ? parent.width : 0
    readonly property real overlayHeight: parent ? parent.height : 0
    readonly property int inset: 16
    readonly property bool anchored: anchorRect.width > 0 && anchorRect.height > 0
    readonly property bool bigAnchor: anchored && anchorRect.width > overlayWidth * 0.45
                                      && anchorRect.height > overlayHeight * 0.45
    readonly property bool navOffered: targetMissing && navActionText !== ""
    readonly property bool hasMedia: !!media && !!media.source
    readonly property real baseWidth: parent ? Math.max(360, Math.min(460, Math.round(overlayWidth * 0.24))) : 360
    readonly property real wantedWidth: Math.max(baseWidth, footer.implicitWidth + 2 * inset)

    width: Math.max(240, Math.min(wantedWidth, overlayWidth - 2 * 24))
    height: column.implicitHeight + 4 + 2 * inset

    readonly property real availableHeight: overlayHeight - 48
    readonly property real otherContent: 4 + 2 * inset + 3 * 8 + 4 + titleRow.implicitHeight + bodyText.implicitHeight
                                         + footer.implicitHeight
                                         + (chapterLine.visible ? chapterLine.implicitHeight + 8 : 0)
                                         + (note.visible ? note.implicitHeight + 8 : 0)
                                         + (navRow.visible ? navRow.implicitHeight + 8 : 0)
                                         + (waitNote.visible ? waitNote.implicitHeight + 8 : 0)

    readonly property var placed: anchored
        ? Placement.place({ x: anchorRect.x, y: anchorRect.y, width: anchorRect.width, height: anchorRect.height },
                          width, height, overlayWidth, overlayHeight, avoidRects || [], bigAnchor)
        : { x: Math.round((overlayWidth - width) / 2), y: Math.round((overlayHeight - height) / 2) }
    x: placed.x
    y: placed.y

    Behavior on x { enabled: card.anchored && !card.reduceMotion; NumberAnimation { duration: 280; easing.type: Easing.OutCubic } }
    Behavior on y { enabled: card.anchored && !card.reduceMotion; NumberAnimation { duration: 280; easing.type: Easing.OutCubic } }
    Behavior on width { enabled: !card.reduceMotion; NumberAnimation { duration: 280; easing.type: Easing.OutCubic } }

    property real lift: 0
    transform: Translate { y: card.lift }
    function appear() {
        if (reduceMotion) { opacity = 1; lift = 0; return }
        appearAnim.restart()
    }
    ParallelAnimation {
        id: appearAnim
        NumberAnimation { target: card; property: "opacity"; from: 0; to: 1; duration: 220; easing.type: Easing.OutCubic }
        NumberAnimation { target: card; property: "lift"; from: 12; to: 0; duration: 220; easing.type: Easing.OutCubic }
    }
    Component.onCompleted: appear()
    onTitleChanged: appear()

    Accessible.role: Accessible.Dialog
    Accessible.name: title
    Accessible.description: body

    Repeater {
        model: 3
        Rectangle {
            readonly property int grow: (index + 1) * 3
            x: -grow
            y: -grow
            width: card.width + 2 * grow
            height: card.height + 2 * grow
            radius: 12 + grow
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, (Theme.darkMode ? 0.18 : 0.06) - 0.03 * index)
        }
    }

    Rectangle {
        id: plate
        anchors.fill: parent
        radius: 12
        color: Theme.colors.cardBackground
        border.width: 1
        border.color: Theme.colors.cardBorder
        clip: true

        Rectangle {
            width: parent.width
            height: 4
            radius: 2
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Theme.colors.primary }
                GradientStop { position: 1; color: Qt.lighter(Theme.colors.primary, 1.25) }
            }
        }

        ColumnLayout {
            id: column
            x: card.inset
            y: 4 + card.inset
            width: card.width - 2 * card.inset
            spacing: 8

            Text {
                id: chapterLine
                Layout.fillWidth: true
                visible: card.chapterTitle !== "" && card.chapterStepTotal > 0
                text: card.chapterTitle + "  \u00B7  " + card.chapterStepCurrent + "/" + card.chapterStepTotal
                color: Theme.colors.primary
                font.family: Typography.fontFamily
                font.pixelSize: Typography.caption
                font.weight: Typography.weight.semibold
                font.letterSpacing: Typography.letterSpacing.wide
                elide: Text.ElideRight
            }
            RowLayout {
                id: titleRow
                Layout.fillWidth: true
                spacing: 8
                Text {
                    objectName: "tutorial.callout.title"
                    Layout.fillWidth: true
                    text: card.title
                    textFormat: Text.StyledText
                    wrapMode: Text.Wrap
                    color: Theme.colors.textPrimary
                    font.family: Typography.fontFamilyDisplay
                    font.pixelSize: Typography.h5
                    font.weight: Typography.weight.semibold
                }
                CalloutCloseButton {
                    objectName: "tutorial.callout.closeButton"
                    Layout.alignment: Qt.AlignTop
                    onClicked: card.closeClicked()
                }
            }
            Text {
                id: bodyText
                objectName: "tutorial.callout.body"
                Layout.fillWidth: true
                text: card.body
                textFormat: Text.StyledText
                wrapMode: Text.Wrap
                color: Theme.colors.textSecondary
                font.family: Typography.fontFamily
                font.pixelSize: Typography.body
            }
            Text {
                id: note
                objectName: "tutorial.callout.missingNote"
                Layout.fillWidth: true
                visible: card.targetMissing && (!card.navOffered || card.navNote !== "")
                text: card.navOffered ? card.navNote : "\u26A0 " + Lang.t("tut_target_missing")
                color: card.navOffered ? Theme.colors.textSecondary : Theme.colors.warning
                font.family: Typography.fontFamily
                font.pixelSize: Typography.caption
                wrapMode: Text.Wrap
            }
            RowLayout {
                id: navRow
                visible: card.navOffered
                CalloutPrimaryButton {
                    objectName: "tutorial.callout.navigateButton"
                    text: card.navActionText
                    onClicked: card.navigateClicked()
                }
            }
            TutorialMediaView {
                objectName: "tutorial.callout.media"
                Layout.fillWidth: true
                visible: card.hasMedia
                media: card.media
                reduceMotion: card.reduceMotion
                Layout.preferredHeight: Math.max(110, Math.min(Math.round(width * aspect), 200,
                                                               card.availableHeight - card.otherContent))
            }
            MiniDemoFrame {
                objectName: "tutorial.callout.miniDemo"
                Layout.fillWidth: true
                visible: card.miniDemoSource !== "" && !card.hasMedia
                source: visible ? card.miniDemoSource : ""
                Layout.preferredHeight: Math.max(0, Math.min(160, card.availableHeight - card.otherContent))
            }
            // What the step waits for: Continue is off until the action is
            // done, or the tour moves on by itself then and the button skips it.
            Text {
                id: waitNote
                objectName: "tutorial.callout.waitNote"
                Layout.fillWidth: true
                visible: card.showPrimary && (!card.ctaEnabled || card.advancesOnAction)
                text: !card.ctaEnabled ? Lang.t("tut_cta_waiting") : Lang.t("tut_step_moves_on")
                color: Theme.colors.textSecondary
                font.family: Typography.fontFamily
                font.pixelSize: Typography.caption
                wrapMode: Text.Wrap
            }
            RowLayout {
                id: footer
                Layout.fillWidth: true
                Layout.topMargin: 4
                spacing: 8
                StepIndicator {
                    objectName: "tutorial.callout.stepIndicator"
                    visible: card.stepTotal > 0
                    current: card.stepCurrent
                    total: card.stepTotal
                }
                Item { Layout.fillWidth: true }
                CalloutGhostButton {
                    objectName: "tutorial.callout.skipButton"
                    visible: card.showSkip
                    text: Lang.tut_action_skip !== "" ? Lang.tut_action_skip : Lang.t("tut_action_skip")
                    onClicked: card.skipClicked()
                }
                CalloutGhostButton {
                    objectName: "tutorial.callout.backButton"
                    visible: card.showBack
                    text: Lang.tut_action_back !== "" ? Lang.tut_action_back : Lang.t("toolbar_back")
                    onClicked: card.backClicked()
                }
                Text {
                    objectName: "tutorial.callout.doneMark"
                    visible: card.stepDone
                    text: "\u2713"
                    color: Theme.colors.success
                    font.pixelSize: Typography.body * 1.4
                    font.weight: Typography.weight.semibold
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "\u2713"
                }
                CalloutPrimaryButton {
                    objectName: "tutorial.callout.ctaButton"
                    visible: card.showPrimary
                    enabled: card.ctaEnabled
                    opacity: enabled ? 1 : 0.4
                    text: card.advancesOnAction ? Lang.t("tut_cta_skip_step")
                          : card.ctaText !== "" ? card.ctaText : Lang.tut_cta_continue
                    onClicked: card.primaryClicked()
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrtivexTheme 1.0

// The "Questions & Answers" panel of a workspace. Shows and calls back the
// FAQ controller given as the context property "_faq"; keeps no state of its
// own beyond where its list is scrolled.
Rectangle {
    id: panel
    objectName: "tutorialFaqPanel"
    readonly property var faq: typeof _faq !== "undefined" ? _faq : null
    readonly property var labels: faq ? faq.labels : ({})
    // Taken from the controller on each change: the list keeps its scroll
    // position while the same entries stay listed (an entry opened or closed,
    // a picture arrived) and starts at the top when the entries change.
    property var rows: []
    readonly property var chips: faq ? faq.chips : []

    color: Theme.colors.background

    function idsOf(list) {
        return list.map(row => row.id).join("\n")
    }
    function takeRows() {
        const next = faq ? faq.results : []
        const sameEntries = idsOf(next) === idsOf(rows)
        const y = list.contentY
        rows = next
        if (!sameEntries) {
            list.contentY = 0
            return
        }
        list.contentY = y
        // A closed answer can leave the list shorter than the place it was at.
        Qt.callLater(() => {
            list.contentY = Math.max(0, Math.min(list.contentY, list.contentHeight - list.height))
        })
    }
    Connections {
        target: panel.faq
        function onResultsChanged() { panel.takeRows() }
    }
    onFaqChanged: takeRows()
    Component.onCompleted: takeRows()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8
        visible: panel.faq !== null

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                Layout.fillWidth: true
                text: panel.labels.title || ""
                color: Theme.colors.textPrimary
                font.family: Typography.fontFamily
                font.pixelSize: Typography.bodyLarge + 2
                font.weight: Typography.weight.semibold
                elide: Text.ElideRight
            }
            CalloutGhostButton {
                objectName: "faqBackButton"
                text: panel.labels.back || ""
                onClicked: panel.faq.close()
            }
        }

        TextField {
            id: search
            objectName: "faqSearchField"
            Layout.fillWidth: true
            placeholderText: panel.labels.search || ""
            text: panel.faq ? panel.faq.query : ""
            color: Theme.colors.textPrimary
            font.family: Typography.fontFamily
            font.pixelSize: Typography.body
            focus: true
            onTextEdited: if (panel.faq && panel.faq.query !== text) panel.faq.query = text
            background: Rectangle {
                radius: 8
                color: Theme.colors.surface
                border.width: search.activeFocus ? 2 : 1
                border.color: search.activeFocus ? Theme.colors.primary : Theme.colors.border
            }
            Component.onCompleted: forceActiveFocus()
            // An open resets the query; the field shows it also after the user typed.
            Connections {
                target: panel.faq
                function onQueryChanged() {
                    if (search.text !== panel.faq.query)
                        search.text = panel.faq.query
                }
            }
        }

        Flow {
            objectName: "faqChips"
            Layout.fillWidth: true
            spacing: 4
            visible: panel.chips.length > 0
            Repeater {
                model: panel.chips.length > 0
                       ? [{ "tag": "", "label": panel.labels.allTags || "" }].concat(panel.chips) : []
                delegate: Rectangle {
                    id: chip
                    objectName: "faqChip_" + modelData.tag
                    readonly property bool selected: panel.faq && modelData.tag === panel.faq.activeTag
                    height: 26
                    width: chipLabel.implicitWidth + 16
                    radius: 13
                    color: selected ? Theme.colors.primary : "transparent"
                    border.width: 1
                    border.color: selected ? Theme.colors.primary : Theme.colors.border
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.label
                    Text {
                        id: chipLabel
                        anchors.centerIn: parent
                        text: modelData.label
                        color: chip.selected ? "white" : Theme.colors.textSecondary
                        font.family: Typography.fontFamily
                        font.pixelSize: Typography.caption
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: panel.faq.activeTag = modelData.tag
                    }
                }
            }
        }

        Text {
            objectName: "faqEmptyNote"
            Layout.fillWidth: true
            Layout.topMargin: 24
            visible: panel.rows.length === 0
            text: panel.labels.empty || ""
            color: Theme.colors.textSecondary
            font.family: Typography.fontFamily
            font.pixelSize: Typography.body
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }

        Flickable {
            id: list
            objectName: "faqList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: column.height
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: column
                width: list.width
                spacing: 8
                Repeater {
                    model: panel.rows
                    delegate: Rectangle {
                        id: card
                        objectName: "faqRow_" + modelData.id
                        readonly property bool expanded: !!modelData.expanded
                        readonly property var media: modelData.media || ({})
                        width: column.width - 8
                        height: body.implicitHeight + 16
                        radius: 8
                        color: Theme.colors.cardBackground
                        border.width: 1
                        border.color: expanded ? Theme.colors.primary : Theme.colors.cardBorder

                        ColumnLayout {
                            id: body
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.top: parent.top
                            anchors.margins: 8
                            spacing: 8

                            Text {
                                objectName: "faqQuestion_" + modelData.id
                                Layout.fillWidth: true
                                text: (card.expanded ? "\u25BE  " : "\u25B8  ") + modelData.question
                                textFormat: Text.PlainText
                                color: Theme.colors.textPrimary
                                font.family: Typography.fontFamily
                                font.pixelSize: Typography.body
                                font.weight: Typography.weight.semibold
                                wrapMode: Text.WordWrap
                                Accessible.role: Accessible.Button
                                Accessible.name: modelData.question
                                Accessible.onPressAction: panel.faq.toggleExpanded(modelData.id)
                                MouseArea {
                                    anchors.fill: parent
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: panel.faq.toggleExpanded(modelData.id)
                                }
                            }
                            Text {
                                objectName: "faqAnswer_" + modelData.id
                                Layout.fillWidth: true
                                visible: card.expanded
                                text: modelData.answer || ""
                                textFormat: Text.StyledText
                                color: Theme.colors.textSecondary
                                font.family: Typography.fontFamily
                                font.pixelSize: Typography.body
                                wrapMode: Text.WordWrap
                            }
                            TutorialMediaView {
                                objectName: "faqMedia_" + modelData.id
                                Layout.fillWidth: true
                                Layout.preferredHeight: width * aspect
                                visible: card.expanded && !!card.media.source
                                media: card.media
                            }
                            CalloutPrimaryButton {
                                objectName: "faqShowMe_" + modelData.id
                                visible: card.expanded && !!modelData.canShowMe
                                text: panel.labels.showMe || ""
                                onClicked: panel.faq.showMe(modelData.id)
                            }
                        }
                    }
                }
            }
        }
    }
}

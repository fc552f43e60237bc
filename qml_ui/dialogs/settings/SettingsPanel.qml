import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The frame of a settings panel: a scrolling column of groups and rows. The
// dialog sets `bridge` and `catalog` before the panel completes.
Flickable {
    id: root
    property var bridge: null
    property var catalog: null
    default property alias rows: column.data

    contentHeight: column.implicitHeight
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}
    ColumnLayout {
        id: column
        width: root.width
        spacing: 0
    }
}

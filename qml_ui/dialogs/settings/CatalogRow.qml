import QtQuick
import OrtivexLang 1.0
import "SettingsCatalog.js" as Catalog

// A settings row laid out from its catalogue entry: title, tip, availability
// and the control that its entry names, bound to the bridge property of the
// row. An unavailable row shows its control at the default and writes nothing.
// The row is named "settingsRow_<id>" and its control "settingsControl_<id>".
SettingsRow {
    id: root

    property var bridge: null
    property string rowId: ""
    readonly property var entry: Catalog.rowById(rowId)
    readonly property bool live: entry !== null && Catalog.isLive(entry)
    readonly property var current: live && bridge ? bridge[entry.prop] : (entry ? entry.def : undefined)
    property bool asToggle: false   // a two-valued segment shown as a switch
    property bool ownControl: false // the panel gives the control as the row's content
    // The text a text row shows while empty.
    property string placeholder: entry && entry.optional.placeholderKey ? Lang.t(entry.optional.placeholderKey) : ""

    objectName: "settingsRow_" + rowId
    demo: previewFile !== "" ? previewComponent : null
    readonly property string previewFile: Catalog.previewOf(rowId)
    Component {
        id: previewComponent
        Loader {
            property bool running: false
            signal changed()
            source: "previews/" + root.previewFile
            onLoaded: {
                item.bridge = Qt.binding(function() { return root.bridge })
                item.value = Qt.binding(function() { return root.current })
                item.running = Qt.binding(function() { return running })
                item.changed.connect(changed)
                if (root.rowId === "showCornerAxes")
                    item.axes = true
            }
        }
    }
    title: entry ? Lang.t(entry.titleKey) : ""
    tip: entry && entry.tipKey ? Lang.t(entry.tipKey) : ""
    availability: entry ? entry.availability : "available"
    limitation: entry && entry.optional.limitationKey ? Lang.t(entry.optional.limitationKey) : ""

    // Writes a value the user chose; a row that is not live never writes.
    function write(value) {
        if (!live || !bridge)
            return
        bridge[entry.prop] = value
    }
    function typed(text) {
        // Segment and select values come back as text; give the property its own type.
        if (typeof entry.def === "boolean")
            return text === "true"
        if (typeof entry.def === "number")
            return Number(text)
        return text
    }

    Loader {
        id: control
        objectName: "settingsControl_" + root.rowId
        active: !root.ownControl
        sourceComponent: {
            if (!root.entry)
                return null
            if (root.asToggle || root.entry.control === "toggle")
                return toggleC
            if (root.entry.control === "segment" || root.entry.control === "select")
                return root.entry.optional.options ? segmentC : null // a select without choices shows none
            if (root.entry.control === "slider")
                return sliderC
            if (root.entry.control === "text")
                return textC
            return null
        }
    }
    Component {
        id: toggleC
        SettingsToggle {
            checked: String(root.current) === "true"
            onToggled: function(value) { root.write(value) }
        }
    }
    Component {
        id: segmentC
        SettingsSegment {
            options: root.entry.optional.options.map(function(o) {
                return root.entry.id === "exportFormat" ? { value: o.value, text: Catalog.exportFormatLabels[o.value] } : o
            })
            value: root.current
            onPicked: function(value) { root.write(root.typed(value)) }
        }
    }
    Component {
        id: sliderC
        SettingsSlider {
            id: s
            from: root.entry.optional.min
            to: root.entry.optional.max
            stepSize: root.entry.optional.step
            suffix: root.entry.optional.suffix
            Component.onCompleted: value = Catalog.snap(Number(root.current), from, to, stepSize)
            onMoved: function(value) { root.write(value) }
            Connections {
                target: root
                function onCurrentChanged() { s.externalSet(Number(root.current)) }
            }
        }
    }
    Component {
        id: textC
        SettingsTextField {
            text: Catalog.asText(root.current)
            placeholder: root.placeholder
            onEdited: function(text) { root.write(text) }
        }
    }
}

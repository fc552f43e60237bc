pragma Singleton
import QtQuick
import OrtivexBridge 1.0

// Texts of the QML side. The table comes from the context property
// "translationsData" when present, else from the bridge; the language follows
// the bridge ("_langBridge" when present, else the QmlBridge singleton).
QtObject {
    readonly property var _bridge: (typeof _langBridge !== "undefined" && _langBridge) ? _langBridge : QmlBridge
    readonly property string _lang: _bridge ? _bridge.language : "tr"
    readonly property var _data: (typeof translationsData !== "undefined" && translationsData)
                                 ? translationsData : (_bridge ? _bridge.translations : ({}))
    readonly property var _s: (_data && _data[_lang]) ? _data[_lang] : ({})

    readonly property string undo: t("undo")
    readonly property string redo: t("redo")

    // The text of `key` in the current language; empty when it has none.
    function t(key) {
        var text = _s[key]
        return text ? text : ""
    }
}

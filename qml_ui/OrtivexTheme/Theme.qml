pragma Singleton
import QtQuick

// Entry point of the theme: durations of animations in milliseconds.
QtObject {
    readonly property QtObject duration: QtObject {
        readonly property int fast: 100
        readonly property int normal: 200
        readonly property int slow: 300
        readonly property int verySlow: 500
    }
}

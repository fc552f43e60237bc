pragma Singleton
import QtQuick

// Colour tokens of the QML side. `fixed` holds the constant tokens that do
// not follow the light or dark mode.
QtObject {
    property bool darkMode: false

    readonly property QtObject fixed: QtObject {
        readonly property color white: "#ffffff"
        readonly property color gray50: "#f8fafc"
        readonly property color gray100: "#f1f5f9"
        readonly property color gray200: "#e2e8f0"
        readonly property color gray300: "#cbd5e1"
        readonly property color gray400: "#94a3b8"
        readonly property color gray500: "#64748b"
        readonly property color gray600: "#475569"
        readonly property color gray700: "#334155"
        readonly property color gray800: "#1e293b"
        readonly property color gray900: "#0f172a"
        readonly property color blue100: "#dbeafe"
        readonly property color blue500: "#3b82f6"
        readonly property color blue600: "#2563eb"
        readonly property color green500: "#22c55e"
        readonly property color green600: "#16a34a"
        readonly property color primary: "#3b82f6"
        readonly property color primaryHover: "#2563eb"
        readonly property color primaryDark: "#60a5fa"
        readonly property color success: "#16a34a"
        readonly property color successHover: "#15803d"
    }
}

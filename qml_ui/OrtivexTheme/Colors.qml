pragma Singleton
import QtQuick

// Colour tokens of the QML side. `fixed` holds constant tokens; every other
// colour is a binding on `darkMode` and `accentSeed`, so changing either
// restyles every page of the engine at once. Translucent colours are written
// #AARRGGBB, the order QML reads eight-digit colours in.
QtObject {
    id: colors

    property bool darkMode: false
    property string accentSeed: "blue"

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
        readonly property color coolGray200: "#e5e7eb"
        readonly property color coolGray300: "#d1d5db"
        readonly property color coolGray400: "#9ca3af"
        readonly property color coolGray500: "#6b7280"
        readonly property color coolGray600: "#4b5563"
        readonly property color coolGray700: "#374151"
        readonly property color legacyGray700: "#4a5568"
        readonly property color legacyGray800: "#2d3748"
        readonly property color neutral100: "#f5f5f5"
        readonly property color neutral700: "#404040"
        readonly property color blue100: "#dbeafe"
        readonly property color blue300: "#93c5fd"
        readonly property color blue400: "#60a5fa"
        readonly property color blue500: "#3b82f6"
        readonly property color blue600: "#2563eb"
        readonly property color blue700: "#1d4ed8"
        readonly property color blue800: "#1e40af"
        readonly property color green100: "#dcfce7"
        readonly property color green200: "#bbf7d0"
        readonly property color green300: "#86efac"
        readonly property color green400: "#4ade80"
        readonly property color green500: "#22c55e"
        readonly property color green600: "#16a34a"
        readonly property color green700: "#15803d"
        readonly property color green800: "#166534"
        readonly property color green900: "#14532d"
        readonly property color amber50: "#fffbeb"
        readonly property color amber100: "#fef3c7"
        readonly property color amber200: "#fde68a"
        readonly property color amber300: "#fcd34d"
        readonly property color amber400: "#fbbf24"
        readonly property color amber500: "#f59e0b"
        readonly property color amber700: "#b45309"
        readonly property color amber900: "#78350f"
        readonly property color yellow700: "#a16207"
        readonly property color red50: "#fef2f2"
        readonly property color red100: "#fee2e2"
        readonly property color red300: "#fca5a5"
        readonly property color red400: "#f87171"
        readonly property color red500: "#ef4444"
        readonly property color red600: "#dc2626"
        readonly property color red700: "#b91c1c"
        readonly property color red800: "#991b1b"
        readonly property color violet500: "#8b5cf6"
        readonly property color violet600: "#7c3aed"
        readonly property color violet700: "#6d28d9"
        readonly property color primary: "#3b82f6"
        readonly property color primaryHover: "#2563eb"
        readonly property color primaryDark: "#60a5fa"
        readonly property color success: "#16a34a"
        readonly property color successHover: "#15803d"
        readonly property color error: "#ef4444"
        readonly property color errorHover: "#dc2626"
        readonly property color warning: "#f59e0b"
        readonly property color info: "#3b82f6"
        readonly property color destructiveText: "#b91c1c"
        readonly property color destructiveBorder: "#fca5a5"
        readonly property color destructiveHoverBg: "#fef2f2"
        readonly property color selectionBg: "#dbeafe"
        readonly property color badgeText: "#1e40af"
        readonly property color badgeBorder: "#93c5fd"
        readonly property color tabHoverDark: "#253347"
        readonly property color controlRaisedDark: "#1f242a"
        readonly property color controlBorderLight: "#e0e0e0"
        readonly property color mutedDark: "#505050"
        readonly property color controlDisabledTextLight: "#adb5bd"
        readonly property color progressGradientStart: "#4f8cff"
        readonly property color accentVioletHoverFrom: "#9b6cff"
        readonly property color accentVioletHoverTo: "#8c4dfd"
        readonly property color metricsButtonBg: "#1e4d35"
        readonly property color metricsButtonBorder: "#276748"
        readonly property color metricsButtonPressed: "#164028"
        readonly property color brandBluePressed: "#244a82"
        readonly property color ctaBgDark: "#1e3a5f"
    }

    // Five accents: base and hover ("up") for light and dark mode, pressed ("down").
    readonly property var accentPalettes: ({
        "blue":   { base: "#3b82f6", baseDark: "#60a5fa", up: "#60a5fa", upDark: "#93c5fd", down: "#2563eb" },
        "violet": { base: "#7c5cff", baseDark: "#a08cff", up: "#a08cff", upDark: "#c4b5fd", down: "#5b3fd6" },
        "teal":   { base: "#0d9488", baseDark: "#2dd4bf", up: "#14b8a6", upDark: "#5eead4", down: "#0f766e" },
        "amber":  { base: "#e08b12", baseDark: "#fbbf24", up: "#f59e0b", upDark: "#fcd34d", down: "#b45309" },
        "rose":   { base: "#e11d63", baseDark: "#fb7185", up: "#f43f5e", upDark: "#fda4af", down: "#be123c" }
    })

    function _palette(name) {
        return Object.prototype.hasOwnProperty.call(accentPalettes, name) ? accentPalettes[name]
                                                                         : accentPalettes["blue"]
    }

    readonly property var accentTokens: _palette(accentSeed)
    readonly property color primary: darkMode ? accentTokens.baseDark : accentTokens.base
    readonly property color primaryLight: darkMode ? accentTokens.upDark : accentTokens.up
    readonly property color primaryDark: accentTokens.down
    readonly property color borderFocus: primary
    readonly property color inputBorderFocus: primary
    readonly property color stepActive: primary

    readonly property color secondary: darkMode ? "#c57a74" : "#c0392b"
    readonly property color secondaryLight: darkMode ? "#d18b85" : "#e74c3c"
    readonly property color secondaryDark: darkMode ? "#a56560" : "#922b21"
    readonly property color accent: darkMode ? "#c49758" : "#e67e22"
    readonly property color success: darkMode ? "#22c55e" : "#16a34a"
    readonly property color warning: darkMode ? "#fbbf24" : "#f59e0b"
    readonly property color error: darkMode ? "#f87171" : "#ef4444"
    readonly property color info: darkMode ? "#60a5fa" : "#3b82f6"
    readonly property color background: darkMode ? "#0f172a" : "#f8fafc"
    readonly property color backgroundSecondary: darkMode ? "#1e293b" : "#f1f5f9"
    readonly property color backgroundTertiary: darkMode ? "#334155" : "#e2e8f0"
    readonly property color surface: darkMode ? "#1e293b" : "#ffffff"
    readonly property color surfaceElevated: darkMode ? "#334155" : "#f8fafc"
    readonly property color surfaceHover: darkMode ? "#334155" : "#f1f5f9"
    readonly property color overlay: darkMode ? "#99000000" : "#66000000"
    readonly property color textPrimary: darkMode ? "#e2e8f0" : "#1e293b"
    readonly property color textSecondary: darkMode ? "#94a3b8" : "#64748b"
    readonly property color textTertiary: darkMode ? "#64748b" : "#94a3b8"
    readonly property color textDisabled: darkMode ? "#9aabbe" : "#9aa5b1"
    readonly property color textOnPrimary: darkMode ? "#ffffff" : "#ffffff"
    readonly property color textOnSecondary: darkMode ? "#ffffff" : "#ffffff"
    readonly property color textOnAccent: darkMode ? "#ffffff" : "#ffffff"
    readonly property color border: darkMode ? "#475569" : "#e2e8f0"
    readonly property color borderLight: darkMode ? "#64748b" : "#e4e7ec"
    readonly property color borderDark: darkMode ? "#334155" : "#d0d5dd"
    readonly property color buttonBackground: darkMode ? "#2c3948" : "#e8eff8"
    readonly property color buttonHover: darkMode ? "#344255" : "#dde8f5"
    readonly property color buttonPressed: darkMode ? "#263242" : "#d0def0"
    readonly property color buttonDisabled: darkMode ? "#262f3a" : "#eef3f9"
    readonly property color inputBackground: darkMode ? "#232d39" : "#fbfdff"
    readonly property color inputBorder: darkMode ? "#3a485c" : "#c7d4e7"
    readonly property color toolbarBackground: darkMode ? "#1e293b" : "#ffffff"
    readonly property color toolbarBorder: darkMode ? "#334155" : "#e2e8f0"
    readonly property color toolboxBackground: darkMode ? "#212c39" : "#f8fbff"
    readonly property color toolboxBorder: darkMode ? "#2f3d50" : "#d7e1ef"
    readonly property color toolboxHeader: darkMode ? "#2a3645" : "#edf3fb"
    readonly property color vtkBackground: darkMode ? "#131922" : "#2c3e50"
    readonly property color vtkBorder: darkMode ? "#2b3a4d" : "#bdc3c7"
    readonly property color shadowLight: darkMode ? "#2A000000" : "#14000000"
    readonly property color shadowMedium: darkMode ? "#3D000000" : "#22000000"
    readonly property color shadowHeavy: darkMode ? "#5A000000" : "#32000000"
    readonly property color textContrast: darkMode ? "#ffffff" : "#000000"
    readonly property color listCardBackground: darkMode ? "#383838" : "#f8f9fa"
    readonly property color listCardBorder: darkMode ? "#505050" : "#e0e0e0"
    readonly property color listCardText: darkMode ? "#e8e8e8" : "#1a1a1a"
    readonly property color statusOnline: darkMode ? "#5cae82" : "#2ecc71"
    readonly property color statusOffline: darkMode ? "#8996a4" : "#95a5a6"
    readonly property color statusBusy: darkMode ? "#cd7f79" : "#e74c3c"
    readonly property color statusAway: darkMode ? "#c9a069" : "#f39c12"

    readonly property color inputPlaceholder: textTertiary
    readonly property color cardBackground: surface
    readonly property color cardBorder: border
    readonly property color cardHover: surfaceHover
    readonly property color stepCompleted: success
    readonly property color stepPending: textTertiary
    readonly property color stepError: error

    readonly property var chartColors: ["#3498db", "#e74c3c", "#2ecc71", "#f39c12", "#9b59b6", "#1abc9c",
                                        "#e67e22", "#34495e"]

    // The swatch shown for accent `name` in the current mode; unknown names show blue.
    function accentSwatch(name) {
        var palette = _palette(name)
        return darkMode ? palette.baseDark : palette.base
    }

    function withAlpha(colour, alpha) {
        var c = Qt.lighter(colour, 1.0)
        return Qt.rgba(c.r, c.g, c.b, alpha)
    }

    // Channel-wise mix: colour1 * (1 - ratio) + colour2 * ratio, opaque.
    function mixColors(colour1, colour2, ratio) {
        var a = Qt.lighter(colour1, 1.0)
        var b = Qt.lighter(colour2, 1.0)
        return Qt.rgba(a.r * (1 - ratio) + b.r * ratio, a.g * (1 - ratio) + b.g * ratio,
                       a.b * (1 - ratio) + b.b * ratio, 1.0)
    }

    // Lightened by the factor 1 + amount (a negative amount darkens).
    function adjustBrightness(colour, amount) {
        return Qt.lighter(colour, 1 + amount)
    }
}

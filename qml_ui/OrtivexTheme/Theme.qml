pragma Singleton
import QtQuick

// Entry point of the QML theme: colours, typography, spacing, radii,
// durations, sizes and the density-dependent metrics of the settings
// controls. The singletons cannot reach the bridge in every engine, so pages
// push its state in through the setters.
QtObject {
    id: theme

    readonly property QtObject colors: Colors
    readonly property QtObject typography: Typography

    readonly property QtObject tokens: QtObject {
        readonly property color primary: Colors.primary
        readonly property color primaryHover: Colors.primaryDark
        readonly property color background: Colors.background
        readonly property color surface: Colors.surface
        readonly property color textPrimary: Colors.textPrimary
        readonly property color textSecondary: Colors.textSecondary
        readonly property color border: Colors.border
        readonly property color toolbarBackground: Colors.toolbarBackground
        readonly property color toolbarBorder: Colors.toolbarBorder
        readonly property color success: Colors.success
        readonly property color error: Colors.error
    }

    readonly property QtObject spacing: QtObject {
        readonly property int none: 0
        readonly property int xs: 4
        readonly property int sm: 8
        readonly property int md: 16
        readonly property int lg: 24
        readonly property int xl: 32
        readonly property int xxl: 48
        readonly property int xxxl: 64
    }

    readonly property QtObject radius: QtObject {
        readonly property int none: 0
        readonly property int sm: 4
        readonly property int md: 8
        readonly property int lg: 12
        readonly property int xl: 16
        readonly property int full: 9999
    }

    readonly property QtObject elevation: QtObject {
        readonly property int none: 0
        readonly property int low: 2
        readonly property int medium: 4
        readonly property int high: 8
        readonly property int highest: 16
    }

    // Animation durations in milliseconds.
    readonly property QtObject duration: QtObject {
        readonly property int fast: 100
        readonly property int normal: 200
        readonly property int slow: 300
        readonly property int verySlow: 500
    }

    readonly property QtObject easing: QtObject {
        readonly property int standard: Easing.InOutQuad
        readonly property int decelerate: Easing.OutQuad
        readonly property int accelerate: Easing.InQuad
        readonly property int sharp: Easing.InOutCubic
        readonly property int smooth: Easing.InOutSine
    }

    readonly property QtObject sizes: QtObject {
        readonly property int buttonSmall: 28
        readonly property int button: 36
        readonly property int buttonLarge: 44
        readonly property int inputSmall: 28
        readonly property int input: 36
        readonly property int inputLarge: 44
        readonly property int iconSmall: 16
        readonly property int icon: 24
        readonly property int iconLarge: 32
        readonly property int iconHuge: 48
        readonly property int toolbarHeight: 60
        readonly property int toolboxWidth: 320
        readonly property int sidebarWidth: 240
        readonly property int sidebarWidthCollapsed: 64
    }

    readonly property QtObject zIndex: QtObject {
        readonly property int background: 0
        readonly property int content: 1
        readonly property int elevated: 10
        readonly property int sticky: 100
        readonly property int overlay: 1000
        readonly property int modal: 2000
        readonly property int popover: 3000
        readonly property int tooltip: 4000
    }

    readonly property QtObject breakpoints: QtObject {
        readonly property int xs: 480
        readonly property int sm: 768
        readonly property int md: 1024
        readonly property int lg: 1280
        readonly property int xl: 1920
    }

    property bool darkMode: false
    property string accent: "blue"
    property string density: "comfy"
    property int uiScale: 100
    readonly property real k: uiScale / 100

    // Metrics of the settings dialog's controls, scaled by k and rounded;
    // where the density changes a value, the compact one is given first.
    readonly property QtObject metrics: QtObject {
        readonly property bool compact: theme.density === "compact"
        function s(v) { return Math.round(v * theme.k) }
        function d(compactValue, comfyValue) { return s(compact ? compactValue : comfyValue) }

        readonly property int rowPadV: d(8, 13)
        readonly property int rowPadH: s(10)
        readonly property int rowGap: s(12)
        readonly property int stackGap: d(6, 8)
        readonly property int ctlH: d(22, 26)
        readonly property int switchW: s(38)
        readonly property int switchH: d(18, 21)
        readonly property int knob: d(13, 15)
        readonly property int knobInset: Math.max(2, s(3))
        readonly property int segMinW: d(46, 52)
        readonly property int segPadH: d(8, 10)
        readonly property int segGap: d(4, 6)
        readonly property int sliderW: d(118, 132)
        readonly property int readoutW: s(46)
        readonly property int readoutGap: s(8)
        readonly property int trackH: Math.max(3, s(4))
        readonly property int handle: s(14)
        readonly property int fieldH: d(27, 32)
        readonly property int fieldPadH: s(10)
        readonly property int fieldW: s(220)
        readonly property int groupGap: s(6)
        readonly property int groupTopPad: d(6, 10)
        readonly property int badgeH: d(16, 18)
        readonly property int badgePadH: s(7)
        readonly property int cardW: s(1000)
        readonly property int cardH: s(648)
        readonly property int cardPad: s(16)
        readonly property int cardGap: d(8, 12)
        readonly property int railW: s(176)
        readonly property int railItem: d(29, 34)
        readonly property int railPad: s(8)
        readonly property int searchW: s(260)
        readonly property int searchH: d(30, 34)
        readonly property int bodyGap: d(8, 10)
        readonly property int resultH: d(34, 40)
        readonly property int resultHeadH: d(24, 28)
        readonly property int drawerRowH: d(38, 44)
        readonly property int pillH: d(26, 30)
        readonly property int pillPadH: s(26)
        readonly property int toastH: d(28, 32)
        readonly property int hitBadge: s(18)
        readonly property int fontTitle: s(20)
        readonly property int fontRow: s(14)
        readonly property int fontBody: s(13)
        readonly property int fontLabel: s(12)
        readonly property int fontTip: s(11)
        readonly property int fontMicro: s(10)
        readonly property int fontBadge: s(9)
    }

    function setDarkMode(enabled) {
        darkMode = !!enabled
        Colors.darkMode = darkMode
    }

    // Unknown or missing names become "blue".
    function setAccent(name) {
        var accentName = (typeof name === "string"
                          && Object.prototype.hasOwnProperty.call(Colors.accentPalettes, name)) ? name : "blue"
        accent = accentName
        Colors.accentSeed = accentName
    }

    // Exactly "compact" gives the compact metrics; anything else "comfy".
    function setDensity(name) {
        density = name === "compact" ? "compact" : "comfy"
    }

    // Rounded and clamped to 90..130 percent; a non-finite value is 100.
    function setScale(value) {
        var v = Number(value)
        v = isFinite(v) ? Math.round(v) : 100
        uiScale = Math.min(130, Math.max(90, v))
    }

    // The value for the first breakpoint the width lies below (480, 768,
    // 1024, 1280), else xl; a value not given falls back to the next smaller
    // one that is given.
    function responsive(width, xs, sm, md, lg, xl) {
        var values = [xs, sm, md, lg, xl]
        var index = width < breakpoints.xs ? 0 : width < breakpoints.sm ? 1 : width < breakpoints.md ? 2
                  : width < breakpoints.lg ? 3 : 4
        while (index > 0 && values[index] === undefined)
            --index
        return values[index]
    }

    // A CSS-like shadow text for elevation 1, 2, 4, 8 or 16; empty otherwise.
    function getShadow(level) {
        switch (level) {
        case 1: return "0 1px 2px " + Colors.shadowLight
        case 2: return "0 2px 4px " + Colors.shadowLight
        case 4: return "0 4px 8px " + Colors.shadowMedium
        case 8: return "0 8px 16px " + Colors.shadowMedium
        case 16: return "0 16px 32px " + Colors.shadowHeavy
        default: return ""
        }
    }
}

pragma Singleton
import QtQuick

// Fonts and text sizes of the QML side (pixel sizes).
QtObject {
    readonly property string fontFamily: "Inter"
    readonly property string fontFamilyDisplay: "Inter"
    readonly property string fontFamilyMono: "monospace"

    readonly property int h1: 32
    readonly property int h2: 28
    readonly property int h3: 24
    readonly property int h4: 20
    readonly property int h5: 18
    readonly property int h6: 16

    readonly property int bodyLarge: 16
    readonly property int body: 14
    readonly property int bodySmall: 12
    readonly property int caption: 11
    readonly property int overline: 10

    readonly property QtObject weight: QtObject {
        readonly property int light: Font.Light
        readonly property int normal: Font.Normal
        readonly property int medium: Font.Medium
        readonly property int semibold: Font.DemiBold
        readonly property int bold: Font.Bold
    }

    readonly property QtObject lineHeight: QtObject {
        readonly property real tight: 1.2
        readonly property real normal: 1.5
        readonly property real relaxed: 1.8
    }

    readonly property QtObject letterSpacing: QtObject {
        readonly property real normal: 0.0
        readonly property real wide: 0.5
        readonly property real wider: 1.0
    }

    function _style(family, pixelSize, weightValue, spacing) {
        return { family: family, pixelSize: pixelSize, weight: weightValue, letterSpacing: spacing }
    }

    function heading1Style() { return _style(fontFamilyDisplay, h1, weight.bold, letterSpacing.wide) }
    function heading2Style() { return _style(fontFamilyDisplay, h2, weight.semibold, letterSpacing.normal) }
    function heading3Style() { return _style(fontFamilyDisplay, h3, weight.semibold, letterSpacing.normal) }
    function bodyLargeStyle() { return _style(fontFamily, bodyLarge, weight.normal, letterSpacing.normal) }
    function bodyStyle() { return _style(fontFamily, body, weight.normal, letterSpacing.normal) }
    function bodySmallStyle() { return _style(fontFamily, bodySmall, weight.normal, letterSpacing.normal) }
    function captionStyle() { return _style(fontFamily, caption, weight.normal, letterSpacing.wide) }
    function buttonStyle() { return _style(fontFamily, body, weight.medium, letterSpacing.wide) }
    function monospaceStyle() { return _style(fontFamilyMono, body, weight.normal, letterSpacing.normal) }
}

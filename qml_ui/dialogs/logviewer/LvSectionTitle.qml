import QtQuick
import OrtivexTheme

// A small upper-case heading.
Text {
    font.pixelSize: 11
    font.bold: true
    font.capitalization: Font.AllUppercase
    font.letterSpacing: 0.6
    color: Theme.colors.textSecondary
}

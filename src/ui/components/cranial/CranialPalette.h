#pragma once

// Colours and text roles of the cross-section panel, light and dark. The panel
// has its own palette rather than the shared tool-page theme.

#include <QString>

class QWidget;

/// Colours by role, as "#rrggbb".
struct CranialPalette {
    QString panelBackground;
    QString controlBackground;
    QString border;
    QString line;
    QString strongText;
    QString mutedText;
    QString faintText;
    QString disabledText;
    QString accent;
    QString accentHover;
    QString accentPressed;
    QString accentText;
    QString accentBackground;
    QString accentPressedBackground;
    QString warningText;
    QString alertText;
    QString alertBorder;
    QString violet;
    QString violetHover;
};

/// The palette of the light (`dark` false) or dark colour set.
const CranialPalette& cranialPalette(bool dark);

/// Gives `widget` the text role `role` (Latin-1: "title", "name", "muted",
/// "faint", "faintBold", "value", "accentValue" or "line") as its dynamic
/// property "themeRole"; the theme pass styles it. Returns the widget.
void setThemeRoleProperty(QWidget* widget, const char* role);

template <typename W> W* setThemeRole(W* widget, const char* role)
{
    setThemeRoleProperty(widget, role);
    return widget;
}

/// The style sheet of text role `role` in `palette`; empty for an unknown role.
QString themeRoleStyle(const QString& role, const CranialPalette& palette);
/// The "muted" role's sheet.
QString mutedLabelStyle(const CranialPalette& palette);
/// A measured value coloured by level: 1 strong text, 2 warning, 3 alert,
/// anything else (no value) the disabled colour.
QString metricValueStyle(int level, const CranialPalette& palette);

/// Colours of the section curves: the applied section (scan), the helmet's
/// inner outline, and reference outlines.
inline constexpr const char* kSectionAppliedColour = "#16a34a";
inline constexpr const char* kSectionHelmetColour = "#ea580c";
inline constexpr const char* kSectionReferenceColour = "#64748b";

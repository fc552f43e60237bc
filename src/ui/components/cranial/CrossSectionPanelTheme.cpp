// The cross-section panel's own light and dark styling: palette, text roles,
// control sheets and the colouring of the measured values.
#include "ui/components/cranial/CranialPalette.h"
#include "ui/components/cranial/CrossSectionPanel.h"
#include "ui/components/tools/SliceContourView.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVariant>

#include <cstdio>

namespace {

// Initialised by position, so both palettes must list their colours in the order of the struct's
// fields; a swapped or inserted entry still compiles and only shows as a wrong colour on screen.
const CranialPalette kCranialLight {"#ffffff", "#ffffff", "#e2e8f0", "#e2e8f0", "#0f172a", "#64748b",
    "#94a3b8", "#cbd5e1", "#4a90e2", "#5a9fe5", "#357abd", "#2c5a9d", "#eff6ff", "#dbeafe", "#b45309",
    "#b91c1c", "#f87171", "#7c3aed", "#a78bfa"};

// Entry n plays the same part as entry n of the light palette. Some entries, such as the accent
// #4a90e2 and its hover #5a9fe5, are the same in both modes, so a change to one of them has to be
// made twice.
const CranialPalette kCranialDark {"#1e293b", "#334155", "#475569", "#334155", "#f1f5f9", "#cbd5e1",
    "#94a3b8", "#64748b", "#4a90e2", "#5a9fe5", "#357abd", "#93c5fd", "#1e3a5f", "#274b73", "#fbbf24",
    "#f87171", "#fca5a5", "#8b5cf6", "#a78bfa"};

// Set on the panel itself, so the slider and scroll bar rules reach every descendant that has no
// closer sheet overriding them. The background and border rule matches only a widget whose object
// name is cranialCrossSection; renaming that widget loses the frame without an error.
QString crossSectionFrameSheet(const CranialPalette& p)
{
    // The negative margin lets the handle reach 6px past both sides of the 5px groove: 5 + 6 + 6 =
    // 17px, just enough for the 8px radius to look round.
    return QStringLiteral(
        "QWidget#cranialCrossSection { background: %1; border: 1px solid %2; border-radius: 14px; }"
        "QSlider::groove:horizontal { background: %2; height: 5px; border-radius: 2px; }"
        "QSlider::sub-page:horizontal { background: %3; height: 5px; border-radius: 2px; }"
        "QSlider::handle:horizontal { background: %3; border: 2px solid %1; width: 14px; margin: -6px 0;"
        " border-radius: 8px; }"
        "QSlider::groove:vertical { background: %2; width: 5px; border-radius: 2px; }"
        "QSlider::handle:vertical { background: %3; border: 2px solid %1; height: 14px; margin: 0 -6px;"
        " border-radius: 8px; }"
        "QScrollArea { background: transparent; border: none; }"
        "QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 2px 2px 0; }"
        "QScrollBar::handle:vertical { background: %4; border-radius: 4px; min-height: 28px; }"
        "QScrollBar::handle:vertical:hover { background: %5; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
        .arg(p.panelBackground, p.border, p.accent, p.disabledText, p.faintText);
}

// Base sheet for the larger bump buttons. Callers append their own rules after it, and among
// equally specific rules the later one wins, so the order of concatenation decides which colour
// shows.
QString bumpButtonSheet(const CranialPalette& p, const QString& text, const QString& padding)
{
    return QStringLiteral(
        "QPushButton { background: %1; border: 1px solid %2; border-radius: 8px; padding: %3;"
        " color: %4; font-size: 12px; font-weight: 700; }"
        "QPushButton:hover { border-color: %5; }")
        .arg(p.controlBackground, p.border, padding, text, p.violetHover);
}

} // namespace

// Returns a reference to a file-level constant, so callers may hold it for as long as they like
// without copying.
const CranialPalette& cranialPalette(bool dark)
{
    return dark ? kCranialDark : kCranialLight;
}

// Only tags the widget; the look changes at the next applyTheme(), which reads the property back.
// A null widget is ignored.
void setThemeRoleProperty(QWidget* widget, const char* role)
{
    if (widget)
        widget->setProperty("themeRole", QString::fromLatin1(role));
}

QString mutedLabelStyle(const CranialPalette& palette)
{
    return QStringLiteral("color:%1;font-size:11px;").arg(palette.mutedText);
}

// Turns a role tag into bare declarations without a selector. The match is exact and
// case-sensitive.
QString themeRoleStyle(const QString& role, const CranialPalette& p)
{
    if (role == QLatin1String("title"))
        return QStringLiteral("color:%1;font-weight:800;font-size:13px;letter-spacing:-0.01em;")
            .arg(p.strongText);
    if (role == QLatin1String("name"))
        return QStringLiteral("color:%1;font-size:12px;font-weight:600;").arg(p.mutedText);
    if (role == QLatin1String("muted"))
        return mutedLabelStyle(p);
    if (role == QLatin1String("faint"))
        return QStringLiteral("color:%1;font-size:11px;").arg(p.faintText);
    if (role == QLatin1String("faintBold"))
        return QStringLiteral("color:%1;font-size:11px;font-weight:600;").arg(p.mutedText);
    if (role == QLatin1String("value"))
        return QStringLiteral("color:%1;font-size:11px;font-weight:700;").arg(p.strongText);
    if (role == QLatin1String("accentValue"))
        return QStringLiteral("color:%1;font-weight:800;font-size:12px;").arg(p.accentText);
    if (role == QLatin1String("line"))
        return QStringLiteral("background:%1;border:none;").arg(p.line);
    // An unknown role gives an empty string, which applyTheme() takes as "leave this widget's
    // sheet alone".
    return {};
}

// Level 1 is the strong text colour, 2 the warning and 3 the alert. Any other level, including the
// initial 0, falls back to the disabled colour, so a value without a rating looks inactive.
QString metricValueStyle(int level, const CranialPalette& p)
{
    const QString& colour = level == 1 ? p.strongText
        : level == 2                   ? p.warningText
        : level == 3                   ? p.alertText
                                       : p.disabledText;
    return QStringLiteral("color:%1;font-size:14px;font-weight:800;").arg(colour);
}

QByteArray heatmapGradientStyle()
{
    struct Stop {
        double position;
        unsigned rgb;
    };
    // Positions run from 0 to 1 in rising order; colours are packed as 0xRRGGBB.
    static constexpr Stop kStops[] = {{0.00, 0xb35806}, {0.20, 0xe08214}, {0.40, 0xfdb863}, {0.60, 0x92c5de},
        {0.80, 0x4393c3}, {1.00, 0x2166ac}};
    QByteArray text("background:qlineargradient(x1:0,y1:0,x2:1,y2:0,");
    bool first = true;
    for (const Stop& stop : kStops) {
        // The longest piece, such as ",stop:0.20 #e08214", has 18 characters plus the terminator,
        // well within the buffer.
        char buffer[48];
        // Shifting and masking splits the colour into bytes: 0xe08214 gives e0, 82 and 14. The
        // two-digit padding matters for small bytes: the last one of 0xb35806 must print as 06 to
        // keep six digits.
        std::snprintf(buffer, sizeof buffer, "%sstop:%.2f #%02x%02x%02x", first ? "" : ",", stop.position,
            (stop.rgb >> 16) & 0xffu, (stop.rgb >> 8) & 0xffu, stop.rgb & 0xffu);
        text += buffer;
        first = false;
    }
    text += ");";
    return text;
}

// Needs the child controls to exist already, since their pointers are used without a check. It
// goes from general to specific: panel sheet, role-tagged widgets, individual controls, then the
// metric labels, so a later step replaces a sheet an earlier one set on the same widget.
void CrossSectionPanel::applyTheme()
{
    const CranialPalette& p = cranialPalette(darkMode_);
    setStyleSheet(crossSectionFrameSheet(p));

    // The search covers all descendants, not just direct children. Widgets without the property
    // yield an empty role and are skipped.
    for (QWidget* widget : findChildren<QWidget*>()) {
        const QString role = widget->property("themeRole").toString();
        if (role.isEmpty())
            continue;
        const QString sheet = themeRoleStyle(role, p);
        if (!sheet.isEmpty())
            widget->setStyleSheet(sheet);
    }

    progressBar_->setStyleSheet(
        QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 8px; text-align: center;"
                       " color: %2; font-size: 10px; font-weight: 700; }"
                       "QProgressBar::chunk { background: %3; border-radius: 8px; }")
            .arg(p.border, p.strongText, p.accent));
    // The checked rule comes after the shared hover rule, so a checked button keeps its violet
    // border under the mouse.
    bumpDrawButton_->setStyleSheet(bumpButtonSheet(p, p.strongText, QStringLiteral("6px 10px"))
        + QStringLiteral("QPushButton:checked { background: %1; border-color: %1; color: #ffffff; }")
              .arg(p.violet));
    // The second hover rule replaces the violet border of the shared sheet with the alert colour,
    // marking the destructive action. The disabled rule stands last so its text colour wins over
    // hover.
    bumpClearButton_->setStyleSheet(bumpButtonSheet(p, p.mutedText, QStringLiteral("6px 10px"))
        + QStringLiteral(
            "QPushButton:hover { border-color: %1; color: %2; } QPushButton:disabled { color: %3; }")
              .arg(p.alertBorder, p.alertText, p.disabledText));
    bumpFinishButton_->setStyleSheet(bumpButtonSheet(p, p.strongText, QStringLiteral("5px 10px"))
        + QStringLiteral("QPushButton:disabled { color: %1; }").arg(p.disabledText));
    const QString smallButton
        = QStringLiteral(
            "QPushButton { background: %1; border: 1px solid %2; border-radius: 8px; padding: 4px 8px;"
            " color: %3; font-size: 11px; font-weight: 700; }"
            "QPushButton:hover { border-color: %4; color: %5; }"
            "QPushButton:disabled { color: %6; }")
              .arg(p.controlBackground, p.border, p.mutedText, p.violetHover, p.strongText, p.disabledText);
    bumpEditButton_->setStyleSheet(smallButton);
    bumpDeleteButton_->setStyleSheet(smallButton);
    // Hover and selection share one background; only the text colour tells a selected row from a
    // hovered one.
    bumpList_->setStyleSheet(
        QStringLiteral("QListWidget { background: %1; border: 1px solid %2; border-radius: 8px; color: %3;"
                       " font-size: 11px; outline: none; }"
                       "QListWidget::item { padding: 3px 6px; border-radius: 6px; }"
                       "QListWidget::item:hover { background: %4; }"
                       "QListWidget::item:selected { background: %4; color: %5; }")
            .arg(p.controlBackground, p.border, p.strongText, p.accentBackground, p.accentText));
    applyButton_->setStyleSheet(QStringLiteral(
        "QPushButton#applyTargetBtn { background: %1; color: #ffffff; border: none; border-radius: 10px;"
        " padding: 10px 14px; font-weight: 800; font-size: 13px; }"
        "QPushButton#applyTargetBtn:hover { background: %2; }"
        "QPushButton#applyTargetBtn:pressed { background: %3; }"
        "QPushButton#applyTargetBtn:disabled { background: %4; color: %5; }")
                                    .arg(p.accent, p.accentHover, p.accentPressed, p.border, p.disabledText));
    // The text colour doubles as the border colour, so the disabled rule has to reset both.
    commitButton_->setStyleSheet(QStringLiteral(
        "QPushButton#commitTargetBtn { background: %1; color: %2; border: 1px solid %2;"
        " border-radius: 10px; padding: 6px 14px; font-weight: 800; font-size: 12px; }"
        "QPushButton#commitTargetBtn:hover { background: %3; }"
        "QPushButton#commitTargetBtn:pressed { background: %4; }"
        "QPushButton#commitTargetBtn:disabled { background: %1; color: %5; border-color: %6; }")
                                     .arg(p.controlBackground, p.accentText, p.accentBackground,
                                         p.accentPressedBackground, p.disabledText, p.border));
    heatmapCheck_->setStyleSheet(QStringLiteral(
        "QCheckBox { color: %1; font-size: 12px; font-weight: 600; spacing: 6px; }"
        "QCheckBox::indicator { width: 13px; height: 13px; border: 1px solid %2; border-radius: 4px;"
        " background: %3; }"
        "QCheckBox::indicator:checked { background: %4; border-color: %4; }")
                                     .arg(p.mutedText, p.border, p.controlBackground, p.accent));

    // The view receives the mode rather than a sheet or a palette.
    sectionView_->setDarkMode(darkMode_);
    applyMetricStyles();
}

// Reads the two levels and the suspect and failed flags, so these must be updated before the call.
// It touches four labels only, which lets a changed measurement be recoloured without restyling
// the whole panel.
void CrossSectionPanel::applyMetricStyles()
{
    const CranialPalette& p = cranialPalette(darkMode_);
    cvaiValue_->setStyleSheet(metricValueStyle(cvaiLevel_, p));
    ciValue_->setStyleSheet(metricValueStyle(ciLevel_, p));
    metricsHint_->setStyleSheet(
        QStringLiteral("color:%1;font-size:11px;").arg(metricsSuspect_ ? p.warningText : p.mutedText));
    preparingLabel_->setStyleSheet(QStringLiteral("color:%1;font-size:11px;font-weight:600;")
                                       .arg(prepFailed_ ? p.alertText : p.accentText));
}

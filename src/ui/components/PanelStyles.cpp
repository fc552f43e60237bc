#include "ui/components/PanelStyles.h"

namespace {

/// The geometry both navigation buttons share, with colours filled in:
/// %1 background, %2 text, %3 border, %4 hover, %5 pressed, %6 disabled
/// background, %7 disabled text.
QString navButtonTemplate()
{
    return QStringLiteral(
        "QPushButton { background-color: %1; color: %2; border: %3; border-radius: 8px;"
        " padding: 10px 20px; font-weight: 600; font-size: 13px; min-width: 100px; }"
        "QPushButton:hover { background-color: %4; }"
        "QPushButton:pressed { background-color: %5; }"
        "QPushButton:disabled { background-color: %6; color: %7; }");
}

} // namespace

QString roundedPanelStyle(bool dark)
{
    return QStringLiteral("QWidget { background-color: %1; border: none; border-radius: 12px; }")
        .arg(dark ? QStringLiteral("#1e293b") : QStringLiteral("#ffffff"));
}

QString borderedPanelStyle(bool dark)
{
    return QStringLiteral("QWidget { background-color: %1; border: 1px solid %2; border-radius: 12px; }")
        .arg(dark ? QStringLiteral("#1e293b") : QStringLiteral("#ffffff"),
             dark ? QStringLiteral("#475569") : QStringLiteral("#e2e8f0"));
}

QString navButtonStyle(bool dark)
{
    if (dark) {
        return navButtonTemplate().arg(QStringLiteral("#334155"), QStringLiteral("#e2e8f0"),
                                       QStringLiteral("1px solid #475569"), QStringLiteral("#475569"),
                                       QStringLiteral("#1e293b"), QStringLiteral("#1e293b"),
                                       QStringLiteral("#64748b"));
    }
    return navButtonTemplate().arg(QStringLiteral("#ffffff"), QStringLiteral("#475569"),
                                   QStringLiteral("1px solid #cbd5e1"), QStringLiteral("#e2e8f0"),
                                   QStringLiteral("#cbd5e1"), QStringLiteral("#f8fafc"),
                                   QStringLiteral("#c4ccd6"));
}

QString accentButtonStyle(bool dark)
{
    if (dark) {
        return navButtonTemplate().arg(QStringLiteral("#3b82f6"), QStringLiteral("#ffffff"),
                                       QStringLiteral("none"), QStringLiteral("#60a5fa"),
                                       QStringLiteral("#2563eb"), QStringLiteral("#1e3a5f"),
                                       QStringLiteral("#64748b"));
    }
    return navButtonTemplate().arg(QStringLiteral("#3b82f6"), QStringLiteral("#ffffff"), QStringLiteral("none"),
                                   QStringLiteral("#2563eb"), QStringLiteral("#1d4ed8"),
                                   QStringLiteral("#b1cdfb"), QStringLiteral("#ffffff"));
}

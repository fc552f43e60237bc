#pragma once

// Pieces shared by the two source files of the crop panel (CropTool.cpp and
// CropToolTrimLines.cpp); not for other panels.

#include <QLabel>
#include <QString>

namespace croptool {

/// The blue progress bar of a running cut, also the helmet smoothing busy bar.
inline QString blueBarStyle()
{
    return QStringLiteral("QProgressBar{background:#e2e8f0;border:none;border-radius:5px;min-height:10px;"
                          "max-height:10px;}QProgressBar::chunk{background:#3b82f6;border-radius:5px;}");
}

/// A word-wrapped hint label.
inline QLabel* hintLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("QLabel { color:#64748b; font-size:12px; padding:2px 4px; }"));
    label->setWordWrap(true);
    return label;
}

} // namespace croptool

/*
 * Builds ready-styled widgets for the tool panels and updates the error, status and progress
 * widgets the panels pass in. The builders create a widget under the given parent, set its look
 * and starting state and hand back a plain pointer, so Qt's parent ownership governs its lifetime.
 * Some build on others: the advanced toggle starts as a section toggle, and a tool button with the
 * primary sheet takes its icon from the primary icon builder. The helpers for errors and runs keep
 * no state of their own; what a label or bar shows is the state, so the order in which a panel
 * calls them matters.
 */
#include "ui/components/tools/ToolPanelWidgets.h"

#include <algorithm>
#include <cstdlib>

#include "scene/Lang.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/PanelTexts.h"
#include "ui/components/VectorIcons.h"

#include <QColor>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>

QPushButton* makeToolPanelButton(const QString& text, const QString& styleSheet, const char* icon,
                                 const char* iconColour, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setStyleSheet(styleSheet);
    // The choice compares the whole sheet text, so a primary sheet with anything appended takes
    // the other branch and is painted in `iconColour`.
    button->setIcon(styleSheet == primaryButtonStyle()
            ? primaryButtonIcon(icon)
            : makeIcon(QString::fromLatin1(icon), QColor(QString::fromLatin1(iconColour)), 18));
    button->setIconSize(QSize(18, 18));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QIcon primaryButtonIcon(const char* icon)
{
    // The primary face is the accent blue: an accent icon on it would vanish.
    // Enabled in its white text, disabled in its grey text.
    const QString name = QString::fromLatin1(icon);
    QIcon result = makeIcon(name, Qt::white, 18);
    // Without a pixmap for the disabled mode Qt would derive a greyed one from the white icon, and
    // it would not match the text.
    result.addPixmap(makeIcon(name, QColor(0x94, 0xa3, 0xb8), 18).pixmap(18, 18), QIcon::Disabled);
    return result;
}

QPushButton* makeStyledButton(const char* key, const QString& styleSheet, const char* tooltipKey, QWidget* parent)
{
    auto* button = new QPushButton(Lang::tr(key), parent);
    if (!styleSheet.isEmpty())
        button->setStyleSheet(styleSheet);
    button->setCursor(Qt::PointingHandCursor);
    if (tooltipKey)
        button->setToolTip(Lang::tr(tooltipKey));
    return button;
}

QLabel* makeSectionHeader(const char* key, QWidget* parent)
{
    auto* label = new QLabel(Lang::tr(key), parent);
    styleSectionHeader(label, false);
    return label;
}

QToolButton* makeSectionToggle(const QString& text, QWidget* parent)
{
    auto* toggle = new QToolButton(parent);
    toggle->setText(text);
    toggle->setCheckable(true);
    // Set before a caller can connect, so no toggled signal announces the closed state; the
    // section has to start hidden on its own account.
    toggle->setChecked(false);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(Qt::RightArrow);
    toggle->setAutoRaise(true);
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setStyleSheet(sectionToggleStyle(false));
    return toggle;
}

void showErrorText(QLabel* label, const QString& text, const QString& baseStyle)
{
    if (!label || text.isEmpty())
        return;
    label->setWordWrap(true);
    // The colour goes last because a later declaration overrides an earlier one: a base of
    // "color:#64748b;font-size:12px;" keeps its size and turns red.
    label->setStyleSheet(baseStyle + QStringLiteral("color:#b91c1c;"));
    label->setText(text);
    label->show();
}

// Fills lines greedily. With 10 pixels a character and a width of 90, "Rim top edge" starts as
// "Rim", grows to "Rim top" (70), and "edge" opens a second line because the joined text would
// take 120.
QString wrappedHeader(const QString& text, const QFontMetrics& metrics, int width)
{
    QStringList lines;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The first word has no line to join, so it opens one unmeasured; empty text gives no
        // lines and an empty result.
        const QString joined = lines.isEmpty() ? QString() : lines.back() + QLatin1Char(' ') + word;
        if (!lines.isEmpty() && metrics.horizontalAdvance(joined) <= width)
            lines.back() = joined;
        else
            lines.append(word);
    }
    return lines.join(QLatin1Char('\n'));
}

QToolButton* makeAdvancedToggle(QWidget* section, QWidget* parent)
{
    QToolButton* toggle = makeSectionToggle(Lang::tr("common_advanced_toggle"), parent);
    // Replaces the sheet set by makeSectionToggle, as a widget holds one sheet at a time.
    toggle->setStyleSheet(advancedToggleStyle(false));
    // The toggle is the connection's context, so the connection ends with it. `section` is held as
    // a plain pointer and must still exist whenever the toggle is switched. A null section just
    // turns the arrow.
    QObject::connect(toggle, &QToolButton::toggled, toggle, [toggle, section](bool open) {
        toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        if (section)
            section->setVisible(open);
    });
    return toggle;
}

LengthSpinBox* makeLengthSpinBox(double minMm, double maxMm, double stepMm, int decimals, double valueMm,
                                 QWidget* parent)
{
    auto* box = new LengthSpinBox(parent);
    // The range precedes the value because a spin box clamps a new value to the range in force at
    // that moment.
    box->setRange(minMm, maxMm);
    box->setMmSingleStep(stepMm);
    box->setMmDecimals(decimals);
    box->setValue(valueMm);
    box->setStyleSheet(spinBoxStyle(false));
    return box;
}

QWidget* makeListWithEmptyLabel(QListWidget** list, QLabel** emptyLabel, const QString& emptyText,
                                QWidget* parent)
{
    auto* host = new QWidget(parent);
    auto* stack = new QStackedLayout(host);
    // StackAll keeps both widgets visible; the default mode would hide the list behind the label.
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->setContentsMargins(0, 0, 0, 0);
    *list = new QListWidget(host);
    (*list)->setStyleSheet(listWidgetStyle());
    *emptyLabel = new QLabel(emptyText, host);
    (*emptyLabel)->setStyleSheet(emptyStateLabelStyle());
    (*emptyLabel)->setAlignment(Qt::AlignCenter);
    (*emptyLabel)->setWordWrap(true);
    (*emptyLabel)->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(*list);
    stack->addWidget(*emptyLabel);
    stack->setCurrentWidget(*emptyLabel); // on top of the list
    return host;
}

QLabel* makeCaptionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(captionLabelStyle());
    label->setWordWrap(true);
    return label;
}

// Ending a run hides the line along with its text, so an error has to be shown after the call with
// `busy` false, not before it.
void showRunBusy(QLabel* status, QProgressBar* bar, bool busy)
{
    if (busy)
        status->setStyleSheet(QString());
    status->setVisible(busy);
    bar->setVisible(busy);
}

void showRunProgress(QLabel* status, QProgressBar* bar, int percent, const QString& text, const char* formatKey)
{
    const int p = std::clamp(percent, 0, 100);
    bar->setValue(p);
    // The closure copies `text` but just the pointer of `formatKey`, so the key must outlive the
    // closure; a string literal does.
    paneltexts::showComposed(status, [=] { return text.isEmpty() ? Lang::tr(formatKey).arg(p) : text; });
}

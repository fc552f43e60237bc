/*
 * Shows a dated scan series as a row of cards above a caption and a warning badge, and turns
 * clicks into signals. setSeries discards the old cards, builds new ones by position and ends in
 * applyTheme, which gives them their colours and the baseline toggles their text. A click changes
 * nothing here: it emits a request with the card's index, and the outcome appears once setSeries
 * or setActiveIndex is called. Each card keeps the facts its styling needs, so a change of theme
 * or active scan restyles the cards without the series.
 */
#include "compare/TimelineStrip.h"

#include "core/CranialCvaiClass.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "ui/components/PanelTexts.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kStripHeight = 134;
// Six cards, the most a ScanSeries holds, need at least 6 × 168 + 5 × 8 = 1048 px with the gaps
// between them.
constexpr int kCardMinimumWidth = 168;

// styleCard converts both menu sheets with fromLatin1, so they must stay within Latin-1.
const char* const kMenuLight = "QMenu{background:#ffffff;color:#1e293b;border:1px solid #d7dee8;padding:4px;}"
                               "QMenu::item{background:transparent;color:#1e293b;padding:6px 18px 6px 12px;"
                               "border-radius:4px;font-size:12px;}"
                               "QMenu::item:selected{background:#4a90e2;color:#ffffff;}"
                               "QMenu::item:disabled{color:#94a3b8;}";
const char* const kMenuDark = "QMenu{background:#1e293b;color:#f1f5f9;border:1px solid #334155;padding:4px;}"
                              "QMenu::item{background:transparent;color:#f1f5f9;padding:6px 18px 6px 12px;"
                              "border-radius:4px;font-size:12px;}"
                              "QMenu::item:selected{background:#4a90e2;color:#ffffff;}"
                              "QMenu::item:disabled{color:#64748b;}";

/// The theme colours every card uses.
struct CardTheme {
    QString primaryText;
    QString mutedText;
    // Background of the baseline toggle and the actions button while the mouse is over them.
    QString hover;
    QString cardBackground;
    QString border;
    QString controlBorder;
    // Status text colour for a statusKind below 1; the higher kinds have fixed colours in both
    // themes.
    QString statusComplete;
};

CardTheme cardTheme(bool dark)
{
    // Both lists fill CardTheme by position. All fields are strings, so the compiler would not
    // notice two swapped colours; a new or moved field has to be changed in both lists.
    if (dark)
        return {QStringLiteral("#f8fafc"), QStringLiteral("#94a3b8"), QStringLiteral("#374151"),
            QStringLiteral("#1e293b"), QStringLiteral("#2d3748"), QStringLiteral("#334155"),
            QStringLiteral("#6ee7b7")};
    return {QStringLiteral("#1e293b"), QStringLiteral("#64748b"), QStringLiteral("#e5e7eb"),
        QStringLiteral("#ffffff"), QStringLiteral("#e2e8f0"), QStringLiteral("#e2e8f0"),
        QStringLiteral("#047857")};
}

QToolButton* pointingToolButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A negative cvai means there is no value, while 0 is shown as a real one. Without a value, a
// loaded scan gets a dash and an unloaded one the text that says its mesh is missing.
QString cvaiText(const TimelineEntry& entry, const TimelineCardInfo& info)
{
    if (info.cvai >= 0)
        return QStringLiteral("CVAI %1").arg(ortivex::measure::number(info.cvai, 1));
    return entry.loaded ? QStringLiteral("CVAI —") : Lang::tr("cmp_timeline_no_mesh");
}

} // namespace

TimelineStrip::TimelineStrip(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(kStripHeight);
    // A QWidget subclass paints the background of its style sheet only with this attribute;
    // applyTheme sets that background.
    setAttribute(Qt::WA_StyledBackground, true);
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 4, 8, 4);
    outer->setSpacing(2);

    // The cards have a row widget and layout of their own, so clearCards can empty that layout
    // without touching the caption and the badge.
    cardsRow_ = new QWidget(this);
    cardsLayout_ = new QHBoxLayout(cardsRow_);
    cardsLayout_->setContentsMargins(0, 0, 0, 0);
    cardsLayout_->setSpacing(8);
    outer->addWidget(cardsRow_, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(8);
    caption_ = new QLabel(this);
    caption_->setObjectName(QStringLiteral("timelineCaption"));
    caption_->setWordWrap(false);
    bottom->addWidget(caption_, 1);
    badge_ = pointingToolButton(this);
    badge_->setObjectName(QStringLiteral("timelinePreflightBadge"));
    badge_->setToolTip(Lang::tr("cmp_preflight_badge_tip"));
    badge_->hide();
    connect(badge_, &QToolButton::clicked, this, &TimelineStrip::preflightRequested);
    bottom->addWidget(badge_);
    outer->addLayout(bottom);

    // Comes last because applyTheme dereferences caption_ and badge_.
    applyTheme();
}

// Blends each channel linearly from grey at index 0 to teal at the last index. With three scans
// the middle one has t = 0.5: red is 148 + trunc(-66.5) = 82, green 163 + trunc(-22.5) = 141 and
// blue 184 - 37 = 147.
QColor TimelineStrip::cardColor(int index, int count)
{
    const QColor newest(QStringLiteral("#0f766e"));
    // A lone scan takes the newest colour; returning here also keeps the division below from
    // dividing by zero.
    if (count <= 1)
        return newest;
    const QColor oldest(QStringLiteral("#94a3b8"));
    const double t = std::clamp(double(index) / double(count - 1), 0.0, 1.0);
    // Truncation, not rounding: the follow-up report draws the same ramp.
    const auto channel = [t](int a, int b) { return a + int(std::trunc((b - a) * t)); };
    return QColor(channel(oldest.red(), newest.red()), channel(oldest.green(), newest.green()),
        channel(oldest.blue(), newest.blue()));
}

void TimelineStrip::setSeries(const TimelineSeries& series, const QList<TimelineCardInfo>& infos)
{
    clearCards();
    // Set before the loop, because buildCard and buildBaselineToggle compare their index with
    // baselineIndex_.
    baselineIndex_ = series.baselineIndex;
    baselinePinned_ = series.baselinePinned;
    const int count = int(series.entries.size());
    // A shorter series moves the highlight to its last card: active index 4 with three entries
    // left becomes 2. An empty series turns it into -1, which matches no card.
    if (activeIndex_ >= count)
        activeIndex_ = count - 1;
    for (int i = 0; i < count; ++i) {
        // Infos belong to entries by position; when the list is shorter, the remaining cards get
        // default info instead of an out-of-range read.
        const TimelineCardInfo info = i < infos.size() ? infos.at(i) : TimelineCardInfo {};
        TimelineCard card = buildCard(i, series.entries.at(i), info);
        cardsLayout_->addWidget(card.frame);
        cards_.append(card);
    }
    // Takes up the spare width so that the cards stay together at the left.
    cardsLayout_->addStretch(1);
    // Runs only when all cards are in cards_, since the colour of each dot depends on how many
    // there are.
    applyTheme();
}

// Removes the cards from view at once but deletes them later: setSeries may be reached from a
// signal that a card's own button or menu is still emitting, and deleting the sender there would
// crash. The filter goes first, so an old card can no longer request a scan by its outdated index.
void TimelineStrip::clearCards()
{
    for (const TimelineCard& card : std::as_const(cards_)) {
        card.frame->removeEventFilter(this);
        card.frame->setParent(nullptr);
        card.frame->deleteLater();
    }
    cards_.clear();
    // Empties the layout, including the stretch that setSeries added; otherwise each rebuild would
    // leave one more stretch behind. Deleting a layout item does not delete its widget.
    while (QLayoutItem* item = cardsLayout_->takeAt(0))
        delete item;
}

// Creates the widgets and connections of one card but leaves the styling to applyTheme, which the
// caller must run afterwards. The index is fixed in names, property and lambdas, so a card fits
// only the series it was built from.
TimelineCard TimelineStrip::buildCard(int index, const TimelineEntry& entry, const TimelineCardInfo& info)
{
    TimelineCard card;
    card.isBaseline = index == baselineIndex_;
    card.loaded = entry.loaded;
    card.dateFromUpload = info.dateFromUpload;
    card.dateUserSet = info.dateUserSet;
    card.cvai = info.cvai;
    card.statusKind = info.statusKind;

    card.frame = new QFrame(cardsRow_);
    // styleCard uses this name as its selector. A QLabel is a QFrame too, so a plain QFrame rule
    // would match the labels inside the card as well.
    card.frame->setObjectName(QStringLiteral("timelineCard%1").arg(index));
    card.frame->setCursor(Qt::PointingHandCursor);
    // eventFilter reads the index back from this property and ignores frames that lack it.
    card.frame->setProperty("scanIndex", index);
    card.frame->installEventFilter(this);
    card.frame->setMinimumWidth(kCardMinimumWidth);
    card.frame->setToolTip(entry.label);
    auto* layout = new QVBoxLayout(card.frame);
    layout->setContentsMargins(10, 5, 6, 5);
    layout->setSpacing(1);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(5);
    card.dot = new QLabel(card.frame);
    card.dot->setFixedSize(10, 10);
    header->addWidget(card.dot);
    card.title = new QLabel(QStringLiteral("T%1").arg(index + 1), card.frame);
    header->addWidget(card.title);
    header->addStretch(1);
    card.baselineToggle = buildBaselineToggle(index);
    // The toggle is created without a parent; from here on the card owns it and deletes it with
    // itself.
    card.baselineToggle->setParent(card.frame);
    header->addWidget(card.baselineToggle);
    card.actionsButton = buildActionsButton(index, entry, info);
    card.actionsButton->setParent(card.frame);
    header->addWidget(card.actionsButton);
    layout->addLayout(header);

    card.dateButton = pointingToolButton(card.frame);
    card.dateButton->setObjectName(QStringLiteral("timelineCardDate%1").arg(index));
    card.dateButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    card.dateButton->setAutoRaise(true);
    card.dateButton->setText(dateText(entry, info));
    card.dateButton->setToolTip(
        Lang::tr(info.dateFromUpload ? "cmp_timeline_date_unknown_tip" : "cmp_timeline_date_edit_tip"));
    connect(card.dateButton, &QToolButton::clicked, this, [this, index] { Q_EMIT dateEditRequested(index); });
    layout->addWidget(card.dateButton, 0, Qt::AlignLeft);

    card.cvaiLabel = new QLabel(cvaiText(entry, info), card.frame);
    layout->addWidget(card.cvaiLabel);
    card.statusLabel = new QLabel(info.statusText, card.frame);
    card.statusLabel->setVisible(!info.statusText.isEmpty());
    layout->addWidget(card.statusLabel);
    return card;
}

// A click on the pinned baseline asks for the automatic one; a click on any other card asks for
// that card. The automatic baseline counts as another card here: clicking it while nothing is
// pinned emits baselineChangeRequested with its own index.
QToolButton* TimelineStrip::buildBaselineToggle(int index)
{
    auto* toggle = pointingToolButton(nullptr);
    toggle->setCheckable(true);
    toggle->setChecked(index == baselineIndex_);
    toggle->setAccessibleName(Lang::tr("cmp_timeline_baseline_accessible"));
    connect(toggle, &QToolButton::clicked, this, [this, index] {
        // The series may have been rebuilt since the card was: read the state now.
        if (baselinePinned_ && index == baselineIndex_)
            Q_EMIT baselineAutoRequested();
        else
            Q_EMIT baselineChangeRequested(index);
    });
    return toggle;
}

QToolButton* TimelineStrip::buildActionsButton(
    int index, const TimelineEntry& entry, const TimelineCardInfo& info)
{
    auto* button = pointingToolButton(nullptr);
    button->setObjectName(QStringLiteral("timelineCardActions%1").arg(index));
    button->setText(QStringLiteral("⋯"));
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolTip(Lang::tr("cmp_timeline_scan_actions"));
    // Parented to the button because QToolButton::setMenu does not take ownership.
    auto* menu = new QMenu(button);
    QAction* editDate = menu->addAction(Lang::tr("cmp_timeline_edit_scan_date"));
    editDate->setObjectName(QStringLiteral("timelineEditScanDate%1").arg(index));
    connect(editDate, &QAction::triggered, this, [this, index] { Q_EMIT dateEditRequested(index); });
    QAction* recompute = menu->addAction(Lang::tr("cmp_timeline_recompute"));
    recompute->setObjectName(QStringLiteral("timelineRecompute%1").arg(index));
    // The enabled states are fixed when the card is built, so a scan that gets loaded later needs
    // a new setSeries before its actions can be used.
    recompute->setEnabled(entry.loaded);
    connect(recompute, &QAction::triggered, this, [this, index] { Q_EMIT recomputeRequested(index); });
    QAction* tools = menu->addAction(Lang::tr("cmp_timeline_start_tools"));
    tools->setObjectName(QStringLiteral("timelineStartTools%1").arg(index));
    tools->setEnabled(info.toolsAvailable && entry.loaded);
    tools->setToolTip(Lang::tr("cmp_timeline_start_tools_tip"));
    connect(tools, &QAction::triggered, this, [this, index] { Q_EMIT toolSessionRequested(index); });
    button->setMenu(menu);
    return button;
}

QString TimelineStrip::dateText(const TimelineEntry& entry, const TimelineCardInfo& info) const
{
    const bool dated = entry.date.isValid();
    QString text = dated ? entry.date.toString(Lang::tr("ui_date_format")) : Lang::tr("cmp_timeline_no_date");
    // The upload suffix needs a valid date and wins over the manual one, so the text never carries
    // both.
    if (info.dateFromUpload && dated)
        text += Lang::tr("cmp_timeline_upload_suffix");
    else if (info.dateUserSet)
        text += Lang::tr("cmp_timeline_manual_suffix");
    if (!info.text.isEmpty())
        text += QStringLiteral(" · ") + info.text;
    return text;
}

void TimelineStrip::setCaption(const QString& text)
{
    caption_->setText(text);
}

void TimelineStrip::setPreflightWarningCount(int n)
{
    // Zero or less hides the badge and leaves its old text, which is replaced before the badge is
    // shown again.
    if (n <= 0) {
        badge_->hide();
        return;
    }
    // The text is passed as a function that holds its own copy of n, so it can still be composed
    // after this call has returned.
    paneltexts::showComposed(badge_, [=] { return Lang::tr("cmp_preflight_badge").arg(n); });
    badge_->show();
}

// Takes the index unchecked: one that matches no card simply leaves none highlighted, until
// setSeries pulls an index that is too high back to the last card.
void TimelineStrip::setActiveIndex(int index)
{
    if (index == activeIndex_)
        return;
    activeIndex_ = index;
    applyTheme();
}

void TimelineStrip::setDarkMode(bool dark)
{
    if (dark == darkMode_)
        return;
    darkMode_ = dark;
    applyTheme();
}

// Sees the events of the card frames. A release on a label travels up to its frame and counts as a
// click on the card, while the card's buttons consume their left clicks, so editing a date does
// not also switch the active scan.
bool TimelineStrip::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* frame = qobject_cast<QFrame*>(watched);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (frame && mouse->button() == Qt::LeftButton && frame->property("scanIndex").isValid()) {
            Q_EMIT activeScanChangeRequested(frame->property("scanIndex").toInt());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Rebuilds every style sheet from darkMode_, activeIndex_ and the stored cards, so it can be
// repeated at will and must follow any change to these.
void TimelineStrip::applyTheme()
{
    const auto pick = [this](const char* dark, const char* light) {
        return QString::fromLatin1(darkMode_ ? dark : light);
    };
    // The type selector keeps this background to the strip itself, away from its child widgets.
    setStyleSheet(QStringLiteral("TimelineStrip { background: %1; }").arg(pick("#0f172a", "#f8fafc")));
    caption_->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-size: 11px; font-weight: 600; border: none; "
                       "background: transparent; padding: 0 4px; }")
            .arg(pick("#94a3b8", "#475569")));
    badge_->setStyleSheet(
        QStringLiteral("QToolButton { color: #b45309; background: %1; border: 1px solid #f59e0b; "
                       "border-radius: 4px; font-size: 11px; font-weight: 700; padding: 0 6px; }"
                       "QToolButton:hover { background: %2; }")
            .arg(pick("#451a03", "#fffbeb"), pick("#78350f", "#fef3c7")));
    for (int i = 0; i < cards_.size(); ++i)
        styleCard(i);
}

// Also sets the text and tooltip of the baseline toggle, which depend on baselinePinned_. The
// index must be a valid position in cards_.
void TimelineStrip::styleCard(int index)
{
    const TimelineCard& card = cards_.at(index);
    const CardTheme theme = cardTheme(darkMode_);
    const QString border = index == activeIndex_ ? QStringLiteral("2px solid #3b82f6")
                                                 : QStringLiteral("1px solid %1").arg(theme.border);
    card.frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: %3; border-radius: 8px; }")
                                  .arg(card.frame->objectName(), theme.cardBackground, border));
    card.dot->setStyleSheet(QStringLiteral("QLabel { background: %1; border: none; border-radius: 5px; }")
                                .arg(cardColor(index, int(cards_.size())).name(QColor::HexRgb)));
    card.title->setStyleSheet(QStringLiteral("QLabel { color: %1; border: none; background: transparent; "
                                             "font-size: 13px; font-weight: 700; }")
                                  .arg(card.loaded ? theme.primaryText : theme.mutedText));

    // A date taken from the upload is amber even if it is also marked as set by the user; only
    // then does the blue of a manual date apply.
    const QString dateColour = card.dateFromUpload ? QStringLiteral("#d97706")
        : card.dateUserSet                         ? QStringLiteral("#2563eb")
                                                   : theme.mutedText;
    card.dateButton->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; border: none; background: transparent; padding: 0; "
                       "font-size: 11px; text-decoration: underline; %2 }QToolButton:hover { color: %3; }")
            .arg(dateColour, card.loaded ? QString() : QStringLiteral("font-style: italic;"),
                QStringLiteral("#3b82f6")));

    // The band lookup is made only for a real value; the negative marker for a missing one gets
    // the muted colour.
    const QString cvaiColour
        = card.cvai >= 0 ? QString::fromLatin1(cranial::cvaiClassBand(card.cvai).colour) : theme.mutedText;
    card.cvaiLabel->setStyleSheet(QStringLiteral("QLabel { color: %1; border: none; background: transparent; "
                                                 "font-size: 12px; font-weight: 800; }")
                                      .arg(cvaiColour));
    // Kinds of 2 and above are red, 1 is amber, and 0 or less takes the theme's complete colour.
    const QString statusColour = card.statusKind >= 2 ? QStringLiteral("#dc2626")
        : card.statusKind == 1                        ? QStringLiteral("#d97706")
                                                      : theme.statusComplete;
    card.statusLabel->setStyleSheet(
        QStringLiteral("QLabel { color: %1; border: none; background: transparent; "
                       "font-size: 10px; font-weight: 600; }")
            .arg(statusColour));

    // Shared by both branches below, which fill it in the order background, text, border, hover
    // background.
    const QString toggleStyle
        = QStringLiteral("QToolButton { background: %1; color: %2; border: 1px solid %3; "
                         "border-radius: 4px; padding: 2px 7px; font-size: 10px; "
                         "font-weight: 800; }QToolButton:hover { background: %4; }");
    if (card.isBaseline) {
        card.baselineToggle->setStyleSheet(toggleStyle.arg(
            QStringLiteral("#f59e0b"), QStringLiteral("#0f172a"), QStringLiteral("#d97706"), theme.hover));
        card.baselineToggle->setText(
            Lang::tr(baselinePinned_ ? "cmp_timeline_baseline_pinned" : "cmp_timeline_baseline"));
        card.baselineToggle->setToolTip(Lang::tr(
            baselinePinned_ ? "cmp_timeline_baseline_pinned_tip" : "cmp_timeline_baseline_auto_tip"));
    } else {
        card.baselineToggle->setStyleSheet(toggleStyle.arg(
            QStringLiteral("transparent"), theme.mutedText, theme.controlBorder, theme.hover));
        card.baselineToggle->setText(Lang::tr("cmp_timeline_set_baseline"));
        card.baselineToggle->setToolTip(Lang::tr("cmp_timeline_set_baseline_tip"));
    }

    card.actionsButton->setStyleSheet(
        QStringLiteral("QToolButton { background: transparent; color: %1; border: 1px solid %2; "
                       "border-radius: 4px; padding: 0 5px; font-size: 12px; font-weight: 800; }"
                       "QToolButton::menu-indicator { image: none; width: 0; }"
                       "QToolButton:hover { background: %3; }")
            .arg(theme.mutedText, theme.controlBorder, theme.hover));
    // The menu needs its own sheet, since the button's rules above match only tool buttons.
    if (QMenu* menu = card.actionsButton->menu())
        menu->setStyleSheet(QString::fromLatin1(darkMode_ ? kMenuDark : kMenuLight));
}

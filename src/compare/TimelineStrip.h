#pragma once

// The comparison workspace's scan series as a row of dated cards (T1, T2, ...
// in chronological order): baseline marker, active scan, date, CVAI, status
// line, per-scan actions and the report pre-check badge. The strip only shows
// what it is given and emits the user's requests; it never changes the series.
// Main thread only.

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>
#include <QWidget>

class QFrame;
class QHBoxLayout;
class QLabel;
class QToolButton;

/// What the comparison summary says about one scan of the series.
struct TimelineCardInfo {
    QString text; ///< appended to the date after " · " when not empty
    double cvai = -1.0; ///< CVAI in percent; negative when there is none
    bool dateFromUpload = false; ///< the shown date is the upload date (the scan has no date of its own)
    bool dateUserSet = false; ///< the date was entered in the scan-date dialog
    QString statusText; ///< one status line under the card; hidden when empty
    int statusKind = 2; ///< 0 complete, 1 partial or in progress, 2 and above no measurements
    bool toolsAvailable = false; ///< a tool session can be started for the scan
};

/// One scan of the series as the strip draws it (the workspace fills these
/// from its scan series, in series order).
struct TimelineEntry {
    QString label; ///< the card's tooltip
    QDate date; ///< the effective date: the scan date, else the upload date; null when undated
    bool loaded = false; ///< a panel shows the scan
};

/// The series as the strip needs it.
struct TimelineSeries {
    QList<TimelineEntry> entries;
    int baselineIndex = 0;
    bool baselinePinned = false; ///< the user chose the baseline (else it is the oldest scan)
};

/// The widgets of one card and the values that style them. The widgets are
/// children of the strip and live until the next setSeries.
struct TimelineCard {
    QFrame* frame = nullptr;
    QLabel* dot = nullptr;
    QLabel* title = nullptr;
    QToolButton* dateButton = nullptr;
    QLabel* cvaiLabel = nullptr;
    QLabel* statusLabel = nullptr;
    QToolButton* baselineToggle = nullptr;
    QToolButton* actionsButton = nullptr;
    bool isBaseline = false;
    bool loaded = false;
    bool dateFromUpload = false;
    bool dateUserSet = false;
    double cvai = -1.0;
    int statusKind = 2;
};

/// Object names: card frames "timelineCard<i>", their date buttons
/// "timelineCardDate<i>", actions buttons "timelineCardActions<i>" and the
/// actions "timelineEditScanDate<i>", "timelineRecompute<i>" and
/// "timelineStartTools<i>" (i = series index from 0); the caption
/// "timelineCaption" and the badge "timelinePreflightBadge".
class TimelineStrip : public QWidget {
    Q_OBJECT
public:
    explicit TimelineStrip(QWidget* parent = nullptr);

    /// Rebuilds every card. `infos` are matched to the entries by index; an
    /// entry without one is drawn as unmeasured (no CVAI, no status, no tools).
    /// An active index at or beyond the entry count becomes the last entry.
    void setSeries(const TimelineSeries& series, const QList<TimelineCardInfo>& infos);
    void setCaption(const QString& text);
    /// Shows the pre-check badge with `n` warnings; hides it when n <= 0.
    void setPreflightWarningCount(int n);
    /// Highlights card `index` (no card when it is outside the series); restyles only on a change.
    void setActiveIndex(int index);
    /// Restyles only on a change.
    void setDarkMode(bool dark);

    int activeIndex() const { return activeIndex_; }
    bool darkMode() const { return darkMode_; }
    const QList<TimelineCard>& cards() const { return cards_; }
    QLabel* captionLabel() const { return caption_; }
    QToolButton* preflightBadge() const { return badge_; }

    /// The colour of card `index` among `count` on the ramp from "#94a3b8"
    /// (oldest) to "#0f766e" (newest), each channel truncated toward the
    /// oldest colour; "#0f766e" when there is at most one card.
    static QColor cardColor(int index, int count);

signals:
    void baselineChangeRequested(int idx);
    void baselineAutoRequested();
    void activeScanChangeRequested(int idx);
    void dateEditRequested(int idx);
    void recomputeRequested(int idx);
    void toolSessionRequested(int idx);
    void preflightRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clearCards();
    TimelineCard buildCard(int index, const TimelineEntry& entry, const TimelineCardInfo& info);
    QToolButton* buildBaselineToggle(int index);
    QToolButton* buildActionsButton(int index, const TimelineEntry& entry, const TimelineCardInfo& info);
    QString dateText(const TimelineEntry& entry, const TimelineCardInfo& info) const;
    void applyTheme();
    void styleCard(int index);

    QWidget* cardsRow_ = nullptr;
    QHBoxLayout* cardsLayout_ = nullptr;
    QLabel* caption_ = nullptr;
    QToolButton* badge_ = nullptr;
    QList<TimelineCard> cards_;
    int activeIndex_ = -1;
    int baselineIndex_ = 0;
    bool baselinePinned_ = false;
    bool darkMode_ = false;
};

/*
 * Shows whether a helmet design may go to manufacturing and collects the orthotist's
 * confirmations. A state passed to applySessionState is copied into lastState_, written to the
 * check boxes with their signals blocked, then drawn by refreshReadiness, which calls
 * showFitResults for the clearance rows and findings. User actions go the other way, as signals
 * only. The stored copy lets a unit or theme change redraw the readiness part without a new state
 * from the session. The verdict and the blocking items come from the state; the page itself judges
 * only how single figures are coloured.
 */
#include "ui/components/tools/HelmetValidateExportTool.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/PanelTexts.h"
#include "ui/components/tools/HelmetGateState.h"
#include "ui/components/tools/ToolPanelWidgets.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Stands for a figure that is not available, and also for an approver whose name is empty.
const QString kNoValue = QStringLiteral("\u2014");
// Value labels use three looks, neutral, good and bad, each with a light and a dark variant.
// Neutral means not judged, so a missing figure is not mistaken for a pass.
const QString kNeutralStyle = QStringLiteral("color:#0f172a;font-weight:600;");
const QString kGoodStyle = QStringLiteral("color:#047857;font-weight:600;");
const QString kBadStyle = QStringLiteral("color:#b91c1c;font-weight:600;");
const QString kDarkNeutralStyle = QStringLiteral("color:#e2e8f0;font-weight:600;");
const QString kDarkGoodStyle = QStringLiteral("color:#34d399;font-weight:600;");
const QString kDarkBadStyle = QStringLiteral("color:#f87171;font-weight:600;");
// The selector names the frame, so the border and background do not spread to the labels inside
// it. It works only while the card's object name is fitCard.
const QString kCardStyle
    = QStringLiteral("QFrame#fitCard{background:#f8fafc;border:1px solid #e2e8f0;border-radius:10px;}");
const QString kDarkCardStyle
    = QStringLiteral("QFrame#fitCard{background:#1e293b;border:1px solid #334155;border-radius:10px;}");
const QString kReadyBadgeStyle
    = QStringLiteral("color:#065f46;font-weight:700;font-size:12px;padding:6px 8px;"
                     "border:1px solid #a7f3d0;border-radius:8px;background:#ecfdf5;");
const QString kBlockedBadgeStyle
    = QStringLiteral("color:#991b1b;font-weight:700;font-size:12px;padding:6px 8px;"
                     "border:1px solid #fecaca;border-radius:8px;background:#fef2f2;");
const QString kSynostosisStyle
    = QStringLiteral("color:#b91c1c;font-weight:600;font-size:12px;padding:4px 6px;border:1px solid #fecaca;"
                     "border-radius:6px;background:#fef2f2;");
const QString kBlockersStyle = QStringLiteral("color:#b91c1c;font-size:12px;padding:4px 2px;");
const QString kDarkBlockersStyle = QStringLiteral("color:#f87171;font-size:12px;padding:4px 2px;");
// Name of the dynamic property that ties a text label to its check box; makeWrapCheckRow writes it
// and eventFilter reads it.
const char* const kWrapCheckProperty = "wrapCheck";

/// The fit's smallest clearance may dip this far (mm) into the head and still
/// count as clean: the noise band of the session's manufacturing gate.
constexpr double kGateClearanceNoiseBandMm = -0.15;
/// The thinnest wall the shell must keep, shown beside the measured one.
constexpr double kGateMinimumWallMm = 3.0;

// Text and colour are set together, so a label that turns from bad to good keeps nothing of its
// former look.
void showGateValue(QLabel* label, const QString& text, bool good, bool dark)
{
    label->setText(text);
    label->setStyleSheet(good ? (dark ? kDarkGoodStyle : kGoodStyle) : (dark ? kDarkBadStyle : kBadStyle));
}

void showNoGateValue(QLabel* label, bool dark)
{
    label->setText(kNoValue);
    label->setStyleSheet(dark ? kDarkNeutralStyle : kNeutralStyle);
}

QString gateText(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

} // namespace

HelmetValidateExportTool::HelmetValidateExportTool(QWidget* parent)
    : QWidget(parent)
{
    // The connections use the widgets that setupUi creates, so they come second.
    setupUi();
    setupConnections();
    // Figures are formatted into plain text in the current unit, so a unit change has to format
    // them again from the stored state. Before the first state there is nothing to redraw.
    connect(ortivex::measure::UnitNotifier::instance(), &ortivex::measure::UnitNotifier::unitChanged, this,
        [this] {
            if (lastState_)
                refreshReadiness(*lastState_);
        });
}

// Defined here, where HelmetGateState is a complete type, because destroying the owned lastState_
// needs its full definition.
HelmetValidateExportTool::~HelmetValidateExportTool() = default;

// Appends a caption and value pair to the card and returns the value label, which the caller keeps
// for later updates. The row starts with the dash in the neutral look.
QLabel* HelmetValidateExportTool::addResultRow(const char* captionKey, QWidget* card)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(Lang::tr(captionKey), card);
    caption->setStyleSheet(QStringLiteral("color:#64748b;"));
    auto* value = new QLabel(kNoValue, card);
    value->setStyleSheet(kNeutralStyle);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setWordWrap(true); // a long finding wraps instead of widening the page
    row->addWidget(caption, 0, Qt::AlignTop);
    row->addStretch(1);
    row->addWidget(value, 1);
    // The card must already have a QVBoxLayout, otherwise the cast yields null; setupUi installs
    // it before adding the first row.
    qobject_cast<QVBoxLayout*>(card->layout())->addLayout(row);
    return value;
}

QWidget* HelmetValidateExportTool::makeWrapCheckRow(QCheckBox* box, const QString& text, QWidget* parent)
{
    // A check box cannot wrap its text, so the text sits in a label beside it;
    // the label forwards clicks to the box through eventFilter.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* label = new QLabel(text, row);
    label->setWordWrap(true);
    // The tooltip is copied once, so it has to be set on the box before this call, as is done for
    // the suture and fit boxes. A later change on the box would not reach the label.
    label->setToolTip(box->toolTip());
    // Stored as QObject* because eventFilter reads the property back as exactly that type before
    // casting to QCheckBox.
    label->setProperty(kWrapCheckProperty, QVariant::fromValue<QObject*>(box));
    label->installEventFilter(this);
    // The row becomes the parent of the box, so both are shown, hidden and destroyed together.
    box->setParent(row);
    layout->addWidget(box, 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    return row;
}

void HelmetValidateExportTool::setupUi()
{
    // Wide enough in the tool dock for the longest output button.
    setProperty("toolDockWidth", 400);
    // The outer layout has no margins because the content widget inside the scroll area brings its
    // own.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With no horizontal bar, content wider than the page would be cut off. Wrapping labels and
    // the width from minimumSizeHint keep the content within view.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* content = new QWidget(scroll);
    // Kept because both size hints are taken from the content and not from the scroll area around
    // it.
    content_ = content;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    readinessBadge_ = new QLabel(content);
    readinessBadge_->setWordWrap(true);
    readinessBadge_->hide(); // empty until the first state
    layout->addWidget(readinessBadge_);

    auto* card = new QFrame(content);
    fitCard_ = card;
    card->setObjectName(QStringLiteral("fitCard"));
    card->setStyleSheet(kCardStyle);
    card->setProperty("tutorialId", QStringLiteral("tutorial.hsd.validate.railSummary"));
    // Must be in place before addResultRow, which looks up the card's layout to append to it.
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(10, 10, 10, 10);
    cardLayout->setSpacing(6);
    cardLayout->addWidget(makeSectionHeader("hsd_validate_fit_title", card));
    integrityValue_ = addResultRow("hsd_validate_row_integrity", card);
    partsValue_ = addResultRow("hsd_validate_row_parts", card);
    wallValue_ = addResultRow("hsd_validate_row_wall", card);
    minClearanceValue_ = addResultRow("hsd_validate_fit_min", card);
    medianClearanceValue_ = addResultRow("hsd_validate_fit_med", card);
    pressureAreaValue_ = addResultRow("hsd_validate_fit_col", card);
    deepestPressureValue_ = addResultRow("hsd_validate_fit_pen", card);
    donningValue_ = addResultRow("hsd_validate_row_donning", card);
    railSummaryLabel_ = new QLabel(Lang::tr("hsd_validate_rail_idle"), card);
    railSummaryLabel_->setWordWrap(true);
    railSummaryLabel_->setStyleSheet(hintLabelStyle());
    cardLayout->addWidget(railSummaryLabel_);
    fitWarningsLabel_ = new QLabel(card);
    fitWarningsLabel_->setWordWrap(true);
    fitWarningsLabel_->hide();
    cardLayout->addWidget(fitWarningsLabel_);
    layout->addWidget(card);

    measureButton_ = makeToolPanelButton(
        Lang::tr("hsd_validate_run_measure"), buttonStyle(true), "check", "#3b82f6", content);
    measureButton_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.validate.measureButton"));
    layout->addWidget(measureButton_);

    layout->addWidget(makeSectionHeader("hsd_validate_section_clinical", content));
    synostosisWarningLabel_ = new QLabel(content);
    synostosisWarningLabel_->setWordWrap(true);
    synostosisWarningLabel_->setStyleSheet(kSynostosisStyle);
    synostosisWarningLabel_->hide();
    layout->addWidget(synostosisWarningLabel_);

    // Takes a row from makeWrapCheckRow, makes its text bold and returns the same row so that the
    // calls can be nested. The row holds a single QLabel, so findChild needs no name.
    const auto boldRow = [](QWidget* row) {
        // The theme pass replaces the sheet; the font keeps the weight.
        auto* label = row->findChild<QLabel*>();
        label->setStyleSheet(QStringLiteral("font-weight:600;"));
        QFont font = label->font();
        font.setWeight(QFont::DemiBold);
        label->setFont(font);
        return row;
    };
    sutureCheck_ = new QCheckBox(content);
    sutureCheck_->setToolTip(Lang::tr("hsd_validate_cb_suture_tip"));
    sutureCheck_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.validate.sutureCheck"));
    layout->addWidget(boldRow(makeWrapCheckRow(sutureCheck_, Lang::tr("hsd_validate_cb_suture"), content)));

    layout->addWidget(makeSectionHeader("hsd_validate_checklist", content));
    // Creates the box, stores it in the member passed by reference and adds its row, so the calls
    // below also fix the order on screen.
    const auto addCheck = [&](QCheckBox*& box, const char* key) {
        box = new QCheckBox(content);
        layout->addWidget(makeWrapCheckRow(box, Lang::tr(key), content));
    };
    addCheck(alignCheck_, "hsd_validate_cb_align");
    addCheck(metricsCheck_, "hsd_validate_cb_metrics");
    addCheck(targetCheck_, "hsd_validate_cb_target");
    addCheck(trimZonesCheck_, "hsd_chk_trim_reviewed");
    addCheck(parentInfoCheck_, "hsd_validate_cb_parent");
    fitCheck_ = new QCheckBox(content);
    // The user cannot tick this box: its tick comes from checkFit in applySessionState. Being
    // disabled also stops clicks on its label, since eventFilter tests isEnabled.
    fitCheck_->setEnabled(false);
    fitCheck_->setToolTip(Lang::tr("hsd_validate_cb_fit_locked"));
    layout->addWidget(makeWrapCheckRow(fitCheck_, Lang::tr("hsd_validate_cb_fit_auto"), content));

    approvalCheck_ = new QCheckBox(content);
    approvalCheck_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.validate.approvalCheck"));
    layout->addWidget(boldRow(makeWrapCheckRow(approvalCheck_, Lang::tr("hsd_validate_approval"), content)));
    approvedByLabel_ = new QLabel(content);
    approvedByLabel_->setWordWrap(true);
    approvedByLabel_->setStyleSheet(hintLabelStyle());
    approvedByLabel_->hide();
    layout->addWidget(approvedByLabel_);
    approvalNoteEdit_ = new QLineEdit(content);
    approvalNoteEdit_->setPlaceholderText(Lang::tr("hsd_validate_note_ph"));
    layout->addWidget(approvalNoteEdit_);

    layout->addWidget(makeSectionHeader("hsd_validate_section_outputs", content));
    exportHelmetButton_ = makeToolPanelButton(
        Lang::tr("hsd_validate_export_helmet"), buttonStyle(true), "export", "#3b82f6", content);
    exportHelmetButton_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.validate.exportButton"));
    reportButton_ = makeToolPanelButton(
        Lang::tr("hsd_validate_report"), buttonStyle(false), "document", "#64748b", content);
    reportButton_->setToolTip(Lang::tr("hsd_validate_report_tip"));
    reportButton_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.validate.reportButton"));
    exportLocksButton_ = makeToolPanelButton(
        Lang::tr("hsd_validate_export_locks"), buttonStyle(false), "export", "#64748b", content);
    exportLocksButton_->setToolTip(Lang::tr("hsd_validate_export_locks_tip"));
    exportScanButton_ = makeToolPanelButton(
        Lang::tr("hsd_validate_export_scan"), buttonStyle(false), "export", "#64748b", content);
    for (QPushButton* button : {exportHelmetButton_, reportButton_, exportLocksButton_, exportScanButton_})
        layout->addWidget(button);

    blockersLabel_ = new QLabel(content);
    blockersLabel_->setWordWrap(true);
    blockersLabel_->setStyleSheet(kBlockersStyle);
    // Hidden until refreshReadiness finds at least one blocking item.
    blockersLabel_->hide();
    layout->addWidget(blockersLabel_);
    statusLabel_ = new QLabel(Lang::tr("hsd_validate_status_idle"), content);
    statusLabel_->setWordWrap(true);
    statusLabel_->setStyleSheet(hintLabelStyle());
    layout->addWidget(statusLabel_);
    layout->addStretch(1);

    // The content goes in once its layout is complete; the scroll area then owns it.
    scroll->setWidget(content);
}

void HelmetValidateExportTool::setupConnections()
{
    // Buttons are connected straight to signals of this page, so a click carries no data and
    // changes nothing here until a new state or status text arrives.
    connect(measureButton_, &QPushButton::clicked, this, &HelmetValidateExportTool::fitRequested);
    connect(sutureCheck_, &QCheckBox::toggled, this, &HelmetValidateExportTool::sutureConfirmChanged);
    // All six boxes share one slot because checklistChanged carries the whole list, not the single
    // box that changed.
    for (QCheckBox* box :
        {alignCheck_, metricsCheck_, targetCheck_, trimZonesCheck_, fitCheck_, parentInfoCheck_})
        connect(box, &QCheckBox::toggled, this, &HelmetValidateExportTool::emitChecklist);
    connect(approvalCheck_, &QCheckBox::toggled, this, &HelmetValidateExportTool::emitApproval);
    // editingFinished fires on Return or when the field loses focus, so typing a note does not
    // send an approval for every letter.
    connect(approvalNoteEdit_, &QLineEdit::editingFinished, this, &HelmetValidateExportTool::emitApproval);
    connect(reportButton_, &QPushButton::clicked, this, &HelmetValidateExportTool::reportRequested);
    connect(
        exportHelmetButton_, &QPushButton::clicked, this, &HelmetValidateExportTool::exportHelmetRequested);
    connect(exportScanButton_, &QPushButton::clicked, this, &HelmetValidateExportTool::exportScanRequested);
    connect(exportLocksButton_, &QPushButton::clicked, this, &HelmetValidateExportTool::exportLocksRequested);
}

// Lets a click on the wrapped text act like a click on its box. Watched objects without the
// property give a null box and fall through to the base class.
bool HelmetValidateExportTool::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (auto* box = qobject_cast<QCheckBox*>(watched->property(kWrapCheckProperty).value<QObject*>())) {
            // toggle emits toggled, so a click on the text takes the same path to the session as a
            // click on the box.
            if (box->isEnabled())
                box->toggle();
            // The release is consumed even when the box is disabled, so nothing else handles a
            // click on a locked row.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Sends the tick and the note as a pair whichever of them changed, so the receiver never has to
// combine a new value with an older one.
void HelmetValidateExportTool::emitApproval()
{
    Q_EMIT approvalChanged(approvalCheck_->isChecked(), approvalNoteEdit_->text());
}

void HelmetValidateExportTool::emitChecklist()
{
    // The argument order is that of the signal, with fit before parent information, while the page
    // shows them the other way round. All are booleans, so the compiler would not notice a swap.
    Q_EMIT checklistChanged(alignCheck_->isChecked(), metricsCheck_->isChecked(), targetCheck_->isChecked(),
        trimZonesCheck_->isChecked(), fitCheck_->isChecked(), parentInfoCheck_->isChecked());
}

// Reports the size of the content, so that a container can give the page enough room to show
// everything without scrolling.
QSize HelmetValidateExportTool::sizeHint() const
{
    return content_->sizeHint();
}

QSize HelmetValidateExportTool::minimumSizeHint() const
{
    // The width comes from the content because it cannot scroll sideways. The height comes from
    // the page's own layout, so the page may become shorter than its content and scroll
    // vertically.
    return {content_->minimumSizeHint().width(), QWidget::minimumSizeHint().height()};
}

void HelmetValidateExportTool::setStatusText(const QString& text)
{
    statusLabel_->setText(text);
}

void HelmetValidateExportTool::setDarkMode(bool dark)
{
    // Set before any redraw, since the refresh functions choose their colours from this flag.
    dark_ = dark;
    fitCard_->setStyleSheet(dark ? kDarkCardStyle : kCardStyle);
    // The theme pass gave every label the plain theme text; the warning,
    // blocker and hint lines keep their own look.
    synostosisWarningLabel_->setStyleSheet(kSynostosisStyle);
    blockersLabel_->setStyleSheet(dark ? kDarkBlockersStyle : kBlockersStyle);
    approvedByLabel_->setStyleSheet(hintLabelStyle());
    statusLabel_->setStyleSheet(hintLabelStyle());
    // Puts every value back to neutral first; the refresh below then colours those that have a
    // verdict. The median clearance gets its colour only here, because showFitResults changes
    // nothing but its text.
    for (QLabel* value : {integrityValue_, partsValue_, wallValue_, minClearanceValue_, medianClearanceValue_,
             pressureAreaValue_, deepestPressureValue_, donningValue_}) {
        value->setStyleSheet(dark ? kDarkNeutralStyle : kNeutralStyle);
    }
    // With a state, refreshReadiness also chooses the look of the rail summary. Without one the
    // label still shows its idle text and needs only the hint look.
    if (lastState_)
        refreshReadiness(*lastState_);
    else
        railSummaryLabel_->setStyleSheet(hintLabelStyle());
}

// Keeps a copy, so the caller's object may go away afterwards. The copy includes the blockers
// function, which later redraws call again.
void HelmetValidateExportTool::rememberState(const HelmetGateState& state)
{
    // Redraws pass the stored state itself, and this returns before it would be assigned to
    // itself.
    if (&state == lastState_.get())
        return;
    // Assigning into the existing object keeps its address, so references to *lastState_ held by
    // callers stay valid.
    if (lastState_)
        *lastState_ = state;
    else
        lastState_ = std::make_unique<HelmetGateState>(state);
}

// Writes a session state into the page. The tick boxes and the note are filled first, then the
// readiness part is redrawn from the stored copy.
void HelmetValidateExportTool::applySessionState(const HelmetGateState& state)
{
    rememberState(state);
    const HelmetGateState& s = *lastState_;
    // Without these blockers each setChecked could emit checklistChanged or approvalChanged while
    // some boxes still hold old values, sending a half-updated list back. They stay active until
    // the function returns.
    const QSignalBlocker blockAlign(alignCheck_);
    const QSignalBlocker blockMetrics(metricsCheck_);
    const QSignalBlocker blockTarget(targetCheck_);
    const QSignalBlocker blockTrim(trimZonesCheck_);
    const QSignalBlocker blockFit(fitCheck_);
    const QSignalBlocker blockParent(parentInfoCheck_);
    const QSignalBlocker blockApproval(approvalCheck_);
    const QSignalBlocker blockNote(approvalNoteEdit_);
    const QSignalBlocker blockSuture(sutureCheck_);

    alignCheck_->setChecked(s.checkAlign);
    metricsCheck_->setChecked(s.checkMetrics);
    targetCheck_->setChecked(s.checkTarget);
    trimZonesCheck_->setChecked(s.checkTrimZones);
    fitCheck_->setChecked(s.checkFit);
    parentInfoCheck_->setChecked(s.checkParentInfo);
    sutureCheck_->setChecked(s.sutureConfirmed);

    synostosisWarningLabel_->setVisible(s.synostosisFlagged);
    if (s.synostosisFlagged) {
        // The flags are captured by value because the text function may outlive this call. With a
        // right lambdoid and a sagittal finding, both texts are joined by "; "; lambdoidRight
        // counts only together with lambdoidFinding.
        paneltexts::showComposed(synostosisWarningLabel_,
            [lambdoid = s.lambdoidFinding, right = s.lambdoidRight, sagittal = s.sagittalFinding] {
                QStringList findings;
                if (lambdoid)
                    findings << Lang::tr(right ? "hsd_syn_lambdoid_right" : "hsd_syn_lambdoid_left");
                if (sagittal)
                    findings << Lang::tr("hsd_syn_sagittal");
                return Lang::tr("hsd_validate_synostosis_warn").arg(findings.join(QStringLiteral("; ")));
            });
    }

    approvalCheck_->setChecked(s.orthotistApproved);
    approvalNoteEdit_->setText(gateText(s.approvalNote));
    approvedByLabel_->setVisible(s.orthotistApproved);
    if (s.orthotistApproved) {
        const QString by = s.approvedBy.empty() ? kNoValue : gateText(s.approvedBy);
        // Both values go into one arg call, so a percent sign followed by a digit in the name is
        // not taken for the place of the time.
        paneltexts::showComposed(approvedByLabel_,
            [by, at = gateText(s.approvedAt)] { return Lang::tr("hsd_validate_approved_by").arg(by, at); });
    }

    refreshReadiness(s);
}

// Redraws everything that depends on figures, the unit or the theme, but leaves the check boxes
// and the note alone, so a unit change cannot undo what the user is typing.
void HelmetValidateExportTool::refreshReadiness(const HelmetGateState& s)
{
    using ortivex::measure::mm;
    showFitResults(s);

    // Either a built shell or a rail measurement is enough to fill the shell rows; with neither
    // they show the dash.
    const bool shellData = s.shellBuilt || s.railMeasured;
    if (!shellData)
        showNoGateValue(integrityValue_, dark_);
    else if (!s.productFailure.isEmpty())
        showGateValue(
            integrityValue_, Lang::tr("hsd_validate_integrity_failed").arg(s.productFailure), false, dark_);
    else if (s.shellClosed)
        showGateValue(integrityValue_, Lang::tr("hsd_validate_integrity_closed"), true, dark_);
    else
        showGateValue(
            integrityValue_, Lang::trForCount("hsd_validate_integrity_open", s.openEdgeLoops).arg(s.openEdgeLoops), false, dark_);

    if (shellData) {
        // Counts 0 and 1 both read as a single part. Only exactly 2 main pieces are shown as good,
        // so 3 gives the figure in the bad colour. Lock pieces add a suffix but do not affect the
        // colour.
        QString parts = s.partsCount < 2 ? Lang::tr("hsd_validate_parts_single")
                                         : Lang::tr("hsd_validate_parts_value").arg(s.partsCount);
        if (s.lockPartsCount > 0)
            parts += Lang::trForCount("hsd_validate_parts_lock_suffix", s.lockPartsCount).arg(s.lockPartsCount);
        showGateValue(partsValue_, parts, s.partsCount == 2, dark_);
    } else {
        showNoGateValue(partsValue_, dark_);
    }

    // The wall figure is shown for a closed shell only. Its colour follows wallOk from the state,
    // while the minimum of 3 mm is only printed next to it, so changing that constant would not
    // change the verdict.
    if (shellData && s.shellClosed) {
        showGateValue(wallValue_,
            Lang::tr("hsd_validate_wall_value").arg(mm(s.thinnestWallMm), mm(kGateMinimumWallMm)), s.wallOk,
            dark_);
        // The lambda captures the state by value, so it stays usable after this call. With no
        // excluded lid seats it returns an empty string, which leaves no tooltip.
        paneltexts::showComposed(
            wallValue_,
            [=] {
                return s.excludedLockSeats > 0
                    ? Lang::tr("hsd_validate_wall_excluded_tip").arg(s.excludedLockSeats)
                    : QString();
            },
            "toolTip");
    } else {
        showNoGateValue(wallValue_, dark_);
        // Removes the tooltip of an earlier closed shell, which would otherwise remain beside the
        // dash.
        wallValue_->setToolTip(QString());
    }

    // The tests run from no assessment to blocked. An undercut of 4 mm is good once the opening is
    // verified, and otherwise appears in the bad colour with its figure; at 0 or less the opening
    // is not considered.
    if (!s.donningAssessed)
        showNoGateValue(donningValue_, dark_);
    else if (s.undercutMm <= 0.0)
        showGateValue(donningValue_, Lang::tr("hsd_validate_donning_none"), true, dark_);
    else if (s.openingVerified)
        showGateValue(donningValue_, Lang::tr("hsd_validate_donning_open"), true, dark_);
    else
        showGateValue(
            donningValue_, Lang::tr("hsd_validate_donning_blocked").arg(mm(s.undercutMm)), false, dark_);

    // The line below the rows shows the idle hint without shell data, disappears for a closed
    // shell and asks for attention in red while edges are open. The style is set with each text
    // because the label is shared by both.
    if (!shellData) {
        railSummaryLabel_->setText(Lang::tr("hsd_validate_rail_idle"));
        railSummaryLabel_->setStyleSheet(hintLabelStyle());
        railSummaryLabel_->show();
    } else if (s.shellClosed) {
        railSummaryLabel_->hide();
    } else {
        paneltexts::showComposed(
            railSummaryLabel_, [=] { return Lang::tr("hsd_validate_open_hint").arg(s.openEdgeLoops); });
        railSummaryLabel_->setStyleSheet(QStringLiteral("color:#b91c1c;font-size:12px;"));
        railSummaryLabel_->show();
    }

    // Produced anew at each refresh, so the items follow the current unit. The test is needed
    // because calling an empty std::function throws.
    const QStringList blockers = s.blockers ? s.blockers() : QStringList();
    if (blockers.isEmpty()) {
        blockersLabel_->clear();
        blockersLabel_->hide();
    } else {
        // join puts bullets only between items, so the first one is added in front: two items
        // become two lines, each starting with a bullet.
        blockersLabel_->setText(QStringLiteral("\u2022 ") + blockers.join(QStringLiteral("\n\u2022 ")));
        blockersLabel_->show();
    }

    readinessBadge_->show();
    // The badge follows the ready flag, not the length of the list; the list supplies only the
    // count in the blocked text.
    if (s.ready) {
        readinessBadge_->setText(Lang::tr("hsd_validate_ready"));
        readinessBadge_->setStyleSheet(kReadyBadgeStyle);
    } else {
        paneltexts::showComposed(readinessBadge_, [=] {
            return Lang::trForCount("hsd_validate_blocked_count", blockers.size()).arg(blockers.size());
        });
        readinessBadge_->setStyleSheet(kBlockedBadgeStyle);
    }
    // The tooltip repeats the blocking items at the button itself and is cleared when the design
    // is ready. Whether the button is enabled is not changed here.
    exportHelmetButton_->setToolTip(s.ready ? QString() : blockers.join(QLatin1Char('\n')));
}

// Draws the clearance and pressure rows and the findings of the fit check. It stores the state
// first, so it also works when called without refreshReadiness.
void HelmetValidateExportTool::showFitResults(const HelmetGateState& state)
{
    using ortivex::measure::mm;
    rememberState(state);
    const HelmetGateState& s = *lastState_;

    // Figures need a fit that has both run and is valid; otherwise all four rows return to the
    // dash, so that no numbers of an earlier fit remain.
    if (s.fitValid && s.fitRun) {
        // A clearance of -0.10 mm is still good because it lies within the -0.15 mm band, while
        // -0.20 mm is bad.
        showGateValue(minClearanceValue_, mm(s.fitMinClearanceMm),
            s.fitMinClearanceMm >= kGateClearanceNoiseBandMm, dark_);
        // The median is informative only and has no limit, so just its text changes.
        medianClearanceValue_->setText(mm(s.fitMedianClearanceMm));
        // The state holds mm² and the formatter takes cm², hence the division: 250 mm² becomes 2.5
        // cm². The colour depends on the collision count, not on this area.
        const QString area = ortivex::measure::areaCm2Value(s.fitCollisionAreaMm2 / 100.0, 1)
            + QLatin1Char(' ') + ortivex::measure::areaSuffix();
        showGateValue(pressureAreaValue_, area, s.fitCollisionCount == 0, dark_);
        showGateValue(
            deepestPressureValue_, mm(s.fitDeepestPenetrationMm), s.fitDeepestPenetrationMm <= 0.0, dark_);
    } else {
        showNoGateValue(minClearanceValue_, dark_);
        medianClearanceValue_->setText(kNoValue);
        showNoGateValue(pressureAreaValue_, dark_);
        showNoGateValue(deepestPressureValue_, dark_);
    }

    QStringList lines;
    // Validity is not required here, so the findings of a fit that ran without a valid result are
    // still listed.
    if (s.fitRun) {
        for (const HelmetGateFinding& finding : s.fitFindings) {
            if (finding.code == "COLLISION")
                continue; // the pressure rows show collisions
            // The code in lower case forms the translation key: "LOOSE_HOLD" becomes
            // "hsd_fitw_loose_hold". A result equal to the key counts as no translation, and the
            // session's own message is shown instead.
            const QByteArray key = "hsd_fitw_" + QByteArray::fromStdString(finding.code).toLower();
            QString line = Lang::tr(key.constData());
            if (line == QString::fromUtf8(key))
                line = gateText(finding.message);
            lines << QStringLiteral("\u2022 ") + line;
        }
    }
    // The text is set even when there are no lines, which clears the findings of an earlier fit
    // from the hidden label.
    fitWarningsLabel_->setVisible(!lines.isEmpty());
    fitWarningsLabel_->setText(lines.join(QLatin1Char('\n')));
    if (!lines.isEmpty())
        fitWarningsLabel_->setStyleSheet(QStringLiteral("color:#b45309;font-size:12px;"));
}

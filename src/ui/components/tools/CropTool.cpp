// The crop panel's cutting part: the drawing, selection and processing
// sections, their setters and the show and hide handling. The trim-line
// sections live in CropToolTrimLines.cpp.
#include "ui/components/tools/CropTool.h"

#include "scene/Lang.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/PanelTexts.h"
#include "ui/components/tools/CropToolParts.h"
#include "ui/components/tools/ToolPanelWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QHideEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using croptool::hintLabel;

// Set by showApplyBlocked; the next setApplyInProgress(true) puts the blue sheet back.
const QString kRedBarStyle = QStringLiteral(
    "QProgressBar{background:#fee2e2;border:none;border-radius:5px;min-height:10px;max-height:10px;}"
    "QProgressBar::chunk{background:#ef4444;border-radius:5px;}");

// The layout is installed on the box, which then owns it. Zero margins keep nested boxes from
// adding to the panel's own inset.
QVBoxLayout* boxLayout(QWidget* box)
{
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    return layout;
}

QPushButton* button(const char* key, bool primary, const char* icon, QWidget* parent)
{
    return makeToolPanelButton(Lang::tr(key), buttonStyle(primary), icon, primary ? "#3b82f6" : "#64748b", parent);
}

} // namespace

// The order matters: the connections need the widgets to exist, and until updateSectionVisibility
// runs none of the three sections has been hidden.
CropTool::CropTool(QWidget* parent)
    : QWidget(parent)
{
    setupUi();
    setupConnections();
    updateSectionVisibility();
}

void CropTool::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);

    // ① Draw, ② Apply, then the trim-line sections.
    m_drawSection = new QWidget(this);
    m_drawSection->setObjectName(QStringLiteral("cropDrawSection"));
    QVBoxLayout* draw = boxLayout(m_drawSection);
    draw->addWidget(makeSectionHeader("dlg_crop_step_draw", m_drawSection));
    m_drawHint = hintLabel(Lang::tr("crop_hint_draw"), m_drawSection);
    m_drawHint->setObjectName(QStringLiteral("cropDrawHint"));
    draw->addWidget(m_drawHint);
    m_bandCutButton = button("dlg_crop_band_cut", false, "crop", m_drawSection);
    m_bandCutButton->setToolTip(Lang::tr("dlg_crop_band_cut_tip"));
    m_bandCutButton->setProperty("tutorialId", QStringLiteral("tutorial.crop.bandCutButton"));
    draw->addWidget(m_bandCutButton);

    m_bandBox = new QWidget(m_drawSection);
    m_bandBox->setObjectName(QStringLiteral("cropBandBox"));
    QVBoxLayout* band = boxLayout(m_bandBox);
    band->addWidget(hintLabel(Lang::tr("dlg_crop_band_cut_hint"), m_bandBox));
    auto* widthRow = new QHBoxLayout;
    widthRow->setContentsMargins(0, 0, 0, 0);
    widthRow->setSpacing(4);
    auto* widthName = new QLabel(Lang::tr("hsd_metric_width"), m_bandBox);
    widthName->setStyleSheet(QStringLiteral("QLabel { color:#475569; font-size:11px; }"));
    widthRow->addWidget(widthName);
    m_bandWidth = new LengthSpinBox(m_bandBox);
    m_bandWidth->setObjectName(QStringLiteral("cropBandWidth"));
    m_bandWidth->setRange(0.2, 50.0);
    m_bandWidth->setMmDecimals(1);
    m_bandWidth->setMmSingleStep(0.5);
    m_bandWidth->setValue(2.0);
    widthRow->addWidget(m_bandWidth, 1);
    band->addLayout(widthRow);
    m_bandApplyButton = button("dlg_crop_band_cut_apply", true, "check", m_bandBox);
    m_bandApplyButton->setProperty("tutorialId", QStringLiteral("tutorial.crop.bandCutApplyButton"));
    // Enabled through setBandCutReady, and only while the band cut is active.
    m_bandApplyButton->setEnabled(false);
    band->addWidget(m_bandApplyButton);
    m_bandCancelButton = makeToolPanelButton(Lang::tr("dlg_crop_band_cut_cancel"), buttonStyle(false), "close",
                                             "#64748b", m_bandBox);
    m_bandCancelButton->setObjectName(QStringLiteral("cropBandCancelButton"));
    band->addWidget(m_bandCancelButton);
    // Stays hidden until setBandCutActive(true).
    m_bandBox->hide();
    draw->addWidget(m_bandBox);

    draw->addWidget(makeSectionHeader("dlg_crop_step_apply", m_drawSection));
    m_applyButton = button("apply_crop", true, "check", m_drawSection);
    m_applyButton->setToolTip(Lang::tr("crop_hint_draw"));
    m_applyButton->setProperty("tutorialId", QStringLiteral("tutorial.crop.applyButton"));
    m_applyButton->setObjectName(QStringLiteral("tutorial.insoles.crop.applyButton"));
    // updateApplyCropEnabled turns it on once there is a usable line.
    m_applyButton->setEnabled(false);
    draw->addWidget(m_applyButton);
    m_restartButton = button("crop_restart", false, "cleanup", m_drawSection);
    m_restartButton->setObjectName(QStringLiteral("cropRestartButton"));
    m_restartButton->setEnabled(false);
    draw->addWidget(m_restartButton);
    // The layout handed over belongs to the draw section, so whatever is added to it appears and
    // vanishes with that section.
    setupTrimLineUi(draw);
    layout->addWidget(m_drawSection);

    // Choosing the part to keep.
    m_selectionSection = new QWidget(this);
    m_selectionSection->setObjectName(QStringLiteral("cropSelectionSection"));
    QVBoxLayout* selection = boxLayout(m_selectionSection);
    m_selectionHint = hintLabel(Lang::tr("crop_hint_selection"), m_selectionSection);
    m_selectionHint->setObjectName(QStringLiteral("cropSelectionHint"));
    selection->addWidget(m_selectionHint);
    m_toggleButton = button("toggle_selection", false, "crop", m_selectionSection);
    m_toggleButton->setProperty("tutorialId", QStringLiteral("tutorial.crop.toggleSelectionButton"));
    selection->addWidget(m_toggleButton);
    m_confirmButton = button("confirm", true, "check", m_selectionSection);
    m_confirmButton->setProperty("tutorialId", QStringLiteral("tutorial.crop.confirmButton"));
    m_confirmButton->setObjectName(QStringLiteral("tutorial.insoles.crop.confirmButton"));
    selection->addWidget(m_confirmButton);
    m_backButton = button("crop_back_to_spline", false, "edit", m_selectionSection);
    m_backButton->setObjectName(QStringLiteral("cropBackButton"));
    selection->addWidget(m_backButton);
    layout->addWidget(m_selectionSection);

    // A running or queued cut.
    m_processingSection = new QWidget(this);
    m_processingSection->setObjectName(QStringLiteral("cropProcessingSection"));
    QVBoxLayout* processing = boxLayout(m_processingSection);
    processing->addWidget(hintLabel(Lang::tr("crop_processing_hint"), m_processingSection));
    m_progressLabel = hintLabel(Lang::tr("crop_in_progress"), m_processingSection);
    m_progressLabel->setObjectName(QStringLiteral("cropProgressLabel"));
    processing->addWidget(m_progressLabel);
    m_progressBar = new QProgressBar(m_processingSection);
    m_progressBar->setObjectName(QStringLiteral("cropProgressBar"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    m_progressBar->setStyleSheet(croptool::blueBarStyle());
    processing->addWidget(m_progressBar);
    m_cancelButton =
        makeToolPanelButton(Lang::tr("crop_cancel"), destructiveButtonStyle(), "close", "#ef4444", m_processingSection);
    m_cancelButton->setObjectName(QStringLiteral("cropCancelButton"));
    processing->addWidget(m_cancelButton);
    layout->addWidget(m_processingSection);

    // Takes up the spare height, so the one visible section stays at the top of the panel.
    layout->addStretch();
}

// The panel does no cutting itself: the clicks connected here leave as request signals, and the
// outcome comes back through the setters. Cancel takes a detour through cancelClicked because the
// panel must change its own widgets first.
void CropTool::setupConnections()
{
    connect(m_bandCutButton, &QPushButton::clicked, this, &CropTool::bandCutActivateRequested);
    // Connected after setupUi has set the starting width, so that first value is not emitted here.
    // setBandCutActive(true) announces it instead.
    connect(m_bandWidth, &QDoubleSpinBox::valueChanged, this, &CropTool::bandCutWidthChanged);
    connect(m_bandApplyButton, &QPushButton::clicked, this, &CropTool::bandCutConfirmRequested);
    connect(m_bandCancelButton, &QPushButton::clicked, this, &CropTool::bandCutCancelRequested);
    connect(m_applyButton, &QPushButton::clicked, this, &CropTool::applyCropRequested);
    connect(m_restartButton, &QPushButton::clicked, this, &CropTool::newCropRequested);
    connect(m_toggleButton, &QPushButton::clicked, this, &CropTool::toggleCropSelectionRequested);
    connect(m_confirmButton, &QPushButton::clicked, this, &CropTool::confirmCropRequested);
    connect(m_backButton, &QPushButton::clicked, this, &CropTool::backToSplineRequested);
    connect(m_cancelButton, &QPushButton::clicked, this, &CropTool::cancelClicked);
    setupTrimLineConnections();
}

// Leaves the processing section up, since the cut may need time to stop. The section goes away
// with setApplyInProgress(false) or when the page is left.
void CropTool::cancelClicked()
{
    // Stays disabled until the next cut starts, so one cut is cancelled once.
    m_cancelButton->setEnabled(false);
    m_progressLabel->setText(Lang::tr("crop_cancelling"));
    Q_EMIT cancelCropRequested();
}

// Shows exactly one of the three sections. Processing wins over selection, and drawing is what
// remains: with both flags set only the processing section shows, and the selection returns once
// m_applyInProgress is cleared. Call this after changing either flag.
void CropTool::updateSectionVisibility()
{
    m_processingSection->setVisible(m_applyInProgress);
    m_selectionSection->setVisible(!m_applyInProgress && m_selectionVisible);
    m_drawSection->setVisible(!m_applyInProgress && !m_selectionVisible);
}

// Needs a line that is either a closed loop or a ready open line, and that has not been consumed.
// With m_loopClosed and m_lineConsumed both true the button is off; clearing m_lineConsumed alone
// turns it on again, because the other flags are kept.
void CropTool::updateApplyCropEnabled()
{
    m_applyButton->setEnabled(!m_lineConsumed && (m_loopClosed || m_openLineReady));
}

// Starting a cut undoes whatever the last run, cancel or showApplyBlocked left behind: a disabled
// Cancel button, a red bar, a full value or an old message. Ending one only switches the section,
// so the bar keeps its last look until the next start.
void CropTool::setApplyInProgress(bool running)
{
    m_applyInProgress = running;
    if (running) {
        m_cancelButton->setEnabled(true);
        m_progressBar->setStyleSheet(croptool::blueBarStyle());
        m_progressBar->setRange(0, 100);
        m_progressBar->setValue(0);
        paneltexts::showComposed(m_progressLabel, [=] { return Lang::tr("crop_progress_fmt").arg(0); });
    }
    updateSectionVisibility();
}

// Borrows the processing section for a message by setting m_applyInProgress, with a full red bar
// and Cancel switched off. The flag also keeps showEvent from starting a new drawing. The section
// stays up until setApplyInProgress(false) or until the page is left.
void CropTool::showApplyBlocked(const QString& text)
{
    m_applyInProgress = true;
    m_cancelButton->setEnabled(false);
    m_progressBar->setStyleSheet(kRedBarStyle);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(100);
    m_progressLabel->setText(text);
    updateSectionVisibility();
}

// QProgressBar ignores a value outside its range, so an unclamped 130 would leave the bar where it
// was while the label said 130. Clamped, both show 100, and -5 shows as 0.
void CropTool::setApplyProgress(int percent)
{
    const int clamped = std::clamp(percent, 0, 100);
    m_progressBar->setValue(clamped);
    paneltexts::showComposed(m_progressLabel, [=] { return Lang::tr("crop_progress_fmt").arg(clamped); });
}

// An empty text keeps the message already shown. The label sits in the processing section, so the
// text is seen only while that section is up.
void CropTool::setStatusText(const QString& text)
{
    if (!text.isEmpty())
        m_progressLabel->setText(text);
}

// Opening the selection puts the general hint back, because setSelectionStatus may have left the
// text of an earlier region there. Call setSelectionStatus after this, or its text is lost. During
// a cut the flag is only remembered.
void CropTool::setSelectionControlsVisible(bool visible)
{
    m_selectionVisible = visible;
    if (visible)
        m_selectionHint->setText(Lang::tr("crop_hint_selection"));
    updateSectionVisibility();
}

// The index counts from 0 and the text from 1: index 0 of 3 fills the format with 1 and 3. The
// legend follows on a second line.
void CropTool::setSelectionStatus(int index, int count)
{
    paneltexts::showComposed(m_selectionHint, [=] {
        return Lang::tr("crop_selected_region_fmt").arg(index + 1).arg(count) + QLatin1Char('\n')
            + Lang::tr("crop_preview_legend");
    });
}

// Either this or setOpenLineReady is enough for Apply; the two flags are kept apart, so clearing
// one does not clear the other.
void CropTool::setLoopClosed(bool closed)
{
    m_loopClosed = closed;
    updateApplyCropEnabled();
}

void CropTool::setOpenLineReady(bool ready)
{
    m_openLineReady = ready;
    updateApplyCropEnabled();
}

// Blocks Apply without forgetting whether the line was closed or ready.
void CropTool::setLineConsumed(bool consumed)
{
    m_lineConsumed = consumed;
    updateApplyCropEnabled();
}

// Independent of the Apply rule: a line that is drawn but neither closed nor ready can still be
// restarted.
void CropTool::setLineDrawn(bool drawn)
{
    m_restartButton->setEnabled(drawn);
}

// Swaps the band cut button for the box with width, apply and cancel. The flag is set before the
// width is emitted, so a receiver that answers at once with setBandCutReady(true) is heard.
void CropTool::setBandCutActive(bool active)
{
    m_bandCutActive = active;
    m_bandBox->setVisible(active);
    m_bandCutButton->setEnabled(!active);
    // Sends the current width, such as the initial 2.0, because the spin box reports only changes
    // and the receiver may not have had a value yet. Switching off also drops readiness, so it
    // must be reported anew after the next activation.
    if (active)
        Q_EMIT bandCutWidthChanged(m_bandWidth->value());
    else
        m_bandApplyButton->setEnabled(false);
}

// A true that arrives while the band cut is inactive is dropped, not remembered: activate first,
// then report ready.
void CropTool::setBandCutReady(bool ready)
{
    m_bandApplyButton->setEnabled(ready && m_bandCutActive);
}

// Asks for drawing to start whenever the page is opened with neither a cut nor a selection in the
// way.
void CropTool::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window restored from the task bar shows the page again spontaneously:
    // the drawing then goes on as it was, it is not started anew.
    if (event->spontaneous())
        return;
    if (m_applyInProgress || m_selectionVisible)
        return; // a running cut or an open selection must not restart drawing
    // Waits for the event loop and then checks again, because the state can change in between: a
    // page shown and hidden again at once must not start a drawing. With this as context, the call
    // is dropped if the panel is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && !m_applyInProgress && !m_selectionVisible)
            Q_EMIT cropActivateRequested();
    });
}

// Returns the panel to its starting state when the page is left. The width of the band cut is not
// reset, so the user finds the last one again.
void CropTool::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Minimising the window hides the page spontaneously; the loop, a running
    // cut and the trim lines must survive that. Only leaving the page resets.
    if (event->spontaneous())
        return;
    // The request to clear goes out only if a trim line kind is set, and before the panel switches
    // its own display of the lines off.
    if (m_trimLineKind != TrimLineKind::None) {
        Q_EMIT trimLineAutoClearRequested();
        setLinesShown(false);
    }
    // From here on only the panel's own flags and widgets change; no signal goes out. Clearing
    // these first two flags is what lets the next showEvent ask for a new drawing.
    m_applyInProgress = false;
    m_selectionVisible = false;
    m_insoleManualMode = false;
    m_loopClosed = false;
    m_openLineReady = false;
    m_lineConsumed = false;
    setLineDrawn(false);
    m_bandCutActive = false;
    m_bandBox->hide();
    m_bandCutButton->setEnabled(true);
    m_bandApplyButton->setEnabled(false);
    // Both updates read the flags cleared above, so they must come last. Apply ends up disabled,
    // and the draw section is the one that appears when the page is next shown.
    updateApplyCropEnabled();
    updateSectionVisibility();
}

/*
 * Builds the scan status page and the landmark page, turns the user's clicks into request signals,
 * and shows the state that comes back through the setters. Buttons and the torso guide both lead
 * to `selectLandmark`, which moves `activeLandmark_` without a signal; the click handlers then
 * emit the pick request themselves. Hovering either of them writes `hoveredLandmark_`, and
 * `refreshLandmarkGuide` combines the two indices into one picture and one help text. The setters
 * use the page widgets without a null check, so both pages must be built before any of them is
 * called.
 */
#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "ui/components/PanelTexts.h"
#include "ui/components/scoliosis/ScoliosisTorsoGuideWidget.h"
#include "ui/dialogs/DialogProvider.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

// Pages 0 (scan status) and 1 (landmarks and pelvic alignment) of the clinical
// panel. Picking happens in the 3D view: the page only names the landmark being
// picked and shows what the workflow reports back.

namespace scoliosis::ui {

namespace {

// Translation key and tutorial id of one landmark button. `createLandmarksPage` reads the table
// below by landmark index, so it needs at least `kLandmarkCount` entries, in that order.
struct LandmarkButtonInfo {
    const char* textKey;
    const char* tutorialId;
};

/// In landmark index order; the first three are required.
constexpr LandmarkButtonInfo kLandmarkButtons[] = {
    {"scg_lm_btn_c7", "tutorial.scoliosis.lmC7"},
    {"scg_lm_btn_asis_l", "tutorial.scoliosis.lmAsisL"},
    {"scg_lm_btn_asis_r", "tutorial.scoliosis.lmAsisR"},
    {"scg_lm_btn_pubis", "tutorial.scoliosis.lmPubis"},
    {"scg_lm_axilla_l", "tutorial.scoliosis.lmAxillaL"},
    {"scg_lm_axilla_r", "tutorial.scoliosis.lmAxillaR"},
    {"scg_lm_btn_crest_l", "tutorial.scoliosis.lmCrestL"},
    {"scg_lm_btn_crest_r", "tutorial.scoliosis.lmCrestR"},
    {"scg_lm_troch_l", "tutorial.scoliosis.lmTrochL"},
    {"scg_lm_troch_r", "tutorial.scoliosis.lmTrochR"},
};

// Counts the leading entries of the table above. It only feeds the number shown in the count
// label; whether the set is complete is told to `setLandmarkState` by its caller.
constexpr int kRequiredLandmarks = 3;

// Placeholder for an angle that has not been measured: shown from the start and again after
// `clearCase`.
QString noAngle()
{
    return QStringLiteral("--°");
}

} // namespace

QWidget* ScoliosisClinicalPanel::createImportPage()
{
    // The layout arrives already attached to a new page widget, so that widget is fetched back as
    // the parent of everything below and is what the caller receives.
    QVBoxLayout* layout = newPageLayout();
    QWidget* content = layout->parentWidget();

    auto* box = new QGroupBox(Lang::tr("scg_import_box_title"), content);
    auto* form = new QFormLayout(box);
    meshStatusLabel_ = withTutorialId(
        new QLabel(Lang::tr("scg_import_mesh_waiting"), box), "tutorial.scoliosis.meshStatus");
    meshStatusLabel_->setWordWrap(true);
    form->addRow(Lang::tr("scg_mesh_status"), meshStatusLabel_);
    form->addRow(makeHintLabel(Lang::tr("scg_import_hint"), box));
    form->addRow(makeHelpToggle(ScoliosisTorsoGuideWidget::pageHelpHtml(0), box));
    pageStatusLabels_[0] = makeStatusLabel(box);
    form->addRow(pageStatusLabels_[0]);

    layout->addWidget(box);
    layout->addStretch(1);
    return content;
}

QWidget* ScoliosisClinicalPanel::createLandmarksPage()
{
    QVBoxLayout* layout = newPageLayout();
    QWidget* content = layout->parentWidget();

    auto* pickBox = new QGroupBox(Lang::tr("scg_lm_box_title"), content);
    auto* pickLayout = new QVBoxLayout(pickBox);
    pickLayout->addWidget(makeHintLabel(Lang::tr("scg_lm_hint"), pickBox));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    // Two buttons to a row: index 4 goes to row 2, column 0 and index 5 to row 2, column 1, which
    // puts the left and right axilla side by side.
    for (int i = 0; i < kLandmarkCount; ++i) {
        const LandmarkButtonInfo& info = kLandmarkButtons[i];
        auto* button = withTutorialId(new QPushButton(Lang::tr(info.textKey), pickBox), info.tutorialId);
        button->setCheckable(true);
        button->setProperty("landmark", true);
        button->setCursor(Qt::PointingHandCursor);
        // Buttons have no hover signal, so their enter and leave events are caught in
        // `eventFilter`.
        button->installEventFilter(this);
        // `clicked` comes from the user and not from `setChecked`, so checking a button in code
        // never requests a pick.
        connect(button, &QPushButton::clicked, this,
            [this, i](bool checked) { onLandmarkButtonClicked(i, checked); });
        grid->addWidget(button, i / 2, i % 2);
        landmarkButtons_[static_cast<std::size_t>(i)] = button;
    }
    pickLayout->addLayout(grid);

    autoCameraCheck_ = withTutorialId(
        new QCheckBox(Lang::tr("scg_lm_auto_camera"), pickBox), "tutorial.scoliosis.autoCamera");
    // Set before the connection below, so the start value is not announced as a user change.
    autoCameraCheck_->setChecked(true);
    autoCameraCheck_->setToolTip(Lang::tr("scg_lm_auto_camera_tip"));
    connect(autoCameraCheck_, &QCheckBox::toggled, this, &ScoliosisClinicalPanel::autoCameraToggled);
    pickLayout->addWidget(autoCameraCheck_);

    landmarkGuide_
        = withTutorialId(new ScoliosisTorsoGuideWidget(ScoliosisTorsoGuideWidget::Landmarks, pickBox),
            "tutorial.scoliosis.landmarkGuide");
    torsoGuides_.append(landmarkGuide_);
    connect(landmarkGuide_, &ScoliosisTorsoGuideWidget::landmarkClicked, this,
        &ScoliosisClinicalPanel::onGuideLandmarkClicked);
    // The guide reports hovering through the same index as the buttons, so pointing at either one
    // highlights the same landmark and shows the same help.
    connect(landmarkGuide_, &ScoliosisTorsoGuideWidget::landmarkHovered, this, [this](int which) {
        hoveredLandmark_ = which;
        refreshLandmarkGuide();
    });
    pickLayout->addWidget(landmarkGuide_);

    landmarkHelpLabel_ = new QLabel(pickBox);
    landmarkHelpLabel_->setObjectName(QStringLiteral("scoliosisHelp"));
    landmarkHelpLabel_->setTextFormat(Qt::RichText);
    landmarkHelpLabel_->setWordWrap(true);
    landmarkHelpLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pickLayout->addWidget(landmarkHelpLabel_);

    auto* actions = new QHBoxLayout;
    autoEstimateButton_ = withTutorialId(makeSecondaryButton(Lang::tr("scg_lm_auto_estimate"), pickBox),
        "tutorial.scoliosis.autoEstimateButton");
    connect(
        autoEstimateButton_, &QPushButton::clicked, this, &ScoliosisClinicalPanel::autoLandmarksRequested);
    clearLandmarksButton_ = withTutorialId(
        makeSecondaryButton(Lang::tr("common_clear"), pickBox), "tutorial.scoliosis.clearLandmarksButton");
    connect(
        clearLandmarksButton_, &QPushButton::clicked, this, &ScoliosisClinicalPanel::onClearLandmarksClicked);
    actions->addWidget(autoEstimateButton_, 2);
    actions->addWidget(clearLandmarksButton_, 1);
    pickLayout->addLayout(actions);

    landmarkCountLabel_ = makeStatusLabel(pickBox);
    landmarkCountLabel_->setText(Lang::tr("scg_lm_none_selected"));
    pickLayout->addWidget(landmarkCountLabel_);
    layout->addWidget(pickBox);

    auto* alignBox = withTutorialId(
        new QGroupBox(Lang::tr("scg_app_box_title"), content), "tutorial.scoliosis.alignStatus");
    auto* form = new QFormLayout(alignBox);
    alignStatusLabel_ = new QLabel(Lang::tr("scg_app_waiting"), alignBox);
    alignStatusLabel_->setWordWrap(true);
    form->addRow(Lang::tr("scg_status"), alignStatusLabel_);
    pelvicObliquityLabel_ = new QLabel(noAngle(), alignBox);
    form->addRow(Lang::tr("scg_pelvic_obliquity"), pelvicObliquityLabel_);
    trunkTiltLabel_ = new QLabel(noAngle(), alignBox);
    form->addRow(Lang::tr("scg_trunk_tilt"), trunkTiltLabel_);
    alignButton_ = withTutorialId(
        new QPushButton(Lang::tr("scg_app_align_btn"), alignBox), "tutorial.scoliosis.alignButton");
    // Stays disabled until `setLandmarkState` reports the required landmarks as complete.
    alignButton_->setEnabled(false);
    alignButton_->setCursor(Qt::PointingHandCursor);
    alignButton_->setToolTip(Lang::tr("scg_app_align_tip"));
    connect(alignButton_, &QPushButton::clicked, this, &ScoliosisClinicalPanel::alignRequested);
    form->addRow(alignButton_);
    form->addRow(makeHelpToggle(ScoliosisTorsoGuideWidget::pageHelpHtml(1), alignBox));
    pageStatusLabels_[1] = makeStatusLabel(alignBox);
    form->addRow(pageStatusLabels_[1]);
    layout->addWidget(alignBox);
    layout->addWidget(createTrunkCropBox(content));
    layout->addStretch(1);

    // Fills the help label for the first time; it has to come after both the guide and the label
    // exist.
    refreshLandmarkGuide();
    return content;
}

// Makes `which` the single checked button; -1 matches no index and so unchecks them all. Nothing
// is emitted here, which lets both the click handlers and `setActiveLandmark` use it.
void ScoliosisClinicalPanel::selectLandmark(int which)
{
    activeLandmark_ = which;
    for (int i = 0; i < kLandmarkCount; ++i) {
        QPushButton* button = landmarkButtons_[static_cast<std::size_t>(i)];
        if (button->isChecked() != (i == which)) {
            // Keeps a check mark moved by code from being reported as a toggle.
            const QSignalBlocker block(button);
            button->setChecked(i == which);
        }
    }
    refreshLandmarkGuide();
}

// A hovered landmark takes precedence over the active one for the help text. With 2 active and 5
// hovered the help describes 5; once the pointer leaves, hovered is -1 and the text returns to 2.
// With neither, the general overview is shown.
void ScoliosisClinicalPanel::refreshLandmarkGuide()
{
    landmarkGuide_->setActiveLandmark(activeLandmark_);
    landmarkGuide_->setHoveredLandmark(hoveredLandmark_);
    const int shown = hoveredLandmark_ >= 0 ? hoveredLandmark_ : activeLandmark_;
    // Handed over as a function, not a finished string, so the text can be composed again in
    // another language. `shown` is copied because the function may run after this method has
    // returned.
    paneltexts::showComposed(landmarkHelpLabel_, [shown] {
        return shown >= 0 ? ScoliosisTorsoGuideWidget::landmarkHelpHtml(shown)
                          : ScoliosisTorsoGuideWidget::overviewHtml();
    });
}

void ScoliosisClinicalPanel::onLandmarkButtonClicked(int which, bool checked)
{
    // The button has already toggled when the click arrives, so an unchecked state means the
    // active landmark was clicked again: -1 then asks for picking to stop.
    const int picked = checked ? which : -1;
    selectLandmark(picked);
    Q_EMIT pickLandmarkRequested(picked);
}

void ScoliosisClinicalPanel::onGuideLandmarkClicked(int which)
{
    if (which < 0)
        return;
    // The guide carries no checked state, so the toggle is worked out from `activeLandmark_`:
    // clicking 3 while 3 is active gives -1, clicking 4 gives 4.
    const int picked = which == activeLandmark_ ? -1 : which;
    selectLandmark(picked);
    Q_EMIT pickLandmarkRequested(picked);
}

void ScoliosisClinicalPanel::onClearLandmarksClicked()
{
    // Asks first only when there is something to lose, a ready landmark set or a design, and No is
    // the default answer. Otherwise the request goes out at once.
    if (landmarksReady_ || hasDesign_) {
        const auto answer = ortivex::ui::DialogProvider::instance().question(this, Lang::tr("common_clear"),
            Lang::tr("scg_lm_clear_confirm"), QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    selectLandmark(-1);
    Q_EMIT clearLandmarksRequested();
}

// Watches the landmark buttons for hovering. It only observes: the event always goes on to the
// base class, so the buttons keep their own hover behaviour.
bool ScoliosisClinicalPanel::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (type == QEvent::Enter || type == QEvent::Leave) {
        const auto it = std::find(landmarkButtons_.begin(), landmarkButtons_.end(), watched);
        if (it != landmarkButtons_.end()) {
            // The position in `landmarkButtons_` is the landmark index; leaving a button resets it
            // to -1.
            hoveredLandmark_ = type == QEvent::Enter ? static_cast<int>(it - landmarkButtons_.begin()) : -1;
            refreshLandmarkGuide();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ScoliosisClinicalPanel::setMeshInfo(const QString& text)
{
    meshStatusLabel_->setText(text);
}

void ScoliosisClinicalPanel::setLandmarkState(
    const QList<bool>& placed, bool requiredComplete, bool aligned, bool setReady, const QString& message)
{
    int requiredPlaced = 0;
    for (int i = 0; i < kLandmarkCount; ++i) {
        // `placed` may be shorter than the button list; a landmark without an entry counts as not
        // placed.
        const bool isPlaced = i < placed.size() && placed[i];
        if (isPlaced && i < kRequiredLandmarks)
            ++requiredPlaced;
        QPushButton* button = landmarkButtons_[static_cast<std::size_t>(i)];
        button->setProperty("placed", isPlaced);
        // Qt does not re-evaluate style sheet rules when a dynamic property changes, so without
        // this pair the button would keep its old look.
        button->style()->unpolish(button);
        button->style()->polish(button);
    }
    // Remembered because `onClearLandmarksClicked` uses it to decide whether to ask for
    // confirmation.
    landmarksReady_ = setReady;
    updateLandmarkHint();
    alignButton_->setEnabled(requiredComplete);
    autoEstimateButton_->setEnabled(requiredComplete);
    landmarkGuide_->setPlacedLandmarks(placed);

    // `aligned` is tested first, so an aligned scan never falls back to the ready or waiting text,
    // whatever `requiredComplete` says.
    const char* alignKey = aligned ? (setReady ? "scg_app_aligned_set_ready" : "scg_app_aligned")
                                   : (requiredComplete ? "scg_app_ready" : "scg_app_waiting");
    alignStatusLabel_->setText(Lang::tr(alignKey));
    // Only indices 0 to 2 enter the count: with entries 0, 2 and 3 placed, the label reports 2. A
    // message, if there is one, is shown together with that count.
    paneltexts::showComposed(landmarkCountLabel_, [message, requiredPlaced] {
        return message.isEmpty() ? Lang::tr("scg_lm_required_count").arg(requiredPlaced)
                                 : Lang::tr("scg_lm_message_required").arg(message).arg(requiredPlaced);
    });
}

// Lets the workflow move the selection without getting a pick request back. Any index outside the
// landmark range clears it.
void ScoliosisClinicalPanel::setActiveLandmark(int which)
{
    selectLandmark(which >= 0 && which < kLandmarkCount ? which : -1);
}

void ScoliosisClinicalPanel::setAlignmentResult(bool aligned, double pelvicObliquityDeg, double trunkTiltDeg)
{
    // An unaligned result leaves the labels as they are; `clearCase` is what puts the placeholders
    // back.
    if (!aligned)
        return;
    // Decimal separator of the interface language; both follow a language change.
    paneltexts::showComposed(pelvicObliquityLabel_, [pelvicObliquityDeg] {
        return QStringLiteral("%1° → 0°").arg(ortivex::measure::number(pelvicObliquityDeg, 1));
    });
    paneltexts::showComposed(trunkTiltLabel_, [trunkTiltDeg] {
        return Lang::tr("scg_trunk_tilt_corrected").arg(ortivex::measure::number(trunkTiltDeg, 1));
    });
}

void ScoliosisClinicalPanel::clearCase()
{
    paneltexts::showComposed(pelvicObliquityLabel_, [] { return noAngle(); });
    paneltexts::showComposed(trunkTiltLabel_, [] { return noAngle(); });
    clearAnalysis();
    setTrunkCropSuggestion(false, {}, 0);
    // Filling the fields with default clinical data changes their values, and `syncing_` marks
    // those changes as not made by the user.
    syncing_ = true;
    showClinicalData(scoliosis::ClinicalData {});
    syncing_ = false;
    for (int page = 0; page < kPageCount; ++page)
        setPageStatus(page, true, {});
}

} // namespace scoliosis::ui

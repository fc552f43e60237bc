/*
 * Assembles the panel's eight pages and handles what they share: navigation, status lines, busy
 * display and design edits. A change in a bound field goes through bindSpin to applyDesignEdit,
 * which alters design_, passes it to the brace maps and the correction guide, and then emits
 * designEdited at once or through the preview and commit timers. The flags syncing_, hasDesign_
 * and shellBusy_ decide there whether an edit counts. Page widgets may be null, so the shared
 * methods test the pointers before use.
 */
#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"

#include "scene/Lang.h"
#include "tools/scoliosis/geometry/CorrectionField.h"
#include "tools/scoliosis/geometry/VertebraLabel.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/SpinScrubber.h"
#include "ui/components/scoliosis/ScoliosisBraceMapWidget.h"
#include "ui/components/scoliosis/ScoliosisTorsoGuideWidget.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace scoliosis::ui {

ScoliosisClinicalPanel::ScoliosisClinicalPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("scoliosisClinicalPanel"));
    previewTimer_.setSingleShot(true);
    previewTimer_.setInterval(kPreviewDelayMs);
    commitTimer_.setSingleShot(true);
    commitTimer_.setInterval(kCommitDelayMs);
    clinicalTimer_.setSingleShot(true);
    clinicalTimer_.setInterval(kClinicalDelayMs);
    busyTimer_.setSingleShot(true);
    busyTimer_.setInterval(kBusyDelayMs);
    // The timers carry no values: each handler sends design_ as it stands at the timeout, so a
    // burst of changes ends in one signal with the newest state.
    connect(&previewTimer_, &QTimer::timeout, this, [this] {
        if (hasDesign_)
            Q_EMIT designEdited(design_, false);
    });
    connect(&commitTimer_, &QTimer::timeout, this, [this] {
        if (hasDesign_)
            Q_EMIT designEdited(design_, true);
    });

    buildUi();
    setProperty("tutorialId", QStringLiteral("tutorial.scoliosis.panel"));
    applyStyle(darkMode_);
}

void ScoliosisClinicalPanel::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);

    pages_ = new QStackedWidget(this);
    // The position in this table is the page index used by setCurrentPage and pageStatusLabel, so
    // reordering entries also moves the page numbers tested elsewhere, such as page 2 for the
    // visits.
    QWidget* (ScoliosisClinicalPanel::*const builders[kPageCount])() = {
        &ScoliosisClinicalPanel::createImportPage,
        &ScoliosisClinicalPanel::createLandmarksPage,
        &ScoliosisClinicalPanel::createAnalysisPage,
        &ScoliosisClinicalPanel::createDesignPage,
        &ScoliosisClinicalPanel::createPadsPage,
        &ScoliosisClinicalPanel::createTrimPage,
        &ScoliosisClinicalPanel::createCustomPage,
        &ScoliosisClinicalPanel::createFinalPage,
    };
    // pages_ must already exist here, because wrapPageInScroll makes it the parent of each scroll
    // area.
    for (auto builder : builders)
        pages_->addWidget(wrapPageInScroll((this->*builder)()));

    busyRow_ = new QWidget(this);
    busyRow_->setObjectName(QStringLiteral("scoliosisBusyRow"));
    auto* busyLayout = new QHBoxLayout(busyRow_);
    busyLayout->setContentsMargins(0, 0, 0, 0);
    auto* busyLabel = new QLabel(Lang::tr("scg_busy_computing"), busyRow_);
    busyLabel->setObjectName(QStringLiteral("scoliosisHint"));
    auto* busyBar = new QProgressBar(busyRow_);
    // An empty range of 0 to 0 makes Qt show a moving busy indicator instead of a percentage.
    busyBar->setRange(0, 0);
    busyBar->setTextVisible(false);
    busyBar->setFixedHeight(6);
    busyLayout->addWidget(busyLabel, 0);
    busyLayout->addWidget(busyBar, 1);
    busyRow_->hide();
    connect(&busyTimer_, &QTimer::timeout, busyRow_, &QWidget::show);

    needLandmarksLabel_ = makeStatusLabel(this);
    needLandmarksLabel_->setProperty("error", true);
    needLandmarksLabel_->hide();

    layout->addWidget(busyRow_);
    layout->addWidget(needLandmarksLabel_);
    layout->addWidget(pages_);

    SpinScrubber::attachAll(this, Lang::tr("scg_scrub_tip"));
}

// --- navigation and status -------------------------------------------------

void ScoliosisClinicalPanel::setCurrentPage(int page)
{
    if (page >= 0 && page < pages_->count())
        pages_->setCurrentIndex(page);
    currentPage_ = page;
    updateLandmarkHint();
    // There is no early return for an unchanged page, so calling this again with page 2 requests
    // the visits again. A key of blanks only counts as empty.
    if (page == 2 && visitKeyEdit_) {
        const QString key = visitKeyEdit_->text().trimmed();
        if (!key.isEmpty())
            Q_EMIT visitListRequested(key);
    }
}

void ScoliosisClinicalPanel::updateLandmarkHint()
{
    // Pages 0 and 1 are where the landmarks get set, so the warning starts at page 2. It reads
    // currentPage_ and not the visible page, so an index of 8 also shows it.
    if (currentPage_ >= 2 && !landmarksReady_) {
        needLandmarksLabel_->setText(Lang::tr("scg_need_landmarks_hint"));
        needLandmarksLabel_->show();
    } else {
        needLandmarksLabel_->clear();
        needLandmarksLabel_->hide();
    }
}

void ScoliosisClinicalPanel::setPageStatus(int page, bool ok, const QString& text)
{
    QLabel* label = pageStatusLabel(page);
    if (!label)
        return;
    if (text.isEmpty())
        label->clear();
    else
        label->setText(
            QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" · ") + text);
    label->setProperty("error", !ok);
    // The error colour is an attribute rule of the style sheet: re-polish so it applies now.
    label->style()->unpolish(label);
    label->style()->polish(label);
}

QLabel* ScoliosisClinicalPanel::pageStatusLabel(int page) const
{
    // The lower bound has to be tested before the cast, since -1 would turn into a huge unsigned
    // index. The result can also be null for a valid page whose label was not created, which is
    // why setPageStatus checks it.
    return page >= 0 && page < kPageCount ? pageStatusLabels_[static_cast<std::size_t>(page)] : nullptr;
}

// --- design edits ------------------------------------------------------------

void ScoliosisClinicalPanel::bindSpin(
    QDoubleSpinBox* spin, const std::function<void(scoliosis::BraceDesign&, double)>& apply)
{
    // The outer lambda copies `apply` because the connection outlives this call. The inner one may
    // hold it by reference, since applyDesignEdit runs the edit before it returns.
    connect(spin, &QDoubleSpinBox::valueChanged, this, [this, apply](double value) {
        applyDesignEdit([&apply, value](scoliosis::BraceDesign& d) { apply(d, value); }, false);
    });
}

void ScoliosisClinicalPanel::applyDesignEdit(const DesignEdit& edit, bool commit)
{
    // Writing a widget from code also fires its change signal. The syncing_ test keeps such writes
    // from coming back as user edits, which would restart the timers and report a design nobody
    // changed.
    if (syncing_ || !hasDesign_ || shellBusy_)
        return;
    edit(design_);
    // Each map keeps its own copy of the design, so it needs the edited one now and not after the
    // workflow answers. The heights passed are the stored ones, not recomputed here, and a map
    // leaves out a pad that has no height entry.
    for (ScoliosisBraceMapWidget* map : {padMap_, trimMap_, featuresMap_}) {
        if (map)
            map->setDesign(design_, padHeights_, strapLevels_);
    }
    updateCorrectionGuide();
    // design_ already contains every earlier uncommitted change, so a direct commit covers them,
    // and stopping both timers prevents a second report of the same state.
    if (commit) {
        previewTimer_.stop();
        commitTimer_.stop();
        Q_EMIT designEdited(design_, true);
    } else {
        // Starting a running timer restarts it, so both delays count from the last change. Edits
        // at 0, 100 and 200 ms give one preview at 340 ms and one commit at 1000 ms.
        previewTimer_.start();
        commitTimer_.start();
    }
}

void ScoliosisClinicalPanel::updateCorrectionGuide()
{
    if (!correctionGuide_)
        return;
    // The guide draws one thoracic apex (T1-T12) and one lumbar apex (1-5 = L1-L5).
    const int thoracicApex = std::clamp(analysis_.mainThoracic.apexLevel, 1, 12);
    // Levels run on from T12 = 12 to L1 = 13, so level 14 becomes 2 (L2). An apex above the lumbar
    // spine is drawn at L1: level 11 gives -1, which is clamped to 1.
    const int lumbarApex = std::clamp(analysis_.thoracolumbar.apexLevel - 12, 1, 5);
    correctionGuide_->setCurveInfo(thoracicApex, lumbarApex);
    // The signed values depend on analysis_ as well as on the design, so the guide needs this
    // refresh after a change of either one.
    const auto signedCorrection = CorrectionField::signedParameters(analysis_, design_.correction);
    correctionGuide_->setCorrection(design_.correction.lockPelvis, signedCorrection.thoracicShift,
        signedCorrection.thoracicDerotation, signedCorrection.lumbarShift, signedCorrection.lumbarDerotation);
}

void ScoliosisClinicalPanel::flushPendingCommit()
{
    // An inactive timer means that no commit is waiting. The busy check in applyDesignEdit only
    // holds back new edits, while a timer already running would still fire during a shell build;
    // flushing beforehand avoids that.
    if (!commitTimer_.isActive())
        return;
    commitTimer_.stop();
    // Same rule as the timer's own timeout: no edit leaves without a valid design.
    if (hasDesign_)
        Q_EMIT designEdited(design_, true);
}

// --- busy state --------------------------------------------------------------

void ScoliosisClinicalPanel::setDesignBusy(bool busy)
{
    if (!busy) {
        busyTimer_.stop();
        busyRow_->hide();
        return;
    }
    // Repeated calls with true must not restart the delay: busy at 0 ms and again at 100 ms still
    // shows the row at 150 ms. isHidden() tests the row's own state, whereas isVisible() would
    // also be false while the whole panel is not on screen.
    if (busyRow_->isHidden() && !busyTimer_.isActive())
        busyTimer_.start();
}

void ScoliosisClinicalPanel::setShellBusy(bool busy)
{
    shellBusy_ = busy;
    updateShellControls();
}

void ScoliosisClinicalPanel::updateShellControls()
{
    // Qt hands the focus of a widget being disabled to the next one in the
    // chain: after "Build Solid Shell" that was the block width field, its
    // text selected, so the next key or wheel turn changed the mould block.
    // A control that loses its focus this way leaves the page without one.
    const auto enable = [](QWidget* control, bool enabled) {
        if (!control)
            return;
        // The first case covers a container such as padEditor_, where a child field holds the
        // focus; the second covers a button that holds it itself.
        if (!enabled && control->isAncestorOf(QApplication::focusWidget()))
            QApplication::focusWidget()->clearFocus();
        else if (!enabled && control->hasFocus())
            control->clearFocus();
        // Must come after the focus was cleared, because Qt moves the focus on during the
        // disabling itself.
        control->setEnabled(enabled);
    };
    // Each state is computed anew from all its conditions, so the end of a shell build does not
    // enable a control that another condition still blocks. The STL export, for example, stays off
    // while braceExportBlocked_ is set, which is its start value.
    enable(buildShellButton_, !shellBusy_ && hasDesign_);
    enable(exportStlButton_, !shellBusy_ && !braceExportBlocked_);
    enable(exportReportButton_, !shellBusy_);
    enable(padEditor_, !shellBusy_ && selectedPad_ >= 0);
}

// --- tutorial ------------------------------------------------------------------

void ScoliosisClinicalPanel::ensureTutorialTargetVisible(const QString& tutorialId)
{
    if (tutorialId.isEmpty())
        return;
    // The search covers descendants only, so the panel's own tutorial id finds nothing here.
    const auto children = findChildren<QWidget*>(QString(), Qt::FindChildrenRecursively);
    const auto target = std::find_if(children.begin(), children.end(),
        [&tutorialId](const QWidget* w) { return w->property("tutorialId").toString() == tutorialId; });
    if (target == children.end())
        return;
    // Climbs to the nearest enclosing scroll area and moves only that one. The current page is not
    // switched, so a target on another page stays out of sight until setCurrentPage shows it.
    for (QWidget* up = (*target)->parentWidget(); up; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
            scroll->ensureWidgetVisible(*target, 0, 24);
            return;
        }
    }
}

// --- shared builders -----------------------------------------------------------

QScrollArea* ScoliosisClinicalPanel::wrapPageInScroll(QWidget* page)
{
    auto* scroll = new QScrollArea(pages_);
    // The page follows the width of the viewport, which the layout relies on because the
    // horizontal scroll bar is switched off below.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setObjectName(QStringLiteral("scoliosisPageScroll"));
    scroll->setWidget(page);
    return scroll;
}

QLabel* ScoliosisClinicalPanel::makeStatusLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("scoliosisStatus"));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel* ScoliosisClinicalPanel::makeHintLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("scoliosisHint"));
    return label;
}

QPushButton* ScoliosisClinicalPanel::makeSecondaryButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setProperty("secondary", true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QDoubleSpinBox* ScoliosisClinicalPanel::makeSpin(
    QWidget* parent, int decimals, const QString& suffix, double min, double max, double step)
{
    QDoubleSpinBox* spin = nullptr;
    // Trimming lets both "mm" and " mm" select the length box. The suffix is not passed on to it,
    // as the unit it displays can change.
    if (suffix.trimmed() == QLatin1String("mm")) {
        auto* length = new LengthSpinBox(parent);
        length->setMmDecimals(decimals);
        length->setRange(min, max);
        length->setMmSingleStep(step);
        spin = length;
    } else {
        spin = new QDoubleSpinBox(parent);
        // The decimals come before the range because QDoubleSpinBox rounds its limits to the
        // current decimals: with the default of 2, a limit of 0.128 would become 0.13.
        spin->setDecimals(decimals);
        spin->setRange(min, max);
        spin->setSingleStep(step);
        spin->setSuffix(suffix);
    }
    // Typing 120 then reports one value on Enter or loss of focus, instead of 1, 12 and 120, so
    // bindSpin never applies half-typed numbers to the design.
    spin->setKeyboardTracking(false);
    return spin;
}

QWidget* ScoliosisClinicalPanel::makeHelpToggle(const QString& html, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* toggle = new QToolButton(box);
    toggle->setObjectName(QStringLiteral("scoliosisHelpToggle"));
    toggle->setCheckable(true);
    toggle->setAutoRaise(true);
    toggle->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setText(Lang::tr("scg_help_toggle_closed"));
    auto* help = new QLabel(html, box);
    help->setObjectName(QStringLiteral("scoliosisHelp"));
    help->setTextFormat(Qt::RichText);
    help->setWordWrap(true);
    help->setTextInteractionFlags(Qt::TextSelectableByMouse);
    help->hide();
    layout->addWidget(toggle, 0, Qt::AlignLeft);
    layout->addWidget(help);
    // Both captured widgets are children of `box`, which is also the connection's context, so the
    // handler ends together with them. The label starts hidden to match the unchecked button and
    // its closed text.
    connect(toggle, &QToolButton::toggled, box, [toggle, help](bool open) {
        help->setVisible(open);
        toggle->setText(Lang::tr(open ? "scg_help_toggle_open" : "scg_help_toggle_closed"));
    });
    return box;
}

QString ScoliosisClinicalPanel::levelName(int level)
{
    return QString::fromStdString(scoliosis::vertebraLabel(level));
}

void ScoliosisClinicalPanel::fillLevelCombo(QComboBox* box)
{
    // Read the level from the item data, not from the index: in a box that was empty before, T1
    // has index 0 but data 1, and L5 has index 16 but data 17.
    for (int level = 1; level <= 17; ++level)
        box->addItem(levelName(level), level);
}

QString ScoliosisClinicalPanel::rigoTypeName(int code)
{
    // The array position is the type code, so 0 gives the first key, 8 the last, and 9 falls
    // through to "Rigo ?". New entries have to follow the numbering of the codes.
    static constexpr const char* kKeys[] = {"scg_rigo_a1", "scg_rigo_a2", "scg_rigo_a3", "scg_rigo_b1",
        "scg_rigo_b2", "scg_rigo_c1", "scg_rigo_c2", "scg_rigo_e1", "scg_rigo_e2"};
    // Tested before the range check so that the no-curve code gets its own text and is never
    // treated as an array index or an unknown type.
    if (code == scoliosis::kRigoNoCurve)
        return Lang::tr("scg_no_curve");
    if (code < 0 || code >= static_cast<int>(std::size(kKeys)))
        return QStringLiteral("Rigo ?");
    return Lang::tr(kKeys[code]);
}

} // namespace scoliosis::ui

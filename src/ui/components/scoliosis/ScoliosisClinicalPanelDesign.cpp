/*
 * Builds page 3 from four boxes and holds the combo and check box helpers that other pages use as
 * well. Changes to the correction and wear mode go through applyDesignEdit into design_, while
 * template, preview and section choices leave the panel as signals. refreshDesignWidgets is the
 * way back: it writes design_ into the maps and the widgets of the pages, with syncing_ set so
 * that handlers can tell a refresh from a user's action. The correction table drives both
 * directions, so its order and that of correctionSpins_ must agree.
 */
#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"

#include "scene/Lang.h"
#include "tools/scoliosis/geometry/BraceTemplates.h"
#include "ui/components/scoliosis/ScoliosisBraceMapWidget.h"
#include "ui/components/scoliosis/ScoliosisTorsoGuideWidget.h"
#include "ui/components/tools/SliceContourView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

// Page 3 of the clinical panel: templates, correction, preview options and
// the cross-section; and the refresh that writes every design widget.

namespace scoliosis::ui {

namespace {

/// Item data prefix of a clinic template in the template combo.
constexpr QLatin1String kDesignUserTemplatePrefix {"user:"};
/// Level the cross-section starts at (T8).
constexpr int kDesignDefaultSectionLevel = 8;

/// One correction magnitude: its row, its field and its spin box's range.
/// Magnitudes are stored exactly as entered; the guide signs them per curve side.
struct DesignCorrectionRow {
    const char* labelKey;
    const char* tutorialId; ///< null: none
    const char* suffix; ///< " mm" gives a length spin box
    double min;
    double max;
    // Returns a reference, so one function serves both ways: the spin box's binding writes through
    // it and the refresh reads through it. The table's lambdas capture nothing, which lets them
    // convert to this plain pointer.
    double& (*field)(scoliosis::BraceCorrection&);
};

// A row's position is also its index in correctionSpins_. The shifts and derotations of the curves
// start at 0, as they are magnitudes; the sagittal and pelvis rows span zero because their sign is
// part of the entered value.
constexpr DesignCorrectionRow kDesignCorrectionRows[] = {
    {"scg_corr_th_shift", "tutorial.scoliosis.thoracicShift", " mm", 0.0, 30.0,
        [](scoliosis::BraceCorrection& c) -> double& { return c.thoracicShift; }},
    {"scg_corr_th_derot", "tutorial.scoliosis.thoracicDerotation", " °", 0.0, 20.0,
        [](scoliosis::BraceCorrection& c) -> double& { return c.thoracicDerotation; }},
    {"scg_corr_lu_shift", nullptr, " mm", 0.0, 25.0,
        [](scoliosis::BraceCorrection& c) -> double& { return c.lumbarShift; }},
    {"scg_corr_lu_derot", nullptr, " °", 0.0, 15.0,
        [](scoliosis::BraceCorrection& c) -> double& { return c.lumbarDerotation; }},
    {"scg_corr_sagittal", nullptr, " mm", -10.0, 10.0,
        [](scoliosis::BraceCorrection& c) -> double& { return c.sagittalThoracic; }},
    {"scg_corr_pelvis", nullptr, " mm", -15.0, 15.0,
        [](scoliosis::BraceCorrection& c) -> double& { return c.pelvisShift; }},
};

} // namespace

QWidget* ScoliosisClinicalPanel::createDesignPage()
{
    QVBoxLayout* layout = newPageLayout();
    QWidget* content = layout->parentWidget();
    layout->addWidget(createTemplateBox(content));
    layout->addWidget(createCorrectionBox(content));
    layout->addWidget(createPreviewBox(content));
    layout->addWidget(createSectionBox(content));
    layout->addStretch(1);
    return content;
}

QWidget* ScoliosisClinicalPanel::createTemplateBox(QWidget* parent)
{
    auto* box
        = withTutorialId(new QGroupBox(Lang::tr("scg_tpl_box"), parent), "tutorial.scoliosis.templateBox");
    auto* boxLayout = new QVBoxLayout(box);

    templateCombo_ = withTutorialId(new QComboBox(box), "tutorial.scoliosis.templateCombo");
    // Puts the built-in templates in before any user templates are known. The combo must already
    // exist, and the delete button does not yet, so this has to stay ahead of the connection
    // below.
    setUserTemplates({});
    boxLayout->addWidget(templateCombo_);

    auto* generate = withTutorialId(
        new QPushButton(Lang::tr("scg_tpl_generate"), box), "tutorial.scoliosis.generateButton");
    generate->setCursor(Qt::PointingHandCursor);
    boxLayout->addWidget(generate);

    auto* nameRow = new QHBoxLayout;
    templateNameEdit_ = withTutorialId(new QLineEdit(box), "tutorial.scoliosis.templateName");
    templateNameEdit_->setPlaceholderText(Lang::tr("scg_tpl_name_placeholder"));
    auto* save = withTutorialId(
        makeSecondaryButton(Lang::tr("scg_tpl_save"), box), "tutorial.scoliosis.templateSaveButton");
    templateDeleteButton_ = makeSecondaryButton(Lang::tr("scg_tpl_delete"), box);
    nameRow->addWidget(templateNameEdit_, 2);
    nameRow->addWidget(save, 1);
    nameRow->addWidget(templateDeleteButton_, 1);
    boxLayout->addLayout(nameRow);

    auto* fileRow = new QHBoxLayout;
    auto* importButton = makeSecondaryButton(Lang::tr("scg_design_import"), box);
    designExportButton_ = withTutorialId(
        makeSecondaryButton(Lang::tr("scg_design_export"), box), "tutorial.scoliosis.designExportButton");
    fileRow->addWidget(importButton);
    fileRow->addWidget(designExportButton_);
    boxLayout->addLayout(fileRow);
    boxLayout->addWidget(makeHintLabel(Lang::tr("scg_tpl_hint"), box));

    // Refills block the combo's signals, so this follows the user's choice only.
    connect(templateCombo_, &QComboBox::currentIndexChanged, this, [this] {
        templateDeleteButton_->setEnabled(
            templateCombo_->currentData().toString().startsWith(kDesignUserTemplatePrefix));
        // A closed combo does not show the tooltip of its current item, so the item's description
        // is copied to the combo itself.
        templateCombo_->setToolTip(templateCombo_->currentData(Qt::ToolTipRole).toString());
    });
    // Sends the whole id, with the prefix of a clinic template still on it, so the receiver can
    // tell the two kinds apart.
    connect(generate, &QPushButton::clicked, this,
        [this] { Q_EMIT autoDesignRequested(templateCombo_->currentData().toString()); });
    connect(save, &QPushButton::clicked, this, &ScoliosisClinicalPanel::onTemplateSaveClicked);
    connect(templateDeleteButton_, &QPushButton::clicked, this, [this] {
        // The button may still be enabled for a built-in template after a refill.
        const QString id = templateCombo_->currentData().toString();
        // Here the prefix is cut off, unlike for generating: "user:Demo" is sent as "Demo". A
        // built-in id is ignored.
        if (id.startsWith(kDesignUserTemplatePrefix))
            Q_EMIT templateDeleteRequested(id.mid(kDesignUserTemplatePrefix.size()));
    });
    connect(importButton, &QPushButton::clicked, this, &ScoliosisClinicalPanel::importDesignFileRequested);
    connect(
        designExportButton_, &QPushButton::clicked, this, &ScoliosisClinicalPanel::exportDesignFileRequested);
    return box;
}

QWidget* ScoliosisClinicalPanel::createCorrectionBox(QWidget* parent)
{
    auto* box
        = withTutorialId(new QGroupBox(Lang::tr("scg_corr_box"), parent), "tutorial.scoliosis.correctionBox");
    auto* form = new QFormLayout(box);
    for (const DesignCorrectionRow& row : kDesignCorrectionRows) {
        // The suffix is decoded as UTF-8 because the degree sign takes more than one byte.
        QDoubleSpinBox* spin = makeSpin(box, 1, QString::fromUtf8(row.suffix), row.min, row.max, 0.5);
        if (row.tutorialId)
            withTutorialId(spin, row.tutorialId);
        // Copies the function pointer into the lambda, so the binding does not depend on the loop
        // variable.
        bindSpin(spin, [field = row.field](scoliosis::BraceDesign& d, double v) { field(d.correction) = v; });
        form->addRow(Lang::tr(row.labelKey), spin);
        // Appended in table order, which refreshDesignPageWidgets relies on. This method must run
        // once per panel: a second run would add boxes whose index lies past the end of the table.
        correctionSpins_.push_back(spin);
    }

    lockPelvisCheck_
        = withTutorialId(new QCheckBox(Lang::tr("scg_lock_pelvis"), box), "tutorial.scoliosis.lockPelvis");
    form->addRow(lockPelvisCheck_);
    // Item order must match the numeric values of WearMode, since the index is cast to it below
    // and cast back on refresh.
    wearModeCombo_ = makeKeyCombo(box, {"scg_wear_full", "scg_wear_night"});
    form->addRow(Lang::tr("scg_wear_mode"), wearModeCombo_);
    form->addRow(makeHintLabel(Lang::tr("scg_corr_hint"), box));
    correctionGuide_
        = withTutorialId(new ScoliosisTorsoGuideWidget(ScoliosisTorsoGuideWidget::Correction, box),
            "tutorial.scoliosis.derotationGuide");
    // The guide is held twice: in the list shared by the torso guides, and by its own pointer for
    // this page.
    torsoGuides_.append(correctionGuide_);
    form->addRow(correctionGuide_);

    bindCheck(lockPelvisCheck_, [](scoliosis::BraceDesign& d, bool on) { d.correction.lockPelvis = on; });
    bindCombo(wearModeCombo_,
        [](scoliosis::BraceDesign& d, int index) { d.wearMode = static_cast<scoliosis::WearMode>(index); });
    return box;
}

QWidget* ScoliosisClinicalPanel::createPreviewBox(QWidget* parent)
{
    auto* box = new QGroupBox(Lang::tr("scg_preview_box"), parent);
    auto* form = new QFormLayout(box);
    // The index goes out unchanged in previewOptionsChanged: 0 for deviation, 1 for clearance, 2
    // for plain. Reordering the items changes what the receiver is told.
    previewColorCombo_ = withTutorialId(
        makeKeyCombo(box, {"scg_preview_deviation", "scg_preview_clearance", "scg_preview_plain"}),
        "tutorial.scoliosis.previewColor");
    form->addRow(Lang::tr("scg_preview_color"), previewColorCombo_);
    showScanCheck_ = withTutorialId(
        new QCheckBox(Lang::tr("scg_preview_show_scan"), box), "tutorial.scoliosis.showScan");
    form->addRow(showScanCheck_);
    showFeaturesCheck_ = new QCheckBox(Lang::tr("scg_preview_show_features"), box);
    // Set before the connections below, so building the page emits no preview change.
    showFeaturesCheck_->setChecked(true);
    form->addRow(showFeaturesCheck_);
    designSummaryLabel_ = new QLabel(Lang::tr("scg_design_none"), box);
    designSummaryLabel_->setTextFormat(Qt::RichText);
    designSummaryLabel_->setWordWrap(true);
    form->addRow(designSummaryLabel_);

    // Preview options are view state, not design: they bypass the edit path.
    connect(previewColorCombo_, &QComboBox::currentIndexChanged, this,
        &ScoliosisClinicalPanel::emitPreviewOptions);
    connect(showScanCheck_, &QCheckBox::toggled, this, &ScoliosisClinicalPanel::emitPreviewOptions);
    connect(showFeaturesCheck_, &QCheckBox::toggled, this, &ScoliosisClinicalPanel::emitPreviewOptions);
    return box;
}

QWidget* ScoliosisClinicalPanel::createSectionBox(QWidget* parent)
{
    auto* box = new QGroupBox(Lang::tr("scg_section_box"), parent);
    auto* boxLayout = new QVBoxLayout(box);
    auto* levelRow = new QHBoxLayout;
    sectionLevelCombo_ = withTutorialId(new QComboBox(box), "tutorial.scoliosis.sectionLevel");
    fillLevelCombo(sectionLevelCombo_);
    // Looks the level up by its item data, not by position, so it does not depend on how
    // fillLevelCombo orders the levels. It also comes before the connection, so the starting level
    // sends no sectionRequested.
    sectionLevelCombo_->setCurrentIndex(sectionLevelCombo_->findData(kDesignDefaultSectionLevel));
    levelRow->addWidget(new QLabel(Lang::tr("scg_section_level"), box));
    levelRow->addWidget(sectionLevelCombo_, 1);
    boxLayout->addLayout(levelRow);

    sectionView_ = withTutorialId(new SliceContourView(box), "tutorial.scoliosis.sectionView");
    sectionView_->setMinimumHeight(220);
    boxLayout->addWidget(sectionView_);
    sectionInfoLabel_ = new QLabel(box);
    sectionInfoLabel_->setWordWrap(true);
    sectionInfoLabel_->setObjectName(QStringLiteral("scoliosisHint"));
    boxLayout->addWidget(sectionInfoLabel_);
    boxLayout->addWidget(makeHelpToggle(ScoliosisTorsoGuideWidget::pageHelpHtml(3), box));
    pageStatusLabels_[3] = makeStatusLabel(box);
    boxLayout->addWidget(pageStatusLabels_[3]);

    // setSection moves the combo to the level it shows with syncing_ set.
    connect(sectionLevelCombo_, &QComboBox::currentIndexChanged, this, [this] {
        if (!syncing_)
            Q_EMIT sectionRequested(sectionLevelCombo_->currentData().toInt());
    });
    return box;
}

// Items carry no data of their own; the position in the key list is their only identity. Callers
// that cast the index to an enum must list the keys in the enum's order. Qt selects the first item
// as soon as it is added, before a caller can connect to the combo.
QComboBox* ScoliosisClinicalPanel::makeKeyCombo(QWidget* parent, std::initializer_list<const char*> keys)
{
    auto* combo = new QComboBox(parent);
    for (const char* key : keys)
        combo->addItem(Lang::tr(key));
    return combo;
}

// The connection keeps its own copy of apply, so callers may pass a temporary lambda. The inner
// function refers to that copy, so applyDesignEdit has to run it before it returns.
void ScoliosisClinicalPanel::bindCombo(
    QComboBox* combo, const std::function<void(scoliosis::BraceDesign&, int)>& apply)
{
    connect(combo, &QComboBox::currentIndexChanged, this, [this, apply](int index) {
        // -1 only while the combo is emptied, never a user's choice.
        if (index >= 0)
            applyDesignEdit([&apply, index](scoliosis::BraceDesign& d) { apply(d, index); }, true);
    });
}

// toggled also fires when code changes the box, unlike clicked. A refresh therefore reaches this
// handler too, with syncing_ set by refreshDesignWidgets.
void ScoliosisClinicalPanel::bindCheck(
    QCheckBox* check, const std::function<void(scoliosis::BraceDesign&, bool)>& apply)
{
    connect(check, &QCheckBox::toggled, this, [this, apply](bool on) {
        applyDesignEdit([&apply, on](scoliosis::BraceDesign& d) { apply(d, on); }, true);
    });
}

void ScoliosisClinicalPanel::onTemplateSaveClicked()
{
    // The model turns the name into a file name; only blank names stop here.
    const QString name = templateNameEdit_->text().trimmed();
    // A name of spaces trims to nothing: the page status asks for a name and the cursor goes to
    // the field. " Night " passes and is sent as "Night".
    if (name.isEmpty()) {
        setPageStatus(3, false, Lang::tr("scg_tpl_name_required"));
        templateNameEdit_->setFocus(Qt::OtherFocusReason);
        return;
    }
    Q_EMIT templateSaveRequested(name);
}

// Sends all three options whichever one changed, so the receiver gets the full view state and
// needs no memory of earlier signals.
void ScoliosisClinicalPanel::emitPreviewOptions()
{
    Q_EMIT previewOptionsChanged(
        previewColorCombo_->currentIndex(), showScanCheck_->isChecked(), showFeaturesCheck_->isChecked());
}

// Rebuilds the list from the built-in templates followed by the given names, and keeps the user's
// selection where it still exists. The names come without the prefix, which is added here.
void ScoliosisClinicalPanel::setUserTemplates(const QStringList& names)
{
    // Has to be read before clear(), which drops the item data. On the first call the combo is
    // empty and so is this id.
    const QString current
        = templateCombo_->count() > 0 ? templateCombo_->currentData().toString() : QString();
    // clear() and the first addItem both move the current index; unblocked, they would run the
    // selection handler for choices the user did not make.
    const QSignalBlocker blocker(templateCombo_);
    templateCombo_->clear();
    for (const scoliosis::BuiltInTemplate& builtIn : scoliosis::builtInTemplates()) {
        templateCombo_->addItem(Lang::tr(builtIn.nameKey.c_str()), QString::fromStdString(builtIn.id));
        templateCombo_->setItemData(
            templateCombo_->count() - 1, Lang::tr(builtIn.descriptionKey.c_str()), Qt::ToolTipRole);
    }
    const QString userTip = Lang::tr("scg_tpl_user_desc");
    for (const QString& name : names) {
        // The visible text is translated but the id is not, so the selection is matched on "user:"
        // plus the name in any language.
        templateCombo_->addItem(Lang::tr("scg_tpl_user_item").arg(name), kDesignUserTemplatePrefix + name);
        templateCombo_->setItemData(templateCombo_->count() - 1, userTip, Qt::ToolTipRole);
    }
    // findData gives -1 when the earlier template is gone, for example after it was deleted; max
    // then turns that into 0, the first item.
    templateCombo_->setCurrentIndex(
        std::max(0, templateCombo_->findData(current, Qt::UserRole, Qt::MatchExactly)));
}

void ScoliosisClinicalPanel::refreshDesignWidgets()
{
    // Restores the earlier value at the end instead of writing false. If a caller has already set
    // syncing_, it remains set after this nested refresh, and the caller's remaining widget
    // changes are still marked as its own.
    const bool wasSyncing = syncing_;
    syncing_ = true;
    // A map pointer is null while its page has not been built, so a refresh may come before that.
    for (ScoliosisBraceMapWidget* map : {padMap_, trimMap_, featuresMap_}) {
        if (map)
            map->setDesign(design_, padHeights_, strapLevels_);
    }
    if (padMap_)
        padMap_->setSelectedPad(selectedPad_);
    refreshDesignPageWidgets();
    refreshPadsPageWidgets();
    refreshTrimPageWidgets();
    refreshCustomPageWidgets();
    refreshFinalPageWidgets();
    // Still inside the syncing_ section, so control changes made there count as part of the
    // refresh.
    updateShellControls();
    syncing_ = wasSyncing;
}

void ScoliosisClinicalPanel::refreshDesignPageWidgets()
{
    // The check box stands for the whole page. createCorrectionBox makes it after the spin boxes,
    // so once it exists they do too.
    if (!lockPelvisCheck_)
        return;
    // Box i shows the field of table row i. A spin box limits what it shows to its range: a
    // thoracic shift of 35 would appear as 30.
    for (std::size_t i = 0; i < correctionSpins_.size(); ++i)
        correctionSpins_[i]->setValue(kDesignCorrectionRows[i].field(design_.correction));
    lockPelvisCheck_->setChecked(design_.correction.lockPelvis);
    wearModeCombo_->setCurrentIndex(static_cast<int>(design_.wearMode));
    updateCorrectionGuide();
}

} // namespace scoliosis::ui

#include "compare/ModelCompareWorkspace.h"

#include "compare/ComparePairRules.h"
#include "compare/CompareScanView.h"
#include "core/EventBus.h"
#include "core/QtMainThreadDispatcher.h"
#include "core/session/TrainingSession.h"
#include "scene/Lang.h"
#include "scene/MeshFileFormat.h"
#include "scene/MeshFileReaders.h"
#include "scene/SettingsStore.h"
#include "scene/ShellEvents.h"
#include "tools/common/ToolJob.h"
#include "ui/components/PanelTexts.h"
#include "ui/components/dialogs/AppAlertDialog.h"
#include "ui/components/dialogs/AppConfirmDialog.h"
#include "ui/dialogs/CranialReportProgressDialog.h"
#include "ui/dialogs/CranialReportRunner.h"
#include "ui/dialogs/DialogProvider.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QEvent>
#include <QSplitter>
#include <QVBoxLayout>

#include <vtkActor.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include <algorithm>
#include <utility>

namespace {

QPushButton* compareButton(const QString& text, QWidget* parent, int minimumHeight)
{
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(minimumHeight);
    return button;
}

} // namespace

const QString ModelCompareWorkspace::kLocalScanPrefix = QStringLiteral("local:");
const QString ModelCompareWorkspace::kPendingMainFlowScanId = QStringLiteral("mainflow:pending");

ModelCompareWorkspace::ModelCompareWorkspace(EventBus* bus, const std::string& patientId, QWidget* parent)
    : QWidget(parent)
    , bus_(bus)
    , patientId_(patientId)
    , dispatcher_(std::make_unique<QtMainThreadDispatcher>())
{
    buildUi();
    subscribe();
}

ModelCompareWorkspace::~ModelCompareWorkspace()
{
    // Background work still running drops its results.
    alive_->exchange(false);
    ++nextSliceRequestId_;
    sliceRequestIds_.clear();
    sliceRunners_.clear(); // before the dispatcher their late results would post through
    analysis_.reset();
    if (bus_) {
        for (std::uint64_t& id : subscriptions_) {
            if (id)
                bus_->unsubscribe(std::exchange(id, 0));
        }
    }
}

bool ModelCompareWorkspace::isCloudScanKey(const QString& key)
{
    return !key.isEmpty() && !key.startsWith(kLocalScanPrefix) && key != kPendingMainFlowScanId;
}

// ---- building ----

void ModelCompareWorkspace::buildUi()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    headerBar_ = new QWidget(this);
    headerBar_->setMinimumHeight(48);
    auto* header = new QHBoxLayout(headerBar_);
    header->setContentsMargins(12, 0, 16, 0);
    header->setSpacing(12);
    backButton_ = compareButton(Lang::tr("cmp_back_home"), headerBar_, 34);
    connect(backButton_, &QPushButton::clicked, this, &ModelCompareWorkspace::backRequested);
    titleLabel_ = new QLabel(Lang::tr("cmp_title"), headerBar_);
    QFont titleFont = titleLabel_->font();
    titleFont.setPixelSize(16);
    titleFont.setWeight(QFont::Bold);
    titleLabel_->setFont(titleFont);
    titleLabel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    titleLabel_->setMinimumWidth(0);
    titleLabel_->setTextInteractionFlags(Qt::NoTextInteraction);
    compareLabel_ = new QLabel(Lang::tr("cmp_compare_label"), headerBar_);
    vsLabel_ = new QLabel(QStringLiteral("vs"), headerBar_);
    compareComboA_ = new QComboBox(headerBar_);
    compareComboB_ = new QComboBox(headerBar_);
    for (QComboBox* combo : {compareComboA_, compareComboB_}) {
        combo->setFixedHeight(32);
        combo->setMinimumWidth(124);
        connect(combo, &QComboBox::currentIndexChanged, this,
            [this, combo] { onCompareSelectionChanged(combo); });
    }
    refreshButton_ = compareButton(Lang::tr("update"), headerBar_, 34);
    refreshButton_->setToolTip(Lang::tr("cmp_refresh_tip"));
    connect(refreshButton_, &QPushButton::clicked, this, &ModelCompareWorkspace::onRefreshSliceMetrics);
    reportButton_ = compareButton(Lang::tr("cmp_pdf_report_btn"), headerBar_, 34);
    reportButton_->setObjectName(QStringLiteral("cmpReportButton"));
    connect(reportButton_, &QPushButton::clicked, this, &ModelCompareWorkspace::onExportCranialReport);
    addPanelButton_ = compareButton(Lang::tr("cmp_add_model"), headerBar_, 34);
    connect(addPanelButton_, &QPushButton::clicked, this, &ModelCompareWorkspace::onAddPanel);
    header->addWidget(backButton_);
    header->addWidget(titleLabel_);
    header->addStretch(1);
    for (QWidget* w : std::initializer_list<QWidget*> {compareLabel_, compareComboA_, vsLabel_,
             compareComboB_, refreshButton_, reportButton_, addPanelButton_})
        header->addWidget(w);
    outer->addWidget(headerBar_);

    headerSeparator_ = new QFrame(this);
    headerSeparator_->setFrameShape(QFrame::HLine);
    headerSeparator_->setFixedHeight(1);
    outer->addWidget(headerSeparator_);

    auto* viewers = new QWidget(this);
    viewers->setObjectName(QStringLiteral("tutorial.headCompare.viewers"));
    auto* viewersLayout = new QVBoxLayout(viewers);
    viewersLayout->setContentsMargins(0, 0, 0, 0);
    viewersLayout->setSpacing(0);
    splitter_ = new QSplitter(Qt::Horizontal, viewers);
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(4);
    viewersLayout->addWidget(splitter_, 1);
    outer->addWidget(viewers, 1);
    buildTimeline(viewers);

    ensurePanel(0);
    ensurePanel(1);
    splitter_->setSizes({500, 500});
    refreshCompareCombos();
    updateRemoveButtons();
    updateAddButton();
    applyTheme();
    connect(SettingsStore::instance(), &SettingsStore::languageChanged, this,
        &ModelCompareWorkspace::retranslate);
}

void ModelCompareWorkspace::ensurePanel(int index)
{
    while (panels_.size() <= index)
        panels_.append(PanelWidgets {});
    while (scanSlots_.size() <= index)
        scanSlots_.append(ScanSlot {});
    createPanel(index);
    splitter_->addWidget(panels_[index].frame);
}

void ModelCompareWorkspace::createPanel(int index)
{
    PanelWidgets& p = panels_[index];
    p.frame = new QWidget(this);
    p.frame->setObjectName(QStringLiteral("meshPanel%1").arg(index));
    p.frame->setAttribute(Qt::WA_StyledBackground, true);
    p.frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    p.frame->installEventFilter(this);
    auto* frameLayout = new QVBoxLayout(p.frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->setSpacing(0);

    p.headerCard = new QWidget(p.frame);
    p.headerCard->setObjectName(QStringLiteral("cmpPanelHeader"));
    p.headerCard->setAttribute(Qt::WA_StyledBackground, true);
    p.headerCard->setAttribute(Qt::WA_NoMousePropagation, true);
    p.headerCard->setMinimumHeight(34);
    auto* headerLayout = new QHBoxLayout(p.headerCard);
    headerLayout->setContentsMargins(10, 4, 6, 4);
    headerLayout->setSpacing(6);
    p.titleLabel = new QLabel(panelTitle(index), p.headerCard);
    QFont titleFont = p.titleLabel->font();
    titleFont.setWeight(QFont::Bold);
    titleFont.setPixelSize(13);
    p.titleLabel->setFont(titleFont);
    p.cloudButton = compareButton(Lang::tr("cmp_select_model"), p.headerCard, 26);
    p.cloudButton->setToolTip(Lang::tr("cmp_cloud_btn_tip"));
    p.cloudButton->setObjectName(QStringLiteral("tutorial.headCompare.mesh%1.cloudButton").arg(index + 1));
    p.fileButton = compareButton(Lang::tr("cmp_file_btn"), p.headerCard, 26);
    p.fileButton->setToolTip(Lang::tr("cmp_file_btn_tip"));
    p.fileButton->setObjectName(QStringLiteral("tutorial.headCompare.mesh%1.fileButton").arg(index + 1));
    p.removeButton = compareButton(Lang::tr("remove"), p.headerCard, 24);
    p.removeButton->setMinimumWidth(58);
    paneltexts::showComposed(
        p.removeButton, [=] { return Lang::tr("cmp_remove_scan_tip").arg(index + 1); }, "toolTip");
    headerLayout->addWidget(p.titleLabel);
    headerLayout->addStretch(1);
    headerLayout->addWidget(p.cloudButton);
    headerLayout->addWidget(p.fileButton);
    headerLayout->addWidget(p.removeButton);

    p.viewport = new CompareScanView(p.frame);
    p.viewport->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    p.viewport->setMinimumHeight(160);
    p.viewport->setDarkMode(darkMode_);
    p.viewport->hide();

    p.emptyState = new QWidget(p.frame);
    p.emptyState->setObjectName(QStringLiteral("meshEmptyHint"));
    p.emptyState->setAttribute(Qt::WA_StyledBackground, true);
    auto* emptyLayout = new QVBoxLayout(p.emptyState);
    emptyLayout->setContentsMargins(28, 28, 28, 28);
    emptyLayout->setSpacing(10);
    emptyLayout->setAlignment(Qt::AlignCenter);
    emptyLayout->addStretch(1);
    p.emptyTitle = new QLabel(Lang::tr(index == 0 ? "cmp_empty_current" : "cmp_empty_compare"), p.emptyState);
    p.emptyTitle->setObjectName(QStringLiteral("meshEmptyTitle"));
    p.emptyTitle->setAlignment(Qt::AlignCenter);
    auto* body = new QLabel(Lang::tr("cmp_empty_body"), p.emptyState);
    body->setObjectName(QStringLiteral("meshEmptyBody"));
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);
    p.emptyCloudButton = compareButton(Lang::tr("cmp_select_model"), p.emptyState, 34);
    p.emptyCloudButton->setObjectName(QStringLiteral("meshEmptyCta"));
    p.emptyCloudButton->setMinimumWidth(140);
    p.emptyLocalButton = compareButton(Lang::tr("cmp_from_this_computer"), p.emptyState, 34);
    p.emptyLocalButton->setObjectName(QStringLiteral("meshEmptyLocal"));
    p.emptyLocalButton->setMinimumWidth(140);
    emptyLayout->addWidget(p.emptyTitle);
    emptyLayout->addWidget(body);
    emptyLayout->addWidget(p.emptyCloudButton, 0, Qt::AlignHCenter);
    emptyLayout->addWidget(p.emptyLocalButton, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);

    p.footerCard = new QWidget(p.frame);
    p.footerCard->setObjectName(QStringLiteral("cmpPanelFooter"));
    p.footerCard->setAttribute(Qt::WA_StyledBackground, true);
    p.footerCard->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    auto* footerLayout = new QVBoxLayout(p.footerCard);
    footerLayout->setContentsMargins(10, 5, 10, 5);
    footerLayout->setSpacing(2);
    p.footerNameLabel = new QLabel(Lang::tr("cmp_no_file_selected"), p.footerCard);
    p.footerInfoLabel = new QLabel(p.footerCard);
    for (QLabel* label : {p.footerNameLabel, p.footerInfoLabel}) {
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setWordWrap(false);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        QFont font = label->font();
        font.setPixelSize(11);
        label->setFont(font);
        label->setMinimumWidth(1);
        footerLayout->addWidget(label);
    }

    // Header and footer float over the 3D view (or the empty state).
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setRowMinimumHeight(0, 8);
    grid->setRowMinimumHeight(4, 8);
    grid->setRowStretch(2, 1);
    grid->setColumnMinimumWidth(0, 8);
    grid->setColumnMinimumWidth(2, 8);
    grid->setColumnStretch(1, 1);
    grid->addWidget(p.emptyState, 0, 0, 5, 3);
    grid->addWidget(p.viewport, 0, 0, 5, 3);
    grid->addWidget(p.headerCard, 1, 1, Qt::AlignTop);
    grid->addWidget(p.footerCard, 3, 1, Qt::AlignBottom | Qt::AlignLeft);
    frameLayout->addLayout(grid, 1);
    p.headerCard->raise();
    p.footerCard->raise();

    bindPanelButtons(index);
    stylePanel(index);
}

void ModelCompareWorkspace::bindPanelButtons(int index)
{
    const PanelWidgets& p = panels_[index];
    for (QPushButton* button :
        {p.fileButton, p.cloudButton, p.emptyLocalButton, p.emptyCloudButton, p.removeButton})
        button->disconnect(this);
    connect(p.cloudButton, &QPushButton::clicked, this, [this, index] { chooseCloudScan(index); });
    connect(p.emptyCloudButton, &QPushButton::clicked, this, [this, index] { chooseCloudScan(index); });
    connect(p.fileButton, &QPushButton::clicked, this, [this, index] { browseLocalScan(index); });
    connect(p.emptyLocalButton, &QPushButton::clicked, this, [this, index] { browseLocalScan(index); });
    connect(p.removeButton, &QPushButton::clicked, this, [this, index] { removePanel(index); });
}

QString ModelCompareWorkspace::panelTitle(int index) const
{
    if (index == 0)
        return Lang::tr("cmp_panel_current_scan");
    if (index == 1)
        return Lang::tr("cmp_panel_previous_scan");
    return Lang::tr("cmp_panel_nth_scan").arg(index + 1);
}

QString ModelCompareWorkspace::scanLabel(int index) const
{
    const int position
        = index >= 0 && index < scanSlots_.size() ? series_.indexOf(scanSlots_[index].key) : -1;
    if (position < 0 || !series_.at(position).loaded || series_.loadedCount() < 2)
        return panelTitle(index);
    const auto& entries = series_.entries();
    const bool laterLoaded = std::any_of(
        entries.cbegin() + position + 1, entries.cend(), [](const ScanSeriesEntry& e) { return e.loaded; });
    return QStringLiteral("%1 · T%2")
        .arg(Lang::tr(laterLoaded ? "cmp_panel_previous_scan" : "cmp_panel_current_scan"))
        .arg(position + 1);
}

// ---- panels ----

void ModelCompareWorkspace::onAddPanel()
{
    if (panelCount() >= kMaxPanels)
        return;
    const int index = panelCount();
    ensurePanel(index);
    const int width = splitter_->width() / panelCount();
    splitter_->setSizes(QList<int>(panelCount(), width));
    updateRemoveButtons();
    updateAddButton();
    refreshCompareCombos();
    applyTheme();
}

void ModelCompareWorkspace::updateAddButton()
{
    const bool canAdd = panelCount() < kMaxPanels;
    addPanelButton_->setEnabled(canAdd);
    paneltexts::showComposed(
        addPanelButton_,
        [=, this] {
            return canAdd ? Lang::tr("cmp_add_model_tip").arg(panelCount()).arg(kMaxPanels)
                          : Lang::tr("cmp_max_models_tip").arg(kMaxPanels);
        },
        "toolTip");
}

void ModelCompareWorkspace::updateRemoveButtons()
{
    for (const PanelWidgets& p : std::as_const(panels_))
        p.removeButton->setVisible(panelCount() > 2);
}

void ModelCompareWorkspace::removePanel(int index)
{
    if (panelCount() <= 2 || index < 0 || index >= panelCount())
        return;
    if (scanSlots_[index].key == mainFlowCloudKey_)
        mainFlowCloudKey_.clear(); // the scan it waited for is gone
    QWidget* frame = panels_[index].frame;
    frame->setParent(nullptr);
    frame->deleteLater();
    if (!scanSlots_[index].key.isEmpty())
        forgetKey(scanSlots_[index].key);
    activeSeriesIndex_ = -1;
    activeSlotIndex_ = -1;
    panels_.removeAt(index);
    scanSlots_.removeAt(index);
    for (QSet<int>* set : {&pendingDownloads_, &pendingCloudMeasurements_}) {
        QSet<int> renumbered;
        for (int member : std::as_const(*set)) {
            if (member != index)
                renumbered.insert(member > index ? member - 1 : member);
        }
        *set = renumbered;
    }

    const ComparePair pair = adjustComparePairAfterRemoval({pairA_, pairB_}, index);
    pairA_ = pair.first;
    pairB_ = pair.second;
    for (int i = index; i < panelCount(); ++i) {
        PanelWidgets& p = panels_[i];
        p.frame->setObjectName(QStringLiteral("meshPanel%1").arg(i));
        p.titleLabel->setText(panelTitle(i));
        paneltexts::showComposed(
            p.removeButton, [=] { return Lang::tr("cmp_remove_scan_tip").arg(i + 1); }, "toolTip");
        p.emptyTitle->setText(Lang::tr(i == 0 ? "cmp_empty_current" : "cmp_empty_compare"));
        p.cloudButton->setObjectName(QStringLiteral("tutorial.headCompare.mesh%1.cloudButton").arg(i + 1));
        p.fileButton->setObjectName(QStringLiteral("tutorial.headCompare.mesh%1.fileButton").arg(i + 1));
        bindPanelButtons(i);
        stylePanel(i);
    }
    updateRemoveButtons();
    updateAddButton();
    refreshCompareCombos();
    applyTheme();
    refreshComparisonSummary();
    // The removed scan's answers are stale; the scans left are analysed anew.
    restartLongitudinalAnalysis();
}

// ---- A/B pair ----

void ModelCompareWorkspace::normaliseComparePair()
{
    const ComparePair pair = ::normaliseComparePair({pairA_, pairB_}, panelCount());
    pairA_ = pair.first;
    pairB_ = pair.second;
}

void ModelCompareWorkspace::setComparePair(int a, int b)
{
    pairA_ = a;
    pairB_ = b;
    refreshCompareCombos();
}

void ModelCompareWorkspace::refreshCompareCombos()
{
    normaliseComparePair();
    for (QComboBox* combo : {compareComboA_, compareComboB_}) {
        const bool wasBlocked = combo->blockSignals(true);
        combo->clear();
        for (int i = 0; i < panelCount(); ++i) {
            QString text = scanLabel(i);
            if (scanSlots_[i].loaded)
                text += QStringLiteral(" ✓");
            combo->addItem(text, i);
        }
        combo->setEnabled(panelCount() > 1);
        combo->setCurrentIndex(combo == compareComboA_ ? pairA_ : pairB_);
        combo->blockSignals(wasBlocked);
    }
}

void ModelCompareWorkspace::onCompareSelectionChanged(QComboBox* sender)
{
    const ComparePair pair
        = selectComparePair({pairA_, pairB_}, panelCount(), compareComboA_->currentData().toInt(),
            compareComboB_->currentData().toInt(), sender == compareComboA_);
    pairA_ = pair.first;
    pairB_ = pair.second;
    refreshCompareCombos();
}

// ---- scans ----

int ModelCompareWorkspace::loadedScanCount() const
{
    return static_cast<int>(std::count_if(
        scanSlots_.cbegin(), scanSlots_.cend(), [](const ScanSlot& slot) { return slot.loaded; }));
}

bool ModelCompareWorkspace::hasFirstScan() const
{
    return !scanSlots_.isEmpty() && scanSlots_.first().loaded;
}

bool ModelCompareWorkspace::isShowingMesh(vtkPolyData* mesh) const
{
    return mesh && std::any_of(scanSlots_.cbegin(), scanSlots_.cend(), [mesh](const ScanSlot& slot) {
        return slot.loaded && slot.mesh.GetPointer() == mesh;
    });
}

QString ModelCompareWorkspace::slotKey(int index) const
{
    return index >= 0 && index < scanSlots_.size() ? scanSlots_[index].key : QString();
}

vtkPolyData* ModelCompareWorkspace::slotMesh(int index) const
{
    return index >= 0 && index < scanSlots_.size() ? scanSlots_[index].mesh.GetPointer() : nullptr;
}

bool ModelCompareWorkspace::slotLoaded(int index) const
{
    return index >= 0 && index < scanSlots_.size() && scanSlots_[index].loaded;
}

bool ModelCompareWorkspace::slotAligned(int index) const
{
    return index >= 0 && index < scanSlots_.size() && scanSlots_[index].aligned;
}

void ModelCompareWorkspace::setCranialImagesProvider(CranialImagesProvider provider)
{
    cranialImagesProvider_ = std::move(provider);
}

void ModelCompareWorkspace::setMeshAdoptionHook(MeshAdoptionHook adopter)
{
    meshAdoptionHook_ = std::move(adopter);
}

void ModelCompareWorkspace::setToolSessionHandler(ToolSessionHandler handler)
{
    toolSessionHandler_ = std::move(handler);
    refreshComparisonSummary(); // tool sessions are offered only while a handler is set
}

void ModelCompareWorkspace::setSlotMesh(ScanSlot& slot, vtkSmartPointer<vtkPolyData> mesh)
{
    slot.mesh = std::move(mesh);
    slot.vertexCount = static_cast<int>(slot.mesh->GetNumberOfPoints());
    slot.faceCount = static_cast<int>(slot.mesh->GetNumberOfCells());
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputData(slot.mesh);
    mapper->ScalarVisibilityOff();
    slot.actor = vtkSmartPointer<vtkActor>::New();
    slot.actor->SetMapper(mapper);
    vtkProperty* material = slot.actor->GetProperty();
    material->SetColor(0.87, 0.78, 0.70);
    material->SetSpecular(0.15);
    material->SetSpecularPower(20.0);
}

bool ModelCompareWorkspace::eventFilter(QObject* watched, QEvent* event)
{
    // The footer lines were elided to the width the panel had when its scan came in
    // (a hidden page's panels are narrow): each frame's own resize fits them again.
    if (event->type() == QEvent::Resize)
        for (int i = 0; i < panelCount() && i < scanSlots_.size(); ++i)
            if (panels_[i].frame == watched && scanSlots_[i].loaded)
                fitLoadedFooter(i);
    return QWidget::eventFilter(watched, event);
}

// ---- tool sessions ----

void ModelCompareWorkspace::requestToolSession(int index)
{
    const QString title = Lang::tr("cmp_tools_title");
    if (!toolSessionHandler_) {
        AppAlertDialog::alert(this, title, Lang::tr("cmp_tools_not_connected"), AppAlertDialog::Warning);
        return;
    }
    if (index < 0 || index >= scanSlots_.size() || !scanSlots_[index].loaded
        || scanSlots_[index].key.isEmpty())
        return;
    const QString key = scanSlots_[index].key;
    const QString filePath = scanSlots_[index].filePath;
    if (!QFileInfo(filePath).isFile()) {
        AppAlertDialog::alert(
            this, title, Lang::tr("cmp_tools_file_missing").arg(filePath), AppAlertDialog::Warning);
        return;
    }
    // The scan leaves the comparison for the main flow's steps: the user says so first.
    const QString timePoint = QStringLiteral("T%1").arg(series_.indexOf(key) + 1);
    if (!AppConfirmDialog::ask(this, Lang::tr("cmp_tools_confirm_title").arg(timePoint),
            Lang::tr("cmp_tools_confirm_body").arg(timePoint, scanSlots_[index].displayName),
            Lang::tr("measurement_start"), Lang::tr("cmp_cancel")))
        return;
    const int holder = slotOfKey(key); // the question's loop may have moved or taken the panel
    if (holder < 0 || !scanSlots_[holder].loaded)
        return;
    const ScanSlot& slot = scanSlots_[holder];
    ToolSessionRequest request;
    request.scanKey = slot.key;
    request.cloudKey = isCloudScanKey(slot.key) ? slot.key : QString();
    request.filePath = slot.filePath;
    request.displayName = slot.displayName;
    request.storagePath = slot.storagePath;
    request.patientId = QString::fromStdString(patientId_);
    mainFlowCloudKey_ = slot.key;
    mainFlowKey_ = slot.key;
    if (!toolSessionHandler_(request)) {
        mainFlowCloudKey_.clear();
        AppAlertDialog::alert(this, title, Lang::tr("cmp_tools_failed"), AppAlertDialog::Error);
        return;
    }
    refreshComparisonSummary();
}

void ModelCompareWorkspace::attachMainFlowMesh(vtkSmartPointer<vtkPolyData> mesh)
{
    const QString key = std::exchange(mainFlowCloudKey_, QString());
    if (key.isEmpty() || series_.indexOf(key) < 0)
        return;
    for (int i = 0; i < scanSlots_.size(); ++i) {
        ScanSlot& slot = scanSlots_[i];
        if (slot.key != key)
            continue;
        if (mesh && mesh->GetNumberOfPoints() > 0) {
            setSlotMesh(slot, std::move(mesh));
            slot.aligned = true;
            scanDataById_.bumpMeshRevision(key);
            showPanelMesh(i);
            updatePanelInfo(i);
        }
        scanDataById_.setAlignmentOrigin(key, AlignmentOriginMainFlow);
        recomputeScan(i);
        return;
    }
}

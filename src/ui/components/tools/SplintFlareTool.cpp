#include "ui/components/tools/SplintFlareTool.h"

#include "scene/Lang.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/PanelTexts.h"
#include "ui/components/tools/ToolPanelWidgets.h"
#include "ui/dialogs/DialogProvider.h"

#include <QColor>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const char* const kFlareNameLabel = "segmentNameLabel";

QPushButton* makeFlareButton(const char* key, const QString& style, QWidget* parent)
{
    return makeStyledButton(key, style, nullptr, parent);
}

QToolButton* makeFlareRowButton(const char* tooltipKey, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(Lang::tr(tooltipKey));
    return button;
}
} // namespace

SplintFlareTool::SplintFlareTool(QWidget* parent)
    : QWidget(parent)
{
    setupUi();
    setupConnections();
    updateSegmentsTitle();
}

SplintFlareTool::~SplintFlareTool() = default;

void SplintFlareTool::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(8);

    layout->addWidget(makeCaptionLabel(Lang::tr("splint_tool_subtitle_flare"), this));
    layout->addWidget(makeSectionHeader("ort_splint_step1_pick_edge", this));

    addEdgeText_ = Lang::tr("splint_flare_add_edge_btn");
    addEdgeButton_ = makeFlareButton("splint_flare_add_edge_btn", toggleButtonStyle(), this);
    addEdgeButton_->setProperty("tutorialId", QStringLiteral("tutorial.splintFlare.addEdgeButton"));
    addEdgeButton_->setCheckable(true);
    addEdgeButton_->setToolTip(Lang::tr("splint_flare_add_edge_tooltip"));
    layout->addWidget(addEdgeButton_);
    clearAllButton_ = makeFlareButton("splint_flare_clear_all_btn", destructiveButtonStyle(), this);
    clearAllButton_->setToolTip(Lang::tr("splint_flare_clear_all_tooltip"));
    layout->addWidget(clearAllButton_);

    splitBanner_ = new QWidget(this);
    splitBanner_->setAttribute(Qt::WA_StyledBackground, true);
    splitBanner_->setStyleSheet(QStringLiteral(
        "QWidget {    background-color: #fef3c7;    border: 1px solid #f59e0b;    border-radius: 6px;}"));
    auto* bannerLayout = new QHBoxLayout(splitBanner_);
    bannerLayout->setContentsMargins(8, 6, 8, 6);
    bannerLayout->setSpacing(6);
    splitLabel_ = new QLabel(Lang::tr("splint_flare_split_mode_default"), splitBanner_);
    splitLabel_->setWordWrap(true);
    bannerLayout->addWidget(splitLabel_, 1);
    applyCalloutStyles();
    splitDoneButton_ = makeFlareButton("splint_flare_split_done_btn",
        QStringLiteral(
            "QPushButton { background-color: #10b981; color: white; border: none; border-radius: 6px; "
            "padding: 6px 12px; font-weight: 600; }QPushButton:hover { background-color: #059669; }"
            "QPushButton:disabled { background-color: #94a3b8; }"),
        splitBanner_);
    bannerLayout->addWidget(splitDoneButton_);
    splitCancelButton_ = makeFlareButton("splint_flare_split_cancel_btn",
        QStringLiteral("QPushButton { background-color: white; color: #475569; border: 1px solid #cbd5e1; "
                       "border-radius: 6px; padding: 6px 12px; font-weight: 500; }"
                       "QPushButton:hover { background-color: #f8fafc; }"),
        splitBanner_);
    bannerLayout->addWidget(splitCancelButton_);
    splitBanner_->hide();
    layout->addWidget(splitBanner_);

    segmentsGroup_ = new QGroupBox(this);
    segmentsGroup_->setStyleSheet(groupBoxStyle());
    auto* groupLayout = new QVBoxLayout(segmentsGroup_);
    QWidget* listHost = makeListWithEmptyLabel(
        &segmentList_, &emptyLabel_, Lang::tr("splint_flare_segments_empty"), segmentsGroup_);
    segmentList_->setSelectionMode(QAbstractItemView::SingleSelection);
    segmentList_->setMinimumHeight(160);
    segmentList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    segmentList_->setResizeMode(QListView::Adjust);
    groupLayout->addWidget(listHost);
    layout->addWidget(segmentsGroup_);

    globalGroup_ = new QGroupBox(Lang::tr("splint_flare_global_group"), this);
    globalGroup_->setStyleSheet(groupBoxStyle());
    auto* form = new QFormLayout(globalGroup_);
    falloffBox_ = new QDoubleSpinBox(globalGroup_);
    falloffBox_->setRange(0.5, 3.0);
    falloffBox_->setSingleStep(0.1);
    falloffBox_->setDecimals(2);
    falloffBox_->setValue(1.0); // the tooltip names 1.5; the tool's own default is 1.0
    falloffBox_->setToolTip(Lang::tr("splint_flare_falloff_tooltip"));
    bandSmoothingBox_ = new QSpinBox(globalGroup_);
    bandSmoothingBox_->setRange(0, 6);
    bandSmoothingBox_->setValue(2);
    bandSmoothingBox_->setToolTip(Lang::tr("splint_flare_band_smoothing_tooltip"));
    rimSmoothingBox_ = new QSpinBox(globalGroup_);
    rimSmoothingBox_->setRange(0, 8);
    rimSmoothingBox_->setValue(3);
    rimSmoothingBox_->setToolTip(Lang::tr("splint_flare_rim_smoothing_tooltip"));
    const std::pair<const char*, QWidget*> rows[] = {{"splint_flare_falloff_label", falloffBox_},
        {"splint_flare_band_smoothing_label", bandSmoothingBox_},
        {"splint_flare_rim_smoothing_label", rimSmoothingBox_}};
    for (const auto& [key, box] : rows) {
        auto* caption = new QLabel(Lang::tr(key), globalGroup_);
        caption->setWordWrap(true);
        form->addRow(caption, box);
    }
    globalGroup_->hide();
    advancedToggle_ = makeAdvancedToggle(globalGroup_, this);
    layout->addWidget(advancedToggle_);
    layout->addWidget(globalGroup_);

    layout->addWidget(makeSectionHeader("ort_splint_step2_apply", this));
    applyButton_ = makeFlareButton("splint_flare_apply_btn", primaryButtonStyle(), this);
    applyButton_->setProperty("tutorialId", QStringLiteral("tutorial.splintFlare.applyButton"));
    layout->addWidget(applyButton_);
    statusLabel_ = new QLabel(Lang::tr("splint_flare_status_fmt").arg(0), this);
    statusLabel_->setWordWrap(true);
    statusLabel_->hide();
    layout->addWidget(statusLabel_);
    progressBar_ = new QProgressBar(this);
    progressBar_->setRange(0, 100);
    progressBar_->hide();
    layout->addWidget(progressBar_);
    layout->addStretch();
}

void SplintFlareTool::setupConnections()
{
    connect(addEdgeButton_, &QPushButton::clicked, this, [this](bool checked) {
        addEdgeButton_->setText(checked ? Lang::tr("splint_flare_add_edge_picking_btn") : addEdgeText_);
        Q_EMIT addSegmentByPickingRequested();
    });
    connect(clearAllButton_, &QPushButton::clicked, this, &SplintFlareTool::askClearAll);
    connect(splitDoneButton_, &QPushButton::clicked, this, &SplintFlareTool::splitCommitRequested);
    connect(splitCancelButton_, &QPushButton::clicked, this, &SplintFlareTool::splitCancelRequested);
    connect(applyButton_, &QPushButton::clicked, this, &SplintFlareTool::emitApplySegments);
}

void SplintFlareTool::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QTimer::singleShot(0, this, [this] { Q_EMIT splintFlareActivateRequested(); });
}

splintFlare::FlareSegment* SplintFlareTool::findSegment(int segmentId)
{
    const auto it = std::find_if(segments_.begin(), segments_.end(),
        [segmentId](const splintFlare::FlareSegment& s) { return s.segmentId == segmentId; });
    return it == segments_.end() ? nullptr : &*it;
}

void SplintFlareTool::onSegmentAdded(int segmentId, int ringIndex, qlonglong /*ringSize*/, double colorR,
    double colorG, double colorB, double defaultAngleDeg, double defaultOffsetMm)
{
    splintFlare::FlareSegment segment;
    segment.segmentId = segmentId;
    segment.ringIndex = ringIndex;
    segment.startIdx = -1;
    segment.endIdx = -1;
    segment.arcShortWay = true;
    segment.angleDeg = defaultAngleDeg;
    segment.offsetMm = defaultOffsetMm;
    segment.colorR = colorR;
    segment.colorG = colorG;
    segment.colorB = colorB;
    segments_.push_back(segment);
    addSegmentRow(segment);
    updateSegmentsTitle();
    if (addEdgeButton_->isChecked()) {
        const QSignalBlocker blocker(addEdgeButton_);
        addEdgeButton_->setChecked(false);
        addEdgeButton_->setText(addEdgeText_);
    }
}

void SplintFlareTool::addSegmentRow(const splintFlare::FlareSegment& segment)
{
    const int id = segment.segmentId;
    auto* row = new QWidget(segmentList_);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(6, 4, 6, 4);
    rowLayout->setSpacing(6);

    auto* swatch = new QFrame(row);
    swatch->setFixedSize(10, 10);
    swatch->setStyleSheet(
        QStringLiteral("QFrame { background-color: %1; border-radius: 5px; }")
            .arg(QColor::fromRgbF(static_cast<float>(segment.colorR), static_cast<float>(segment.colorG),
                static_cast<float>(segment.colorB), 1.0f)
                     .name()));
    rowLayout->addWidget(swatch);
    auto* name = new QLabel(Lang::tr("splint_flare_segment_label_ring_fmt").arg(segment.ringIndex), row);
    name->setObjectName(QString::fromLatin1(kFlareNameLabel));
    name->setStyleSheet(QStringLiteral("QLabel { font-size: 12px; }")); // the list's sheet gives the colour
    name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    name->setMinimumWidth(44); // a narrow column squeezes the name before the boxes
    rowLayout->addWidget(name, 1);

    auto* angle = new QDoubleSpinBox(row);
    angle->setObjectName(QStringLiteral("angleSpin"));
    angle->setRange(0.0, 60.0);
    angle->setDecimals(1);
    angle->setSingleStep(1.0);
    angle->setSuffix(QStringLiteral("°"));
    angle->setValue(segment.angleDeg);
    angle->setMaximumWidth(75);
    angle->setMinimumWidth(50);
    angle->setToolTip(Lang::tr("splint_flare_angle_tooltip"));
    rowLayout->addWidget(angle);
    auto* depth = new LengthSpinBox(row);
    depth->setObjectName(QStringLiteral("depthSpin"));
    depth->setRange(3.0, 20.0);
    depth->setDecimals(1);
    depth->setSingleStep(0.5);
    depth->setValue(segment.offsetMm);
    depth->setMaximumWidth(80);
    depth->setMinimumWidth(58);
    depth->setToolTip(Lang::tr("splint_flare_depth_tooltip"));
    rowLayout->addWidget(depth);

    QToolButton* split = makeFlareRowButton("splint_flare_action_split_tooltip", row);
    split->setText(QStringLiteral("✂"));
    rowLayout->addWidget(split);
    QToolButton* remove = makeFlareRowButton("splint_flare_action_delete_tooltip", row);
    remove->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    rowLayout->addWidget(remove);

    connect(angle, &QDoubleSpinBox::valueChanged, this, [this, id](double v) {
        if (splintFlare::FlareSegment* s = findSegment(id))
            s->angleDeg = v;
    });
    connect(depth, &QDoubleSpinBox::valueChanged, this, [this, id](double v) {
        if (splintFlare::FlareSegment* s = findSegment(id))
            s->offsetMm = v;
    });
    connect(split, &QToolButton::clicked, this, [this, id] { Q_EMIT splitSegmentRequested(id); });
    connect(remove, &QToolButton::clicked, this, [this, id] { Q_EMIT deleteSegmentRequested(id); });

    auto* item = new QListWidgetItem(segmentList_);
    item->setData(Qt::UserRole, id);
    // As wide as the row can shrink: the list lays the row over that width
    // and a wider hint would push the row buttons out of a narrow column.
    item->setSizeHint(QSize(row->minimumSizeHint().width(), row->sizeHint().height()));
    segmentList_->setItemWidget(item, row);
}

void SplintFlareTool::onSegmentEndpointSet(int segmentId, int slot, qlonglong vertexIdxInRing)
{
    splintFlare::FlareSegment* segment = findSegment(segmentId);
    if (!segment)
        return;
    (slot == 0 ? segment->startIdx : segment->endIdx) = vertexIdxInRing;
    refreshSegmentLabel(segmentId);
}

void SplintFlareTool::refreshSegmentLabel(int segmentId)
{
    const splintFlare::FlareSegment* segment = findSegment(segmentId);
    if (!segment)
        return;
    const bool arc = segment->startIdx >= 0 && segment->endIdx >= 0;
    const QString text
        = Lang::tr(arc ? "splint_flare_segment_label_arc_fmt" : "splint_flare_segment_label_ring_fmt")
              .arg(segment->ringIndex);
    for (int i = 0; i < segmentList_->count(); ++i) {
        QListWidgetItem* item = segmentList_->item(i);
        if (item->data(Qt::UserRole).toInt() != segmentId)
            continue;
        if (QWidget* row = segmentList_->itemWidget(item))
            if (auto* name = row->findChild<QLabel*>(QString::fromLatin1(kFlareNameLabel)))
                name->setText(text);
        return;
    }
}

void SplintFlareTool::onSegmentRemoved(int segmentId)
{
    for (int i = segmentList_->count() - 1; i >= 0; --i) {
        if (segmentList_->item(i)->data(Qt::UserRole).toInt() == segmentId) {
            delete segmentList_->takeItem(i);
            break;
        }
    }
    if (splintFlare::FlareSegment* segment = findSegment(segmentId))
        segments_.erase(segments_.begin() + (segment - segments_.data()));
    updateSegmentsTitle();
}

void SplintFlareTool::onSegmentsCleared()
{
    segments_.clear();
    segmentList_->clear();
    updateSegmentsTitle();
}

void SplintFlareTool::onSplitModeChanged(bool active, int sourceSegmentId, int splitPointCount)
{
    splitBanner_->setVisible(active);
    if (active) {
        const splintFlare::FlareSegment* segment = findSegment(sourceSegmentId);
        const bool arc = segment && segment->startIdx >= 0 && segment->endIdx >= 0;
        const int required = arc ? 1 : 2;
        const int ring = segment ? segment->ringIndex : -1;
        if (splitPointCount < required)
            paneltexts::showComposed(splitLabel_, [=] {
                return Lang::tr("splint_flare_split_mode_pending_fmt")
                    .arg(ring)
                    .arg(required)
                    .arg(splitPointCount);
            });
        else
            paneltexts::showComposed(splitLabel_,
                [=] { return Lang::tr("splint_flare_split_mode_ready_fmt").arg(ring).arg(splitPointCount); });
        splitDoneButton_->setEnabled(splitPointCount >= required);
    }
    for (QWidget* w : {static_cast<QWidget*>(addEdgeButton_), static_cast<QWidget*>(applyButton_),
             static_cast<QWidget*>(clearAllButton_), static_cast<QWidget*>(segmentList_)})
        w->setEnabled(!active);
}

void SplintFlareTool::updateSegmentsTitle()
{
    segmentsGroup_->setTitle(Lang::tr("splint_flare_segments_group_fmt").arg(segmentList_->count()));
    emptyLabel_->setVisible(segmentList_->count() == 0);
}

void SplintFlareTool::askClearAll()
{
    if (segmentList_->count() > 0) {
        const auto answer = ortivex::ui::DialogProvider::instance().question(this,
            Lang::tr("common_clear_all_confirm_title"), Lang::tr("splint_flare_clear_all_confirm_msg"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    Q_EMIT clearAllSegmentsRequested();
}

void SplintFlareTool::emitApplySegments()
{
    Q_EMIT applySegmentsRequested(
        segments_, falloffBox_->value(), bandSmoothingBox_->value(), rimSmoothingBox_->value());
}

void SplintFlareTool::setBusy(bool busy)
{
    for (QWidget* w : {static_cast<QWidget*>(addEdgeButton_), static_cast<QWidget*>(clearAllButton_),
             static_cast<QWidget*>(applyButton_), static_cast<QWidget*>(segmentList_),
             static_cast<QWidget*>(falloffBox_), static_cast<QWidget*>(bandSmoothingBox_),
             static_cast<QWidget*>(rimSmoothingBox_)})
        w->setEnabled(!busy);
    showRunBusy(statusLabel_, progressBar_, busy);
}

void SplintFlareTool::setProgress(int percent, const QString& text)
{
    showRunProgress(statusLabel_, progressBar_, percent, text, "splint_flare_status_fmt");
}

void SplintFlareTool::setErrorText(const QString& text)
{
    showErrorText(statusLabel_, text, QString());
}

void SplintFlareTool::applyCalloutStyles()
{
    splitLabel_->setStyleSheet(QStringLiteral(
        "QLabel { color: #92400e; font-weight: 600; background: transparent; border: none; }"));
}

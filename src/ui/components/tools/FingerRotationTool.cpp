/*
 * Builds a panel around a list of segments and turns its clicks into signals, while the setters
 * bring the caller's state back in. A row's delete and focus buttons emit the id of that row, and
 * the list changes when the caller calls addSelectionRow or removeSelectionRow. Two lookups keyed
 * by selection id run beside the list: the joint buttons of top-level rows, and the ids that have
 * content. Setters that mirror state block the button's signals, so a caller may answer a signal
 * with a setter without starting a loop. Start Rotation depends on the current row and is switched
 * off when a row without content becomes current or when add-joint mode starts.
 */
#include "ui/components/tools/FingerRotationTool.h"

#include "scene/Lang.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/tools/ToolPanelWidgets.h"
#include "ui/dialogs/DialogProvider.h"

#include <QColor>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QToolButton* makeFingerRowButton(const char* tooltipKey, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    // Auto-raise draws the button flat until the pointer is over it, so the buttons don't crowd
    // the narrow row.
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(Lang::tr(tooltipKey));
    return button;
}

/// The vertical padding of a row of the list (QListWidget::item in listWidgetStyle).
constexpr int kListItemPaddingPx = 4;

const QString kJointPlus = QStringLiteral("+");
const QString kJointDone = QStringLiteral("✓");
} // namespace

FingerRotationTool::FingerRotationTool(QWidget* parent)
    : QWidget(parent)
{
    // The order matters: setupConnections and updateSegmentsTitle both use widgets that setupUi
    // creates.
    setupUi();
    setupConnections();
    updateSegmentsTitle();
}

FingerRotationTool::~FingerRotationTool() = default;

void FingerRotationTool::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(8);

    subtitle_ = makeCaptionLabel(Lang::tr("splint_tool_subtitle_finger_rotation"), this);
    layout->addWidget(subtitle_);
    stepHeader_ = makeSectionHeader("ort_splint_finger_step1_pick", this);
    layout->addWidget(stepHeader_);
    hint_ = new QLabel(Lang::tr("ort_splint_finger_hint"), this);
    hint_->setWordWrap(true);
    hint_->setStyleSheet(QStringLiteral("QLabel { color:#64748b; font-size:12px; padding:2px 4px; }"));
    layout->addWidget(hint_);

    segmentsGroup_ = new QGroupBox(this);
    segmentsGroup_->setStyleSheet(groupBoxStyle());
    auto* groupLayout = new QVBoxLayout(segmentsGroup_);
    groupLayout->setSpacing(8);
    QWidget* listHost = makeListWithEmptyLabel(
        &segmentList_, &emptyLabel_, Lang::tr("finger_rotation_segments_empty"), segmentsGroup_);
    segmentList_->setSelectionMode(QAbstractItemView::SingleSelection);
    segmentList_->setMinimumHeight(140);
    groupLayout->addWidget(listHost);
    layout->addWidget(segmentsGroup_);

    addRegionButton_ = makeStyledButton(
        "finger_rotation_add_region_btn", secondaryButtonStyle(), "finger_rotation_add_region_tooltip", this);
    layout->addWidget(addRegionButton_);
    rotationButton_ = makeStyledButton("finger_rotation_activate_rotation_btn", toggleButtonStyle(),
        "finger_rotation_activate_rotation_tooltip", this);
    rotationButton_->setCheckable(true);
    // Disabled until a row is current, in step with rowSelected_, which starts as false.
    rotationButton_->setEnabled(false);
    layout->addWidget(rotationButton_);

    lassoGroup_ = new QGroupBox(Lang::tr("finger_rotation_lasso_edit_group"), this);
    lassoGroup_->setStyleSheet(groupBoxStyle());
    auto* lassoLayout = new QHBoxLayout(lassoGroup_);
    lassoLayout->setSpacing(8);
    lassoCancelButton_ = makeStyledButton(
        "finger_rotation_lasso_cancel_btn", destructiveButtonStyle(), nullptr, lassoGroup_);
    lassoLayout->addWidget(lassoCancelButton_);
    lassoConfirmButton_
        = makeStyledButton("finger_rotation_lasso_confirm_btn", primaryButtonStyle(), nullptr, lassoGroup_);
    lassoLayout->addWidget(lassoConfirmButton_);
    lassoGroup_->hide();
    layout->addWidget(lassoGroup_);
    // The stretch takes up the spare height, which keeps the reset button at the bottom edge of
    // the panel.
    layout->addStretch(0);

    resetButton_ = makeStyledButton(
        "finger_rotation_reset_btn", destructiveButtonStyle(), "finger_rotation_reset_tooltip", this);
    layout->addWidget(resetButton_);
}

void FingerRotationTool::setupConnections()
{
    connect(segmentList_, &QListWidget::currentRowChanged, this, &FingerRotationTool::onCurrentRowChanged);
    connect(addRegionButton_, &QPushButton::clicked, this, &FingerRotationTool::addRegionRequested);
    // Connected to toggled, not clicked, so a setChecked from code also emits rotationActivated
    // unless the button's signals are blocked, as setRotationChecked does.
    connect(rotationButton_, &QPushButton::toggled, this, &FingerRotationTool::rotationActivated);
    connect(lassoConfirmButton_, &QPushButton::clicked, this, &FingerRotationTool::lassoEditConfirmRequested);
    connect(lassoCancelButton_, &QPushButton::clicked, this, &FingerRotationTool::lassoEditCancelRequested);
    connect(resetButton_, &QPushButton::clicked, this, &FingerRotationTool::askReset);
}

QWidget* FingerRotationTool::makeRowWidget(
    int selectionId, const QString& name, const QColor& color, bool topLevel)
{
    // The list is the parent for now; addSelectionRow then hands the widget to the list with
    // setItemWidget, and it goes when its item goes.
    auto* row = new QWidget(segmentList_);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setSpacing(8);
    // No margins above and below: the list's item padding spaces the rows.
    rowLayout->setContentsMargins(topLevel ? 8 : 24, 0, 8, 0);

    const int swatchSize = topLevel ? 10 : 8;
    auto* swatch = new QFrame(row);
    swatch->setFixedSize(swatchSize, swatchSize);
    // Half the side as radius makes the square a disc: 10 px gives a radius of 5, and 8 px gives
    // 4.
    swatch->setStyleSheet(QStringLiteral("QFrame { background-color: %1; border-radius: %2px; }")
                              .arg(color.name())
                              .arg(swatchSize / 2));
    rowLayout->addWidget(swatch);
    auto* label = new QLabel(name, row);
    label->setWordWrap(false);
    // With the Ignored policy the width of the text doesn't count in the layout, so a long name is
    // cut off instead of widening the row and pushing the buttons out of view.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The list's sheet gives the colours of both themes; a joint row is muted.
    label->setProperty("muted", !topLevel);
    label->setStyleSheet(topLevel ? QStringLiteral("QLabel { font-size: 13px; }")
                                  : QStringLiteral("QLabel { font-size: 12px; }"));
    rowLayout->addWidget(label, 1);

    if (topLevel) {
        QToolButton* joint = makeFingerRowButton("finger_rotation_row_add_joint_tooltip", row);
        joint->setObjectName(QStringLiteral("fingerRotationJointBtn"));
        joint->setCheckable(true);
        joint->setText(kJointPlus);
        joint->setStyleSheet(
            QStringLiteral("QToolButton { font-weight: bold; padding: 1px 6px; border-radius: 3px; }"
                           "QToolButton:checked { background-color: #facc15; color: #1e293b; }"));
        rowLayout->addWidget(joint);
        // Kept so that setLassoEditMode and setAddJointMode can reach the button by id. The hash
        // holds one button per id, so a second top-level row with the same id would take over the
        // entry.
        jointButtons_.insert(selectionId, joint);
        // The id is captured rather than the row number, which shifts as rows are inserted and
        // removed. setAddJointMode blocks this signal, so the handler runs for clicks and not for
        // state set by the caller.
        connect(joint, &QToolButton::toggled, this, [this, selectionId](bool checked) {
            // Rotation and joint placing exclude each other. Rotation goes off first, so listeners
            // get rotationActivated(false) before addJointModeToggled(true, id).
            if (checked && rotationButton_->isChecked())
                rotationButton_->setChecked(false); // emits rotationActivated(false)
            Q_EMIT addJointModeToggled(checked, selectionId);
        });
    }
    QToolButton* focus = makeFingerRowButton("common_focus_tooltip", row);
    focus->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    rowLayout->addWidget(focus);
    QToolButton* remove = makeFingerRowButton("common_delete_tooltip", row);
    remove->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    rowLayout->addWidget(remove);
    connect(focus, &QToolButton::clicked, this,
        [this, selectionId] { Q_EMIT selectionFocusRequested(selectionId); });
    connect(remove, &QToolButton::clicked, this,
        [this, selectionId] { Q_EMIT selectionDeleteRequested(selectionId); });
    return row;
}

void FingerRotationTool::addSelectionRow(
    int selectionId, const QString& name, const QColor& color, int parentId)
{
    const bool topLevel = parentId == -1;
    // The end of the list is the default, used for top-level rows and for a parent that isn't
    // found.
    int insertAt = segmentList_->count();
    if (!topLevel) {
        for (int i = 0; i < segmentList_->count(); ++i) {
            if (segmentList_->item(i)->data(kSelectionIdRole).toInt() != parentId)
                continue;
            insertAt = i + 1;
            // Steps over the parent's earlier sub-segments so that they stay in the order they
            // were added. With rows of ids 1, 5, 6, 2, where 5 and 6 belong to 1, a new child of 1
            // starts at index 1, passes 5 and 6, stops at 2 and goes in at index 3.
            while (insertAt < segmentList_->count()
                && segmentList_->item(insertAt)->data(kParentIdRole).toInt() == parentId)
                ++insertAt;
            break;
        }
    }
    auto* item = new QListWidgetItem();
    item->setData(kSelectionIdRole, selectionId);
    item->setData(kParentIdRole, parentId);
    QWidget* row = makeRowWidget(selectionId, name, color, topLevel);
    // The list lays a row widget inside its item's padding (4 px above and
    // below in the list sheets): the item is that much taller than the row,
    // measured once polished so the name counts in its own font size, or the
    // descenders of a name are cut off.
    row->ensurePolished();
    item->setSizeHint(row->sizeHint() + QSize(0, 2 * kListItemPaddingPx));
    // The item must be in the list before setItemWidget, which finds the place for the widget
    // through the item's index.
    segmentList_->insertItem(insertAt, item);
    segmentList_->setItemWidget(item, row);
    updateSegmentsTitle();
}

void FingerRotationTool::removeSelectionRow(int selectionId)
{
    for (int i = segmentList_->count() - 1; i >= 0; --i) {
        if (segmentList_->item(i)->data(kSelectionIdRole).toInt() != selectionId)
            continue;
        // Both lookups are cleared before the row goes. The joint button is destroyed with the row
        // widget, so a pointer left in the hash would dangle at the next setLassoEditMode or
        // setAddJointMode.
        jointButtons_.remove(selectionId);
        contentIds_.remove(selectionId);
        // takeItem gives up ownership, so the item has to be deleted here. Taking out the current
        // row can also change the current row, and onCurrentRowChanged then runs inside this call.
        delete segmentList_->takeItem(i);
        updateSegmentsTitle();
        return;
    }
}

void FingerRotationTool::setSelectionHasContent(int selectionId, bool hasContent)
{
    // Just records the fact: the set is read when the current row changes, so a call here doesn't
    // switch a running rotation off.
    if (hasContent)
        contentIds_.insert(selectionId);
    else
        contentIds_.remove(selectionId);
}

void FingerRotationTool::setRotationChecked(bool checked)
{
    if (rotationButton_->isChecked() == checked)
        return;
    // Without the blocker, setChecked would emit toggled, and the caller would get its own change
    // back as rotationActivated.
    const QSignalBlocker blocker(rotationButton_);
    rotationButton_->setChecked(checked);
}

void FingerRotationTool::setLassoEditMode(bool editing)
{
    lassoGroup_->setVisible(editing);
    // The casts give the braces one element type, which the range-for needs to deduce an
    // initializer list.
    for (QWidget* w : {static_cast<QWidget*>(addRegionButton_), static_cast<QWidget*>(resetButton_),
             static_cast<QWidget*>(segmentList_)})
        w->setEnabled(!editing);
    // Leaving the lasso edit enables all joint buttons, whatever setAddJointMode set before.
    // as_const keeps the loop from detaching the hash.
    for (QToolButton* joint : std::as_const(jointButtons_))
        joint->setEnabled(!editing);
    // Start Rotation comes back only if a row is current; rowSelected_ remembers that while the
    // button is disabled.
    rotationButton_->setEnabled(!editing && rowSelected_);
}

void FingerRotationTool::setAddJointMode(bool enabled, int targetId)
{
    // If `enabled` is true and targetId has no joint button, for example because it is a
    // sub-segment, no button matches and all end up unchecked and disabled.
    for (auto it = jointButtons_.cbegin(); it != jointButtons_.cend(); ++it) {
        QToolButton* joint = it.value();
        // setChecked below would otherwise emit toggled and, through the row's handler,
        // addJointModeToggled.
        const QSignalBlocker blocker(joint);
        const bool target = it.key() == targetId;
        joint->setChecked(enabled && target);
        joint->setText(joint->isChecked() ? kJointDone : kJointPlus);
        joint->setEnabled(!enabled || target);
    }
}

void FingerRotationTool::onCurrentRowChanged(int row)
{
    int target = -1;
    // The list reports row -1 when nothing is current, which leaves item null and the target at
    // -1.
    QListWidgetItem* item = row >= 0 ? segmentList_->item(row) : nullptr;
    if (item) {
        rowSelected_ = true;
        rotationButton_->setEnabled(true);
        target = item->data(kSelectionIdRole).toInt();
        // Rotation survives a change of row only if the new one has content. With rotation on and
        // content for id 4 alone, choosing 4 keeps it on and emits rotationTargetChanged(4, true);
        // choosing 7 emits rotationActivated(false), then rotationTargetChanged(7, false).
        if (rotationButton_->isChecked() && !contentIds_.contains(target))
            rotationButton_->setChecked(false); // emits rotationActivated(false)
    } else {
        rowSelected_ = false;
        rotationButton_->setEnabled(false);
        if (rotationButton_->isChecked())
            rotationButton_->setChecked(false);
    }
    // Emitted last, so the second argument is the button's state after any switch-off above.
    Q_EMIT rotationTargetChanged(target, rotationButton_->isChecked());
}

void FingerRotationTool::setFootSegments(bool foot)
{
    // Stored before updateSegmentsTitle, which picks the title from it now and at later row
    // changes.
    footSegments_ = foot;
    subtitle_->setText(Lang::tr(foot ? "afo_segment_subtitle" : "splint_tool_subtitle_finger_rotation"));
    stepHeader_->setText(Lang::tr(foot ? "afo_segment_step1_pick" : "ort_splint_finger_step1_pick"));
    hint_->setText(Lang::tr(foot ? "afo_segment_hint" : "ort_splint_finger_hint"));
    emptyLabel_->setText(Lang::tr(foot ? "afo_segment_empty" : "finger_rotation_segments_empty"));
    updateSegmentsTitle();
}

QString FingerRotationTool::hintText() const
{
    return hint_->text();
}

void FingerRotationTool::updateSegmentsTitle()
{
    const char* titleKey = footSegments_ ? "afo_segment_group_fmt" : "finger_rotation_segments_group_fmt";
    // The count takes in sub-segments too: two segments with three joints between them show 5.
    // Call this after each change to the number of rows.
    segmentsGroup_->setTitle(Lang::tr(titleKey).arg(segmentList_->count()));
    emptyLabel_->setVisible(segmentList_->count() == 0);
}

void FingerRotationTool::askReset()
{
    // No is the default button, so pressing Enter by reflex does not reset; an answer other than
    // Yes emits nothing.
    const auto answer
        = ortivex::ui::DialogProvider::instance().question(this, Lang::tr("finger_rotation_reset_btn"),
            Lang::tr("finger_rotation_reset_tooltip"), QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes)
        Q_EMIT deformationResetRequested();
}

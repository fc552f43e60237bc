// The sculpt panel's widgets, built once in layout order (no signal is
// connected while building, so building emits nothing).

#include "ui/components/tools/SculptTool.h"

#include "scene/Lang.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/VectorIcons.h"
#include "ui/components/tools/SculptFalloffCanvas.h"
#include "ui/components/tools/ToolPanelWidgets.h"

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The style strings in this block are fixed for the life of the program and shared by the builders
// below. Each is set on a single widget and also reaches that widget's children, so a selector
// added here can restyle nested widgets of the same class.
const QString kLabelStyle = QStringLiteral("QLabel { color: #475569; font-size: 12px; }");
const QString kSmallHintStyle = QStringLiteral("QLabel { color: #64748b; font-size: 11px; padding: 0 2px; }");
// Shared by the region group and the falloff group. The top margin leaves room for the title,
// which is placed in the margin area above the frame; with no margin the title would run into the
// first row.
const QString kGroupStyle = QStringLiteral(
    "QGroupBox { border: none; margin-top: 8px; padding-top: 2px; }"
    "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; padding: 0 2px;"
    " font-size: 10px; font-weight: 600; color: #64748b; }");
const QString kListStyle = QStringLiteral(
    "QListWidget { background: white; color: #1e293b; border: 1px solid #e2e8f0; border-radius: 6px; font-size: 12px; }"
    "QListWidget::item { padding: 4px; border-radius: 4px; }"
    "QListWidget::item:selected { background: #3b82f6; color: white; }");
const QString kHistoryStyle = QStringLiteral(
    "QListWidget { background: white; color: #1e293b; border: 1px solid #e2e8f0; border-radius: 6px; font-size: 12px; }"
    "QListWidget::item { padding: 4px; }");
// The zero heights for add-line and sub-line remove the arrow buttons, leaving a thin bar with
// only its handle.
const QString kScrollStyle = QStringLiteral(
    "QScrollArea { background: transparent; border: none; }"
    "QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
    "QScrollBar::handle:vertical { background: #cbd5e1; border-radius: 3px; min-height: 24px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }");

/// A segmented control: the container and its tab bar.
QString segmentStyle(const QString& containerName)
{
    // The one placeholder is the container's object name, used as an ID selector, so the track's
    // border and background apply to that widget alone. The tab rules carry no name and apply to
    // the tab bar inside it.
    return QStringLiteral(
               "QWidget#%1 { background: #e2e8f0; border: 1px solid #cbd5e1; border-radius: 12px; }"
               "QTabBar::tab { font-size: 12px; font-weight: 600; color: #475569; min-height: 32px; padding: 0 12px;"
               " background: transparent; border: none; border-radius: 10px; }"
               "QTabBar::tab:hover:!selected { color: #1e293b; background: rgba(255, 255, 255, 115); }"
               "QTabBar::tab:selected { color: #0f172a; background: #ffffff; }")
        .arg(containerName);
}

// Builds the container and hands the tab bar back through `tabs`, which the container owns. Tabs
// are added in the order of `keys`, so a key's position is the tab index: for the brush types, 0
// is Raise, 1 is Carve and 2 is Smooth, the same numbers that setBrushSettings takes as `type`.
// Reordering the keys would change what those numbers mean.
QWidget* makeSegmentContainer(const QString& name, QTabBar*& tabs, std::initializer_list<const char*> keys,
                              QWidget* parent)
{
    auto* container = new QWidget(parent);
    // This must be the same name that goes into segmentStyle; the ID selector matches on it, and
    // with a different name the track would lose its background and rounded border.
    container->setObjectName(name);
    // Asks Qt to paint this plain widget's background through the style, which is how the track
    // colour from the style sheet gets drawn.
    container->setAttribute(Qt::WA_StyledBackground, true);
    container->setStyleSheet(segmentStyle(name));
    auto* row = new QHBoxLayout(container);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    tabs = new QTabBar(container);
    for (const char* key : keys)
        tabs->addTab(Lang::tr(key));
    tabs->setDrawBase(false);
    // Expanding tabs share the full width of the track, and with scroll buttons off every tab
    // stays in view, so the control looks like a switch rather than a row of pages.
    tabs->setExpanding(true);
    tabs->setUsesScrollButtons(false);
    tabs->setCursor(Qt::PointingHandCursor);
    tabs->setCurrentIndex(0);
    row->addWidget(tabs);
    return container;
}

QToolButton* makeIconButton(const char* icon, const char* tipKey, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(makeIcon(QString::fromLatin1(icon), QColor(QStringLiteral("#64748b")), 18));
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(Lang::tr(tipKey));
    return button;
}

// The range has to be set before the value, because a slider clamps to its current range. A new
// QSlider ends at 99, so the falloff end's start value of 100 would become 99 if the two calls
// were swapped.
QSlider* makeSlider(int min, int max, int value, QWidget* parent)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(min, max);
    slider->setValue(value);
    slider->setStyleSheet(sliderStyle(false));
    return slider;
}

QDoubleSpinBox* makeFractionBox(double min, double max, double step, double value, QWidget* parent)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setRange(min, max);
    box->setSingleStep(step);
    box->setDecimals(2);
    box->setValue(value);
    box->setMaximumWidth(72);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setStyleSheet(spinBoxStyle(false));
    return box;
}

QLabel* makeLabel(const QString& text, const QString& style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(style);
    return label;
}

// Joins four label and text pairs into one rich-text string for a single wrapping label. The
// translated texts are inserted as they are, so markup in them takes effect and a literal angle
// bracket or ampersand has to be written as an HTML entity.
QString tipsHtml()
{
    QString html = QStringLiteral("<div style='line-height: 140%;'>");
    const char* pairs[][2] = {{"sculpt_tips_paint_label", "sculpt_tips_paint_text"},
                              {"sculpt_tips_modes_label", "sculpt_tips_modes_text"},
                              {"sculpt_tips_strength_label", "sculpt_tips_strength_text"},
                              {"sculpt_tips_advanced_label", "sculpt_tips_advanced_text"}};
    // Only the first entry goes without a leading line break, so four pairs give four bullets with
    // three breaks and no blank line at the top.
    bool first = true;
    for (const auto& pair : pairs) {
        html += first ? QStringLiteral("• <b>") : QStringLiteral("<br>• <b>");
        html += Lang::tr(pair[0]) + QStringLiteral(":</b> ") + Lang::tr(pair[1]);
        first = false;
    }
    return html + QStringLiteral("</div>");
}

} // namespace

// Builds from the outside in: the panel's own layout holds just the scroll area, and everything
// the user scrolls sits in content_. Each builder needs its parent widget to exist already, so
// content_ comes before the mode switch and region group, and paintSection_ before the brush,
// history and falloff rows. Call it once; a second run would build a second set of widgets and
// overwrite the member pointers.
void SculptTool::setupUi()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("sculptScrollArea"));
    // The content follows the viewport's width, which is what makes the word-wrapped labels break
    // to fit. With the horizontal bar off, a row whose minimum width exceeds the viewport is cut
    // off instead of becoming scrollable.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setStyleSheet(kScrollStyle);
    outer->addWidget(scroll_);

    content_ = new QWidget(scroll_);
    content_->setObjectName(QStringLiteral("sculptScrollContent"));
    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(6);
    buildModeSwitch(layout);
    buildRegionGroup(layout);

    // One parent for all painting rows, beside the mode switch and region group rather than around
    // them, so the whole part can be shown or hidden with one call while the switch stays
    // reachable.
    paintSection_ = new QWidget(content_);
    paintSection_->setObjectName(QStringLiteral("sculptPaintSection"));
    auto* paint = new QVBoxLayout(paintSection_);
    paint->setContentsMargins(0, 0, 0, 0);
    paint->setSpacing(6);
    stageHint_ = new QLabel(paintSection_);
    stageHint_->setObjectName(QStringLiteral("sculptStageHint"));
    stageHint_->setWordWrap(true);
    stageHint_->setStyleSheet(QStringLiteral("QLabel { font-size:12px; padding:2px; }"));
    paint->addWidget(stageHint_);
    for (const char* key : {"sculpt_hint_paint", "sculpt_hint_alt"}) {
        QLabel* hint = makeLabel(Lang::tr(key), kSmallHintStyle, paintSection_);
        hint->setWordWrap(true);
        paint->addWidget(hint);
    }
    buildBrushRows(paint);
    buildHistoryRows(paint);
    buildFalloffGroup(paint);

    tipsToggle_ = makeSectionToggle(Lang::tr("sculpt_tips_title"), paintSection_);
    paint->addWidget(tipsToggle_);
    tipsLabel_ = new QLabel(tipsHtml(), paintSection_);
    tipsLabel_->setWordWrap(true);
    tipsLabel_->setStyleSheet(calloutLabelStyle(false, QStringLiteral("info")));
    tipsLabel_->hide();
    paint->addWidget(tipsLabel_);
    layout->addWidget(paintSection_);
    // Takes up the spare height when the viewport is taller than the content, keeping the rows
    // together at the top.
    layout->addStretch();
    // Comes after content_ has its layout: Qt requires the layout to be in place before setWidget,
    // otherwise the content may not become visible.
    scroll_->setWidget(content_);

    // A child of the panel that is placed in no layout. It needs the explicit hide, since
    // otherwise it would appear with the panel at the top left corner, over the scroll area.
    applyButton_ = new QPushButton(Lang::tr("apply_sculpt"), this);
    applyButton_->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: #4CAF50; color: white; font-weight: bold; padding: 10px; }"));
    applyButton_->hide();
    buildHiddenRows();
    // These run last, when the widgets of every section have been created. The hint label has no
    // text of its own until then.
    updateStageHint();
    updateBrushListHeight();
}

// Tab 0 is Paint and tab 1 is Region Select. The switch starts hidden, and as the tab bar starts
// on 0 this agrees with the visible paint section and the hidden region group.
void SculptTool::buildModeSwitch(QVBoxLayout* layout)
{
    modeContainer_ = makeSegmentContainer(QStringLiteral("abModeContainer"), modeTabs_,
                                          {"sculpt_mode_paint", "sculpt_mode_region_select"}, content_);
    modeTabs_->setObjectName(QStringLiteral("sculptModeTabs"));
    modeContainer_->hide();
    layout->addWidget(modeContainer_);
}

void SculptTool::buildRegionGroup(QVBoxLayout* layout)
{
    regionGroup_ = new QGroupBox(Lang::tr("sculpt_mode_region_select"), content_);
    regionGroup_->setObjectName(QStringLiteral("sculptRegionGroup"));
    regionGroup_->setStyleSheet(kGroupStyle);
    auto* box = new QVBoxLayout(regionGroup_);
    box->setContentsMargins(0, 2, 0, 2);
    box->setSpacing(6);
    QLabel* info = makeLabel(Lang::tr("sculpt_region_info"), kLabelStyle, regionGroup_);
    info->setWordWrap(true);
    box->addWidget(info);
    regionClearButton_ = new QPushButton(Lang::tr("common_clear"), regionGroup_);
    regionClearButton_->setStyleSheet(secondaryButtonStyle());
    regionClearButton_->setCursor(Qt::PointingHandCursor);
    box->addWidget(regionClearButton_);
    regionConfirmButton_ = new QPushButton(Lang::tr("sculpt_region_confirm"), regionGroup_);
    regionConfirmButton_->setStyleSheet(primaryButtonStyle());
    regionConfirmButton_->setCursor(Qt::PointingHandCursor);
    box->addWidget(regionConfirmButton_);
    // Hidden from the start because the panel opens in Paint; a hidden widget takes no space in
    // the layout, so the paint section moves up to the top.
    regionGroup_->hide();
    layout->addWidget(regionGroup_);
}

// Starts with one row already in the list, standing for brush 0, which matches the initial
// activeBrushIndex_ of 0. The sliders and boxes built here only hold start values until
// setBrushSettings brings the brush's own.
void SculptTool::buildBrushRows(QVBoxLayout* paint)
{
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(2);
    header->addWidget(makeSectionHeader("sculpt_section_brush", paintSection_));
    header->addStretch();
    addButton_ = makeIconButton("plus", "add_brush", paintSection_);
    addButton_->setObjectName(QStringLiteral("sculptAddBrushButton"));
    addButton_->setProperty("tutorialId", QStringLiteral("tutorial.sculpt.addBrushButton"));
    header->addWidget(addButton_);
    removeButton_ = makeIconButton("close", "remove", paintSection_);
    removeButton_->setObjectName(QStringLiteral("sculptRemoveBrushButton"));
    // Disabled while the list holds only the starting row.
    removeButton_->setEnabled(false);
    header->addWidget(removeButton_);
    paint->addLayout(header);

    brushList_ = new QListWidget(paintSection_);
    brushList_->setObjectName(QStringLiteral("sculptBrushList"));
    brushList_->setStyleSheet(kListStyle);
    // The text counts from 1 while rows and brush indexes count from 0, so row 0 reads "Brush 1 -
    // Raise". The first arg call fills the lowest-numbered placeholder and the second fills the
    // next, so the number must be passed before the type word.
    auto* first = new QListWidgetItem(Lang::tr("sculpt_brush_item_fmt").arg(1).arg(typeWord(0)));
    first->setForeground(brushColor_);
    brushList_->addItem(first);
    // Happens before any connection exists, so making the first row current does not report a
    // brush change.
    brushList_->setCurrentRow(0);
    paint->addWidget(brushList_);

    // The order of the keys fixes the type numbers 0, 1 and 2. A new type has to be added at the
    // end to leave the existing numbers alone, and the 0-2 clamp described for setBrushSettings
    // has to be widened with it.
    QWidget* typeContainer = makeSegmentContainer(QStringLiteral("sculptTypeSwitchContainer"), typeTabs_,
                                                  {"sculpt_type_raise", "sculpt_type_carve", "toolbar_smooth"},
                                                  paintSection_);
    typeTabs_->setObjectName(QStringLiteral("sculptTypeTabs"));
    // Keeps the type words whole instead of shortening them with dots when space is tight.
    typeTabs_->setElideMode(Qt::ElideNone);
    typeTabs_->setMovable(false);
    typeTabs_->setMinimumHeight(36);
    paint->addWidget(typeContainer);

    auto* sizeRow = new QHBoxLayout;
    sizeRow->setContentsMargins(0, 0, 0, 0);
    sizeRow->setSpacing(6);
    QLabel* sizeLabel = makeLabel(Lang::tr("sculpt_size_short"), kLabelStyle, paintSection_);
    sizeLabel->setFixedWidth(72);
    sizeRow->addWidget(sizeLabel);
    // Slider and box share the range 1-100 and the start value 10, so a size passes between them
    // unscaled. Change both together, or one will clamp what the other accepts.
    sizeSlider_ = makeSlider(1, 100, 10, paintSection_);
    sizeSlider_->setObjectName(QStringLiteral("sculptSizeSlider"));
    sizeRow->addWidget(sizeSlider_, 1);
    sizeBox_ = new QSpinBox(paintSection_);
    sizeBox_->setObjectName(QStringLiteral("sculptSizeBox"));
    sizeBox_->setRange(1, 100);
    sizeBox_->setValue(10);
    sizeBox_->setMaximumWidth(64);
    sizeBox_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    sizeBox_->setStyleSheet(spinBoxStyle(false));
    sizeRow->addWidget(sizeBox_);
    paint->addLayout(sizeRow);

    auto* strengthRow = new QHBoxLayout;
    strengthRow->setContentsMargins(0, 0, 0, 0);
    strengthRow->setSpacing(6);
    strengthLabel_ = makeLabel(Lang::tr("sculpt_strength_short"), kLabelStyle, paintSection_);
    strengthLabel_->setObjectName(QStringLiteral("sculptStrengthLabel"));
    strengthLabel_->setFixedWidth(72);
    strengthRow->addWidget(strengthLabel_);
    // The slider works in tenths of a millimetre: 0-200 covers the box's 0.0-20.0, so 3.7 mm is
    // position 37. If the box's range changes, this one must change by the same factor of ten.
    strengthSlider_ = makeSlider(0, 200, 0, paintSection_);
    strengthSlider_->setObjectName(QStringLiteral("sculptStrengthSlider"));
    strengthSlider_->setProperty("tutorialId", QStringLiteral("tutorial.sculpt.strengthSlider"));
    strengthRow->addWidget(strengthSlider_, 1);
    strengthBox_ = new LengthSpinBox(paintSection_);
    strengthBox_->setObjectName(QStringLiteral("sculptStrengthBox"));
    strengthBox_->setRange(0.0, 20.0);
    strengthBox_->setMmSingleStep(0.1);
    // Two decimals make the box finer than the slider: 3.75 mm can be typed but lies between
    // positions 37 and 38, so the box, not the slider, holds the exact strength.
    strengthBox_->setMmDecimals(2);
    strengthBox_->setValue(0.0);
    strengthBox_->setMaximumWidth(80);
    strengthBox_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    strengthBox_->setStyleSheet(spinBoxStyle(false));
    strengthRow->addWidget(strengthBox_);
    paint->addLayout(strengthRow);
}

// Both buttons start disabled because the history is empty at this point. The undo button has the
// stretch factor and takes the remaining width, while the clear button is capped.
void SculptTool::buildHistoryRows(QVBoxLayout* paint)
{
    auto* undoRow = new QHBoxLayout;
    undoRow->setContentsMargins(0, 0, 0, 0);
    undoRow->setSpacing(6);
    undoButton_ = new QPushButton(QStringLiteral("↶ ") + Lang::tr("sculpt_undo_last"), paintSection_);
    undoButton_->setObjectName(QStringLiteral("sculptUndoButton"));
    undoButton_->setStyleSheet(primaryButtonStyle());
    undoButton_->setCursor(Qt::PointingHandCursor);
    undoButton_->setProperty("tutorialId", QStringLiteral("tutorial.sculpt.undoStrokeButton"));
    undoButton_->setEnabled(false);
    undoRow->addWidget(undoButton_, 1);
    historyClearButton_ = new QPushButton(Lang::tr("common_clear"), paintSection_);
    historyClearButton_->setObjectName(QStringLiteral("sculptHistoryClearButton"));
    historyClearButton_->setStyleSheet(secondaryButtonStyle());
    historyClearButton_->setCursor(Qt::PointingHandCursor);
    historyClearButton_->setMaximumWidth(84);
    historyClearButton_->setEnabled(false);
    undoRow->addWidget(historyClearButton_);
    paint->addLayout(undoRow);

    historyToggle_ = makeSectionToggle(Lang::tr("sculpt_history_title"), paintSection_);
    historyToggle_->setObjectName(QStringLiteral("sculptHistoryToggle"));
    paint->addWidget(historyToggle_);
    historyList_ = new QListWidget(paintSection_);
    historyList_->setObjectName(QStringLiteral("sculptHistoryList"));
    // Caps the height so a long history scrolls inside its own list and does not push the falloff
    // and tips rows further down.
    historyList_->setMaximumHeight(96);
    historyList_->setStyleSheet(kHistoryStyle);
    historyList_->hide();
    paint->addWidget(historyList_);
}

// Builds three slider and box pairs from one table, then the preview. Row i fills
// falloffSliders_[i] and falloffBoxes_[i], so the table must stay in the order x1, x2, k that both
// arrays use.
void SculptTool::buildFalloffGroup(QVBoxLayout* paint)
{
    falloffToggle_ = makeSectionToggle(Lang::tr("common_advanced_toggle"), paintSection_);
    falloffToggle_->setObjectName(QStringLiteral("sculptFalloffToggle"));
    paint->addWidget(falloffToggle_);
    falloffGroup_ = new QGroupBox(paintSection_);
    falloffGroup_->setObjectName(QStringLiteral("sculptFalloffGroup"));
    falloffGroup_->setStyleSheet(kGroupStyle);
    auto* box = new QVBoxLayout(falloffGroup_);
    box->setContentsMargins(0, 2, 0, 2);
    box->setSpacing(4);
    falloffTitle_ = makeLabel(QString(), kLabelStyle, falloffGroup_);
    setFalloffTitle(0);
    box->addWidget(falloffTitle_);

    struct Row {
        const char* key;
        int sliderMin, sliderMax, sliderValue;
        double min, max, step, value;
    };
    // Slider numbers are the box numbers times 100: an end point of 0.05-1.0 becomes 5-100 and a
    // hardness of 0.2-5.0 becomes 20-500. Both halves of a row must be edited together. The ranges
    // alone do not keep x1 below x2, as 0.90 and 0.30 are each allowed, so that rule is enforced
    // when values change; the start values 0.0 and 1.0 already meet it.
    const Row rows[3] = {{"sculpt_falloff_peak_width", 0, 95, 0, 0.0, 0.95, 0.01, 0.0},
                         {"sculpt_falloff_end_point", 5, 100, 100, 0.05, 1.0, 0.01, 1.0},
                         {"sculpt_falloff_transition_hardness", 20, 500, 100, 0.2, 5.0, 0.05, 1.0}};
    for (int i = 0; i < 3; ++i) {
        box->addWidget(makeLabel(Lang::tr(rows[i].key), kLabelStyle, falloffGroup_));
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        falloffSliders_[i] = makeSlider(rows[i].sliderMin, rows[i].sliderMax, rows[i].sliderValue, falloffGroup_);
        falloffSliders_[i]->setObjectName(QStringLiteral("sculptFalloffSlider%1").arg(i));
        line->addWidget(falloffSliders_[i], 1);
        falloffBoxes_[i] = makeFractionBox(rows[i].min, rows[i].max, rows[i].step, rows[i].value, falloffGroup_);
        falloffBoxes_[i]->setObjectName(QStringLiteral("sculptFalloffBox%1").arg(i));
        line->addWidget(falloffBoxes_[i]);
        box->addLayout(line);
    }
    canvas_ = new SculptFalloffCanvas(falloffGroup_);
    canvas_->setMinimumHeight(120);
    // Read back from the boxes rather than from the table, so the preview starts with exactly the
    // numbers on display, after any rounding or clamping by the boxes. Since the values are
    // assigned directly, update() is called afterwards to ask for a repaint.
    canvas_->x1 = falloffBoxes_[0]->value();
    canvas_->x2 = falloffBoxes_[1]->value();
    canvas_->k = falloffBoxes_[2]->value();
    canvas_->update();
    box->addWidget(canvas_);
    falloffGroup_->hide();
    paint->addWidget(falloffGroup_);
}

// Each row is a widget without a parent that owns the controls inside it. Qt's parent-child
// ownership therefore does not delete the three rows with the panel; they need explicit deletion,
// which takes their children along. Calling show() on one would open it as a separate window.
void SculptTool::buildHiddenRows()
{
    // Parentless and in no layout: the values are held, the rows not shown.
    colourRow_ = new QWidget;
    auto* colour = new QHBoxLayout(colourRow_);
    colour->addWidget(new QLabel(Lang::tr("brush_color"), colourRow_));
    pickColourButton_ = new QPushButton(Lang::tr("pick_color"), colourRow_);
    colour->addWidget(pickColourButton_);
    colourSwatch_ = new QLabel(colourRow_);
    colourSwatch_->setFixedSize(40, 25);
    colour->addWidget(colourSwatch_);

    transitionRow_ = new QWidget;
    auto* transition = new QHBoxLayout(transitionRow_);
    transition->addWidget(new QLabel(Lang::tr("inner_core_size"), transitionRow_));
    transition->addWidget(new QLabel(Lang::tr("sculpt_percent_10"), transitionRow_));
    transitionBox_ = new QDoubleSpinBox(transitionRow_);
    // The range is set before the value here too, and the same two limits appear in the labels on
    // either side of the box, so a new range needs new label texts.
    transitionBox_->setRange(0.10, 0.90);
    transitionBox_->setSingleStep(0.05);
    transitionBox_->setDecimals(2);
    transitionBox_->setValue(0.40);
    transition->addWidget(transitionBox_);
    transition->addWidget(new QLabel(Lang::tr("sculpt_percent_90"), transitionRow_));

    passesRow_ = new QWidget;
    auto* passes = new QHBoxLayout(passesRow_);
    passes->addWidget(new QLabel(Lang::tr("external_smoothing_passes"), passesRow_));
    passes->addWidget(new QLabel(Lang::tr("sculpt_value_0"), passesRow_));
    passesBox_ = new QSpinBox(passesRow_);
    // Starts at the upper limit of 25 passes. The labels around the box name the ends 0 and 25 and
    // have to follow any change of this range.
    passesBox_->setRange(0, 25);
    passesBox_->setValue(25);
    passesBox_->setSuffix(Lang::tr("passes_suffix"));
    passes->addWidget(passesBox_);
    passes->addWidget(new QLabel(Lang::tr("sculpt_value_25"), passesRow_));
    showSwatch();
}

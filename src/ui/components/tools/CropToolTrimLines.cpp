// The crop panel's trim-line sections: helmet lines with the crown circle,
// the leg trim line and the insole outline. They collect parameters and
// requests only; the lines are computed and cut elsewhere.
#include "ui/components/tools/CropTool.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/tools/CropToolParts.h"
#include "ui/components/tools/ToolPanelWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <span>

namespace {

using Format = CropTool::SliderRowFormat;

const QString kNameStyle = QStringLiteral("QLabel { color:#475569; font-size:11px; }");

// The table data behind one slider row. addSliderRows turns a spec into widgets, and from then on
// only the resulting SliderRow is used.
struct RowSpec {
    // Serves both as translation key of the label and as the end of the slider's object name
    // ("cropRow." + key), so renaming it changes both.
    const char* key;
    // Limits and default are whole slider steps; a Fraction row counts hundredths, so 20 stands
    // for 0.20.
    int minimum;
    int maximum;
    int value;
    Format format;
    int listIndex;
};

// Helmet rows in screen order; listIndex is the position in the emitted list.
constexpr RowSpec kHelmetRows[] = {
    {"dlg_crop_ear_dip", 26, 60, 32, Format::Length, 0},
    {"dlg_crop_ear_notch_width", 18, 40, 26, Format::Degrees, 1},
    {"dlg_crop_front_tab", 0, 60, 28, Format::Length, 8},
    {"dlg_crop_front_tab_width", 4, 20, 12, Format::Degrees, 9},
    {"dlg_crop_wall_steepness", 0, 30, 9, Format::Degrees, 2},
    {"dlg_crop_forehead_rise", 12, 45, 20, Format::Length, 3},
    {"dlg_crop_forehead_width", 0, 70, 40, Format::Degrees, 4},
    {"dlg_crop_nape_rise", -20, 35, 10, Format::Length, 5},
    {"smoothing", 0, 40, 8, Format::Count, 6},
    {"dlg_crop_roundness", 0, 100, 20, Format::Fraction, 7},
};
// Must stay above the highest listIndex in kHelmetRows (9), because listOf silently leaves out
// positions beyond the size.
constexpr int kHelmetListSize = 10;
// The index -1 keeps the crown height out of the parameter list; it travels alone through
// circleHeightOffsetChanged.
constexpr RowSpec kCrownRow = {"crop_crown_height", -40, 40, 0, Format::Length, -1};

constexpr RowSpec kLegRows[] = {
    {"leg_lines_offset", 0, 40, 15, Format::Percent, 0},  {"leg_lines_front", -60, 60, 0, Format::Length, 1},
    {"leg_lines_side", 0, 90, 44, Format::Length, 2},     {"leg_lines_back", -60, 60, -38, Format::Length, 3},
    {"leg_lines_backdip", 0, 40, 15, Format::Length, 4},  {"leg_lines_smooth", 0, 20, 6, Format::Count, 5},
};
// Same size as the insole list, so a receiver of trimLineParamsChanged cannot tell the two apart
// by length.
constexpr int kLegListSize = 6;

// Index 0 of the insole list is the length choice of the combo box.
constexpr RowSpec kInsoleRows[] = {
    {"insole_outline_offset", -10, 10, -2, Format::Length, 1},
    {"insole_outline_margin", 0, 20, 5, Format::Length, 2},
    {"insole_outline_sulcus", 0, 35, 15, Format::Length, 3},
    {"insole_outline_points", 12, 48, 24, Format::Count, 4},
    {"insole_outline_band", 10, 60, 30, Format::Length, 5},
};
// Five slider rows plus slot 0, which emitInsoleOutlineParams fills from the combo box.
constexpr int kInsoleListSize = 6;
// These are combo box positions and are also emitted unchanged as list value 0, so they must match
// the order of addItems in buildInsoleBox.
constexpr int kLengthThreeQuarter = 0;
constexpr int kLengthSulcus = 1;
constexpr int kLengthFull = 2;

// Builds the text of a value label from the raw slider integer. Only Length depends on the current
// unit, which is why a unit change needs the labels rewritten. A Fraction of 20 reads "0.20";
// Count leaves the switch and is shown as the bare number.
QString formatValue(int value, Format format)
{
    switch (format) {
    case Format::Length:
        return ortivex::measure::lengthValue(value, 0) + QLatin1Char(' ') + ortivex::measure::unitSuffix();
    case Format::Degrees:
        return QString::number(value) + QStringLiteral("°");
    case Format::Percent:
        return Lang::percentText(QString::number(value));
    case Format::Fraction:
        return QString::number(value / 100.0, 'f', 2);
    case Format::Count:
        break;
    }
    return QString::number(value);
}

// The emitted counterpart of formatValue, independent of the measurement unit. Only Fraction is
// scaled: roundness 20 becomes 0.2, while 15 percent stays 15.0 and a length stays in millimetres.
double listValue(int value, Format format)
{
    return format == Format::Fraction ? value / 100.0 : static_cast<double>(value);
}

// Returns the box and hands its layout out through `layout`. The layout is installed on the box at
// once, so parentWidget() works on it, which addSliderRows and addAdvancedRows rely on.
QWidget* plainBox(QWidget* parent, QVBoxLayout** layout)
{
    auto* box = new QWidget(parent);
    *layout = new QVBoxLayout(box);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(2);
    return box;
}

/// A section box named `name` that starts with its header.
QWidget* sectionBox(QWidget* parent, const char* name, const char* headerKey, QVBoxLayout** layout)
{
    QWidget* box = plainBox(parent, layout);
    box->setObjectName(QLatin1String(name));
    (*layout)->addWidget(makeSectionHeader(headerKey, box));
    return box;
}

/// A row layout that starts with the parameter's name label.
QHBoxLayout* namedRow(const char* key, QWidget* parent)
{
    // Created without a parent; the caller must pass it to addLayout, which takes ownership. The
    // label belongs to `parent` from the start.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* name = new QLabel(Lang::tr(key), parent);
    name->setStyleSheet(kNameStyle);
    // A common minimum width lets the sliders of different rows start at the same place as long as
    // the names fit in it.
    name->setMinimumWidth(80);
    row->addWidget(name);
    return row;
}

/// Adds one slider row per spec to `layout` and to `rows`.
void addSliderRows(QVBoxLayout* layout, std::span<const RowSpec> specs, std::vector<CropTool::SliderRow>& rows)
{
    // `layout` must already be installed on a widget, otherwise the sliders and labels would have
    // no parent.
    QWidget* parent = layout->parentWidget();
    for (const RowSpec& spec : specs) {
        QHBoxLayout* row = namedRow(spec.key, parent);
        auto* slider = new QSlider(Qt::Horizontal, parent);
        slider->setObjectName(QStringLiteral("cropRow.") + QLatin1String(spec.key));
        // The range has to come before the value. A new QSlider spans 0 to 99, so setting the leg
        // default of -38 first would clamp it to 0, and it would stay 0 after the range was
        // widened.
        slider->setRange(spec.minimum, spec.maximum);
        slider->setValue(spec.value);
        row->addWidget(slider, 1);
        // Stays empty until the first refreshLabels, which setupTrimLineConnections triggers for
        // all rows.
        auto* shown = new QLabel(parent);
        shown->setStyleSheet(QStringLiteral("QLabel { color:#0f172a; font-size:11px; }"));
        // Reserves room for the text, so the slider does not change width with each short value
        // while it is dragged.
        shown->setMinimumWidth(44);
        shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(shown);
        layout->addLayout(row);
        // The pointers do not own the widgets; the Qt parent does. Rows are appended in table
        // order, and buildInsoleBox picks two of them by that position.
        rows.push_back({slider, shown, spec.format, spec.listIndex});
    }
}

/// A collapsed "Advanced Settings" toggle in `layout`, opening `box` below it.
void addAdvancedToggle(QVBoxLayout* layout, QWidget* box)
{
    QToolButton* toggle = makeSectionToggle(Lang::tr("common_advanced_toggle"), layout->parentWidget());
    // Matches the toggle's closed state, since the handler below runs only when the state changes.
    box->hide();
    // With `box` as context object the connection ends when the box is destroyed, so the lambda
    // cannot run with a dangling `box`.
    QObject::connect(toggle, &QToolButton::toggled, box, [toggle, box](bool open) {
        box->setVisible(open);
        toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    });
    layout->addWidget(toggle);
    layout->addWidget(box);
}

/// The advanced box of a section with the rows of `specs`, under its toggle.
QVBoxLayout* addAdvancedRows(QVBoxLayout* layout, std::span<const RowSpec> specs,
                             std::vector<CropTool::SliderRow>& rows)
{
    // The rows go into a box of their own so that one toggle can hide them together. Its layout is
    // returned so a caller can append more below the rows, as buildHelmetBox does with the crown
    // row and the apply button.
    QVBoxLayout* advancedLayout = nullptr;
    QWidget* advanced = plainBox(layout->parentWidget(), &advancedLayout);
    addSliderRows(advancedLayout, specs, rows);
    addAdvancedToggle(layout, advanced);
    return advancedLayout;
}

QLabel* hintLabel(const char* key, QWidget* parent) { return croptool::hintLabel(Lang::tr(key), parent); }

QPushButton* button(const char* key, const QString& sheet, const char* icon, const char* colour, QWidget* parent)
{
    return makeToolPanelButton(Lang::tr(key), sheet, icon, colour, parent);
}

} // namespace

// ---- construction -----------------------------------------------------------

void CropTool::setupTrimLineUi(QVBoxLayout* drawLayout)
{
    // Starts with the "add" text because m_linesShown starts false; setLinesShown swaps it.
    // m_drawSection must exist by now, as it is the parent of everything built here.
    m_linesToggle = button("hsd_lines_toggle_add", buttonStyle(false), "crop", "#64748b", m_drawSection);
    m_linesToggle->setObjectName(QStringLiteral("cropLinesToggle"));
    m_linesToggle->setProperty("tutorialId", QStringLiteral("tutorial.hsd.crop.linesToggle"));
    m_linesToggle->hide();
    drawLayout->addWidget(m_linesToggle);

    m_crownCircle = new QCheckBox(Lang::tr("crop_crown_circle_enable"), m_drawSection);
    m_crownCircle->setObjectName(QStringLiteral("cropCrownCircle"));
    // Set before setupTrimLineConnections connects toggled, so this default is not announced
    // through circleAutoEnabledChanged.
    m_crownCircle->setChecked(true);
    m_crownCircle->setStyleSheet(QStringLiteral(
        "QCheckBox { font-size: 12px; margin-left: 8px; } QCheckBox::indicator { width: 14px; height: 14px; }"));
    m_crownCircle->setProperty("tutorialId", QStringLiteral("tutorial.hsd.crop.crownCircle"));
    m_crownCircle->hide();
    drawLayout->addWidget(m_crownCircle);

    m_helmetBox = buildHelmetBox();
    m_legBox = buildLegBox();
    m_insoleBox = buildInsoleBox();
    // All boxes start hidden, in line with the initial kind None; refreshTrimLineVisibility later
    // shows the one that fits the kind.
    for (QWidget* box : {m_helmetBox, m_legBox, m_insoleBox}) {
        box->hide();
        drawLayout->addWidget(box);
    }
}

QWidget* CropTool::buildHelmetBox()
{
    QVBoxLayout* layout = nullptr;
    QWidget* box = sectionBox(m_drawSection, "cropHelmetBox", "dlg_crop_helmet_line_settings", &layout);
    m_smoothHelmetButton = button("dlg_crop_helmet_smooth", buttonStyle(false), "repair", "#3b82f6", box);
    m_smoothHelmetButton->setObjectName(QStringLiteral("cropSmoothHelmetButton"));
    layout->addWidget(m_smoothHelmetButton);
    m_helmetBusyBar = new QProgressBar(box);
    m_helmetBusyBar->setObjectName(QStringLiteral("cropHelmetBusyBar"));
    // An empty range makes QProgressBar show a moving busy indicator instead of a percentage.
    m_helmetBusyBar->setRange(0, 0);
    m_helmetBusyBar->setTextVisible(false);
    m_helmetBusyBar->setStyleSheet(croptool::blueBarStyle());
    m_helmetBusyBar->hide();
    layout->addWidget(m_helmetBusyBar);

    QVBoxLayout* advanced = addAdvancedRows(layout, kHelmetRows, m_helmetRows);
    // Kept in a vector of its own because its changes leave through another signal than the helmet
    // list. The span wraps the single spec so that the same row builder can be used.
    addSliderRows(advanced, std::span(&kCrownRow, 1), m_crownRow);
    // Parented to the advanced box, so it folds away together with the sliders it applies.
    m_applySettingsButton =
        button("dlg_crop_apply_settings", buttonStyle(false), "check", "#3b82f6", advanced->parentWidget());
    m_applySettingsButton->setObjectName(QStringLiteral("cropApplySettingsButton"));
    advanced->addWidget(m_applySettingsButton);
    return box;
}

QWidget* CropTool::buildLegBox()
{
    QVBoxLayout* layout = nullptr;
    QWidget* box = sectionBox(m_drawSection, "cropLegBox", "leg_lines_section", &layout);
    m_legHint = hintLabel("leg_lines_hint", box);
    m_legHint->setObjectName(QStringLiteral("cropLegHint"));
    layout->addWidget(m_legHint);
    m_legPickButton = button("leg_lines_pick_ref", buttonStyle(false), "edit", "#64748b", box);
    m_legPickButton->setProperty("tutorialId", QStringLiteral("tutorial.crop.legPickRefButton"));
    layout->addWidget(m_legPickButton);
    m_legGenerateButton = button("leg_lines_generate", buttonStyle(true), "crop", "#3b82f6", box);
    m_legGenerateButton->setProperty("tutorialId", QStringLiteral("tutorial.crop.legGenerateButton"));
    // Needs a reference point first; setTrimLineReferenceReady lifts both this and the explaining
    // tooltip.
    m_legGenerateButton->setEnabled(false);
    m_legGenerateButton->setToolTip(Lang::tr("leg_lines_status_need_ref"));
    layout->addWidget(m_legGenerateButton);
    m_legClearButton = button("leg_lines_clear", buttonStyle(false), "cleanup", "#64748b", box);
    m_legClearButton->setObjectName(QStringLiteral("cropLegClearButton"));
    m_legClearButton->setEnabled(false);
    layout->addWidget(m_legClearButton);
    addAdvancedRows(layout, kLegRows, m_legRows);
    return box;
}

QWidget* CropTool::buildInsoleBox()
{
    QVBoxLayout* layout = nullptr;
    QWidget* box = sectionBox(m_drawSection, "cropInsoleBox", "insole_outline_section", &layout);
    m_insoleHint = hintLabel("insole_outline_hint", box);
    m_insoleHint->setObjectName(QStringLiteral("cropInsoleHint"));
    layout->addWidget(m_insoleHint);

    QHBoxLayout* lengthRow = namedRow("insole_outline_length", box);
    m_insoleLength = new QComboBox(box);
    m_insoleLength->setObjectName(QStringLiteral("cropInsoleLength"));
    m_insoleLength->addItems({Lang::tr("insole_outline_length_34"), Lang::tr("insole_outline_length_sulcus"),
                              Lang::tr("insole_outline_length_full")});
    // The full length is the default; emitInsoleOutlineParams then disables both sliders that
    // belong to the shorter lengths.
    m_insoleLength->setCurrentIndex(kLengthFull);
    m_insoleLength->setStyleSheet(QStringLiteral("QComboBox { font-size: 12px; min-height: 26px; padding: 1px 6px; }"));
    lengthRow->addWidget(m_insoleLength, 1);
    layout->addLayout(lengthRow);

    m_insoleGenerateButton = button("insole_outline_generate", buttonStyle(true), "crop", "#3b82f6", box);
    m_insoleGenerateButton->setToolTip(Lang::tr("insole_outline_generate_tip"));
    m_insoleGenerateButton->setProperty("tutorialId", QStringLiteral("tutorial.insoles.crop.generateButton"));
    layout->addWidget(m_insoleGenerateButton);
    m_insoleManualButton = button("insole_outline_manual", buttonStyle(false), "edit", "#64748b", box);
    m_insoleManualButton->setObjectName(QStringLiteral("cropInsoleManualButton"));
    m_insoleManualButton->setToolTip(Lang::tr("insole_outline_manual_tip"));
    layout->addWidget(m_insoleManualButton);
    m_insoleClearButton = button("insole_outline_clear", buttonStyle(false), "cleanup", "#64748b", box);
    m_insoleClearButton->setObjectName(QStringLiteral("cropInsoleClearButton"));
    layout->addWidget(m_insoleClearButton);
    addAdvancedRows(layout, kInsoleRows, m_insoleRows);
    // The indices are positions in kInsoleRows (margin and sulcus), not list positions, which are
    // 2 and 3. Reordering that table would make emitInsoleOutlineParams enable the wrong sliders.
    m_insoleSetback = m_insoleRows[1].slider;
    m_insoleSulcusForward = m_insoleRows[2].slider;
    return box;
}

void CropTool::setupTrimLineConnections()
{
    // Helmet lines.
    connect(m_linesToggle, &QPushButton::clicked, this, [this] {
        // Returns the crown slider to 0 before the toggle request goes out; the reset itself emits
        // nothing.
        resetCrownHeight();
        Q_EMIT trimLineToggleRequested();
    });
    connect(m_crownCircle, &QCheckBox::toggled, this, &CropTool::circleAutoEnabledChanged);
    connect(m_smoothHelmetButton, &QPushButton::clicked, this, &CropTool::helmetSmoothRequested);
    connect(m_applySettingsButton, &QPushButton::clicked, this, [this] {
        // The list goes out before the generate request, so that directly connected receivers have
        // the current settings when they are asked for lines.
        emitHelmetLineParams();
        resetCrownHeight();
        Q_EMIT trimLineGenerateRequested();
    });
    // Helmet sliders only publish the list. Unlike the leg and insole sliders they request no new
    // line on release; that is left to the Apply Settings button.
    for (const SliderRow& row : m_helmetRows)
        connect(row.slider, &QSlider::valueChanged, this, &CropTool::emitHelmetLineParams);
    // Emits the slider's whole offset from 0, not the step since the last change: moving from 5 to
    // 8 sends 8.
    connect(m_crownRow.front().slider, &QSlider::valueChanged, this, [this](int value) {
        refreshLabels(m_crownRow);
        Q_EMIT circleHeightOffsetChanged(value);
    });

    // Leg trim line: the line is fetched again once per drag, on release.
    connect(m_legPickButton, &QPushButton::clicked, this, [this] { Q_EMIT trimLinePickRefRequested(0); });
    connect(m_legGenerateButton, &QPushButton::clicked, this, &CropTool::trimLineGenerateRequested);
    connect(m_legClearButton, &QPushButton::clicked, this, &CropTool::trimLineClearRequested);
    for (const SliderRow& row : m_legRows) {
        // Runs throughout a drag, keeping label and list current, so the list is already up to
        // date when the release below requests the line.
        connect(row.slider, &QSlider::valueChanged, this, &CropTool::emitLegLineParams);
        connect(row.slider, &QSlider::sliderReleased, this, &CropTool::trimLineGenerateRequested);
    }

    // Insole outline: a hand-drawn outline is never replaced by a fetched one.
    const auto regenerateUnlessManual = [this] {
        if (!m_insoleManualMode)
            Q_EMIT trimLineGenerateRequested();
    };
    // In manual mode the sliders still publish their parameters; only the request for a fetched
    // outline is held back.
    for (const SliderRow& row : m_insoleRows) {
        connect(row.slider, &QSlider::valueChanged, this, &CropTool::emitInsoleOutlineParams);
        connect(row.slider, &QSlider::sliderReleased, this, regenerateUnlessManual);
    }
    // `activated` fires for a user's choice only, also when the same entry is picked again, and
    // not for setCurrentIndex. The parameters go out first, so the request that follows uses the
    // new length.
    connect(m_insoleLength, &QComboBox::activated, this, [this, regenerateUnlessManual] {
        emitInsoleOutlineParams();
        regenerateUnlessManual();
    });
    connect(m_insoleGenerateButton, &QPushButton::clicked, this, [this] {
        // The only place that leaves manual mode. It is cleared before the signal so that a
        // receiver asking insoleManualMode() sees the new state.
        m_insoleManualMode = false;
        Q_EMIT trimLineGenerateRequested();
    });
    connect(m_insoleManualButton, &QPushButton::clicked, this, [this] {
        // Set before the signals, so slots that query the mode or cause a refresh already find it
        // on. The old outline is cleared before a new drawing starts.
        m_insoleManualMode = true;
        Q_EMIT trimLineClearRequested();
        Q_EMIT newCropRequested();
        // Written last because setTrimLineStatus uses the same label; a status set by a slot
        // during the two signals above is replaced by this one.
        m_insoleHint->setText(Lang::tr("insole_outline_status_manual"));
    });
    // Leaves m_insoleManualMode as it is, so clearing a hand-drawn outline does not bring the
    // automatic fetching back.
    connect(m_insoleClearButton, &QPushButton::clicked, this, &CropTool::trimLineClearRequested);

    // Only the texts change with the unit. The sliders keep their millimetre values, so no
    // parameter list is emitted.
    connect(ortivex::measure::UnitNotifier::instance(), &ortivex::measure::UnitNotifier::unitChanged, this,
            &CropTool::refreshAllLengthLabels);

    // Every value label shows its default; the lists reach no receiver yet.
    emitLegLineParams();
    // Also sets the initial enabled state of the setback and sulcus sliders.
    emitInsoleOutlineParams();
    emitHelmetLineParams();
    refreshLabels(m_crownRow);
}

// ---- parameter lists --------------------------------------------------------

void CropTool::refreshLabels(const std::vector<SliderRow>& rows)
{
    // Reads the values from the sliders, so it is also correct after a change made with signals
    // blocked.
    for (const SliderRow& row : rows)
        row.value->setText(formatValue(row.slider->value(), row.format));
}

QList<double> CropTool::listOf(const std::vector<SliderRow>& rows, int size)
{
    // Slots without a row stay 0.0, such as slot 0 of the insole list. Values land by listIndex,
    // not by row order: the front tab is the third helmet row, and its default 28 goes to
    // values[8].
    QList<double> values(size, 0.0);
    for (const SliderRow& row : rows)
        if (row.listIndex >= 0 && row.listIndex < size)
            values[row.listIndex] = listValue(row.slider->value(), row.format);
    return values;
}

void CropTool::refreshAllLengthLabels()
{
    // Goes through the rows of all kinds, hidden ones included, so a section shown later already
    // has the right unit.
    for (const auto* rows : {&m_helmetRows, &m_crownRow, &m_legRows, &m_insoleRows})
        refreshLabels(*rows);
}

void CropTool::emitHelmetLineParams()
{
    // Labels first, so the panel shows the new value before any receiver starts working on it. The
    // complete list is sent even if one slider moved.
    refreshLabels(m_helmetRows);
    Q_EMIT trimLineParamsChanged(listOf(m_helmetRows, kHelmetListSize));
}

void CropTool::emitLegLineParams()
{
    refreshLabels(m_legRows);
    Q_EMIT trimLineParamsChanged(listOf(m_legRows, kLegListSize));
}

void CropTool::emitInsoleOutlineParams()
{
    refreshLabels(m_insoleRows);
    const int length = m_insoleLength->currentIndex();
    // Each of these sliders matters for one length choice only. A disabled slider keeps its value,
    // and that value is still part of the list.
    m_insoleSetback->setEnabled(length == kLengthThreeQuarter);
    m_insoleSulcusForward->setEnabled(length == kLengthSulcus);
    QList<double> values = listOf(m_insoleRows, kInsoleListSize);
    // Fills the slot that no slider row claims; the full length is sent as 2.0.
    values[0] = length;
    Q_EMIT trimLineParamsChanged(values);
}

void CropTool::resetCrownHeight()
{
    QSlider* slider = m_crownRow.front().slider;
    {
        // Without the blocker, setValue(0) would emit circleHeightOffsetChanged. With it the label
        // is not updated either, hence the explicit refresh below. From 12 the slider and its text
        // return to 0 with no signal sent.
        const QSignalBlocker blocker(slider);
        slider->setValue(0);
    }
    refreshLabels(m_crownRow);
}

// ---- setters ----------------------------------------------------------------

void CropTool::refreshTrimLineVisibility()
{
    // Works out the visibility of every section from the stored kind and circle support, so the
    // two setters behind it can be called in any order.
    const bool helmet = m_trimLineKind == TrimLineKind::Helmet;
    m_linesToggle->setVisible(helmet);
    m_crownCircle->setVisible(helmet && m_circleCutSupported);
    m_helmetBox->setVisible(helmet);
    m_legBox->setVisible(m_trimLineKind == TrimLineKind::Leg);
    m_insoleBox->setVisible(m_trimLineKind == TrimLineKind::Insole);
}

void CropTool::setTrimLineKind(TrimLineKind kind)
{
    m_trimLineKind = kind;
    refreshTrimLineVisibility();
    // The list emitted during construction had no receiver yet, so the insole parameters are sent
    // again here. Helmet and leg send nothing at this point.
    if (kind == TrimLineKind::Insole)
        emitInsoleOutlineParams();
}

void CropTool::setTrimLineKind(int kind)
{
    // Relies on the enum values from Helmet to Insole being consecutive. Numbers outside, such as
    // 0, 4 or -1, become None instead of an invalid enum value.
    const bool known = kind >= static_cast<int>(TrimLineKind::Helmet) && kind <= static_cast<int>(TrimLineKind::Insole);
    // Both branches have the enum type, so this calls the other overload and does not recurse.
    setTrimLineKind(known ? static_cast<TrimLineKind>(kind) : TrimLineKind::None);
}

void CropTool::setCircleCutSupported(bool supported)
{
    m_circleCutSupported = supported;
    refreshTrimLineVisibility();
}

void CropTool::updateLegClearEnabled()
{
    // Depends on two flags with separate setters, so each setter calls this after storing its own.
    m_legClearButton->setEnabled(m_referenceReady || m_linesShown);
}

void CropTool::setLinesShown(bool shown)
{
    m_linesShown = shown;
    updateLegClearEnabled();
    // The text is written only while the kind is Helmet, so the kind has to be set before this
    // call for the button to follow.
    if (m_trimLineKind == TrimLineKind::Helmet)
        m_linesToggle->setText(Lang::tr(shown ? "hsd_lines_toggle_remove" : "hsd_lines_toggle_add"));
}

void CropTool::setTrimLineStatus(const QString& text)
{
    if (text.isEmpty())
        return;
    // No default branch, so compilers can warn when a kind is added without a place for its
    // status.
    switch (m_trimLineKind) {
    case TrimLineKind::Insole:
        m_insoleHint->setText(text);
        break;
    case TrimLineKind::Leg:
        m_legHint->setText(text);
        break;
    case TrimLineKind::Helmet:
        // The helmet box has no hint label of its own, so its status takes the place of the
        // general drawing hint.
        m_drawHint->setText(text);
        break;
    case TrimLineKind::None:
        break;
    }
}

void CropTool::setTrimLineReferenceReady(bool ready)
{
    m_referenceReady = ready;
    updateLegClearEnabled();
    // Generate depends on the reference alone, while Clear also looks at the shown line: with a
    // line but no reference, Clear is enabled and Generate is not.
    m_legGenerateButton->setEnabled(ready);
    // An empty string removes the tooltip once the button can be used.
    m_legGenerateButton->setToolTip(ready ? QString() : Lang::tr("leg_lines_status_need_ref"));
}

void CropTool::setHelmetSmoothBusy(bool busy)
{
    // Inside a hidden helmet box this only records the state; the bar appears when the box is
    // shown.
    m_helmetBusyBar->setVisible(busy);
    m_smoothHelmetButton->setEnabled(!busy);
    m_applySettingsButton->setEnabled(!busy);
}

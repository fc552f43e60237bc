/*
 * Builds the page's widgets, ties them to the design and writes the design back into them. A
 * user's change runs a small function that sets one field of BraceDesign, handed to
 * applyDesignEdit directly or through the bind helpers. In the other direction,
 * refreshCustomPageWidgets copies design_ into the widgets. It does not block their signals;
 * refreshDesignWidgets calls it with syncing_ set. The page must exist before that refresh, which
 * uses the widget pointers without a null check.
 */
#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"

#include "scene/Lang.h"
#include "ui/components/scoliosis/ScoliosisBraceMapWidget.h"
#include "ui/components/scoliosis/ScoliosisTorsoGuideWidget.h"
#include "ui/dialogs/DialogProvider.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cstdint>

// Page 6 of the clinical panel: ventilation pattern, embossed text, colour
// and transfer pattern, with the features map. The page holds no state of its
// own: each widget shows one field of `design_` and edits it through
// applyDesignEdit; the features map only shows.

namespace scoliosis::ui {

namespace {

/// The quick colours under the colour button, left to right.
constexpr std::array<std::array<int, 3>, 7> kCustomSwatches {{
    {74, 144, 226},
    {236, 72, 153},
    {16, 185, 129},
    {139, 92, 246},
    {245, 158, 11},
    {30, 41, 59},
    {241, 245, 249},
}};

/// Dark text on light colours: weighted brightness (ITU-R 601 weights, in
/// thousandths) of at least 141 out of 255.
bool customColourWantsDarkText(const std::array<std::int32_t, 3>& rgb)
{
    // The weights add up to 1000, so the sum is brightness times 1000. The swatch 245, 158, 11
    // gives 167255 and takes dark text; 74, 144, 226 gives 132418 and takes white.
    return 299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2] >= 141000;
}

} // namespace

// Works in two passes: first all boxes and widgets are made, then the signals are connected at the
// end. A new field needs its widget here, its binding below and a line in
// refreshCustomPageWidgets, or it will not follow the design.
QWidget* ScoliosisClinicalPanel::createCustomPage()
{
    QVBoxLayout* layout = newPageLayout();
    QWidget* content = layout->parentWidget();
    const QString mm = QStringLiteral(" mm");

    // Ventilation pattern.
    auto* perfBox = new QGroupBox(Lang::tr("scg_perf_box"), content);
    auto* perfForm = new QFormLayout(perfBox);
    // The item order must follow the numeric values of PerforationPattern, because the index is
    // cast to the enum when the user picks and the enum is cast back to an index on refresh.
    perfPatternCombo_
        = withTutorialId(makeKeyCombo(perfBox, {"scg_perf_none", "scg_perf_hex", "scg_perf_slots"}),
            "tutorial.scoliosis.perfPattern");
    perfForm->addRow(Lang::tr("scg_perf_pattern"), perfPatternCombo_);
    perfDiameterSpin_ = makeSpin(perfBox, 1, mm, 3.0, 30.0, 0.5);
    perfForm->addRow(Lang::tr("scg_perf_diameter"), perfDiameterSpin_);
    // Applies to the slot pattern alone; refreshCustomPageWidgets greys it out for the others.
    perfSlotLengthSpin_ = makeSpin(perfBox, 0, mm, 6.0, 60.0, 1.0);
    perfSlotLengthSpin_->setObjectName(QStringLiteral("scoliosisPerfSlotLength"));
    perfForm->addRow(Lang::tr("scg_perf_slot_length"), perfSlotLengthSpin_);
    perfSpacingSpin_ = makeSpin(perfBox, 0, mm, 6.0, 60.0, 1.0);
    perfForm->addRow(Lang::tr("scg_perf_spacing"), perfSpacingSpin_);
    perfEdgeSpin_ = makeSpin(perfBox, 0, mm, 0.0, 50.0, 1.0);
    perfForm->addRow(Lang::tr("scg_perf_edge"), perfEdgeSpin_);
    perfPadKeepOutSpin_ = makeSpin(perfBox, 0, mm, 0.0, 50.0, 1.0);
    perfForm->addRow(Lang::tr("scg_perf_pad_keepout"), perfPadKeepOutSpin_);
    perfInExpansionsCheck_ = new QCheckBox(Lang::tr("scg_perf_in_expansions"), perfBox);
    perfForm->addRow(perfInExpansionsCheck_);
    // The dash is a placeholder. refreshCustomPageWidgets does not touch this label, so its
    // figures have to be written separately.
    perfStatsLabel_ = new QLabel(QStringLiteral("—"), perfBox);
    perfStatsLabel_->setObjectName(QStringLiteral("scoliosisHint"));
    perfForm->addRow(perfStatsLabel_);
    layout->addWidget(perfBox);

    // Embossed text.
    auto* embossBox = new QGroupBox(Lang::tr("scg_emboss_box"), content);
    auto* embossForm = new QFormLayout(embossBox);
    embossEnableCheck_ = withTutorialId(
        new QCheckBox(Lang::tr("scg_emboss_enable"), embossBox), "tutorial.scoliosis.embossEnable");
    embossForm->addRow(embossEnableCheck_);
    embossTextEdit_ = new QLineEdit(embossBox);
    embossTextEdit_->setObjectName(QStringLiteral("scoliosisEmbossText"));
    // The limit counts QString characters, not the UTF-8 bytes stored in the design, so accented
    // text can take more than 40 bytes. QLineEdit also applies it to text set by code.
    embossTextEdit_->setMaxLength(40);
    embossTextEdit_->setPlaceholderText(Lang::tr("scg_emboss_placeholder"));
    embossForm->addRow(Lang::tr("scg_emboss_text"), embossTextEdit_);
    embossHeightSpin_ = makeSpin(embossBox, 0, mm, 5.0, 40.0, 1.0);
    embossForm->addRow(Lang::tr("scg_emboss_height"), embossHeightSpin_);
    embossReliefSpin_ = makeSpin(embossBox, 1, mm, 0.4, 4.0, 0.1);
    embossForm->addRow(Lang::tr("scg_emboss_relief"), embossReliefSpin_);
    embossAngleSpin_ = makeSpin(embossBox, 0, QStringLiteral(" °"), -180.0, 180.0, 5.0);
    embossAngleSpin_->setObjectName(QStringLiteral("scoliosisEmbossAngle"));
    // Stepping up from 180 continues at -180, which is the same direction, so the text can be
    // turned all the way round without hitting a stop.
    embossAngleSpin_->setWrapping(true);
    embossForm->addRow(Lang::tr("scg_emboss_angle"), embossAngleSpin_);
    embossZSpin_ = makeSpin(embossBox, 0, mm, -200.0, 400.0, 5.0);
    embossForm->addRow(Lang::tr("scg_emboss_z"), embossZSpin_);
    embossForm->addRow(makeHintLabel(Lang::tr("scg_emboss_hint"), embossBox));
    layout->addWidget(embossBox);

    // Colour and transfer pattern.
    auto* lookBox = new QGroupBox(Lang::tr("scg_look_box"), content);
    auto* lookForm = new QFormLayout(lookBox);
    // Created without a caption; refreshCustomPageWidgets gives it its text and background from
    // the current colour.
    colorButton_ = withTutorialId(new QPushButton(lookBox), "tutorial.scoliosis.lookColor");
    colorButton_->setCursor(Qt::PointingHandCursor);
    lookForm->addRow(Lang::tr("scg_look_color"), colorButton_);
    auto* swatchRow = new QHBoxLayout;
    // Keeps the buttons so that they can be connected further down with the other widgets. The
    // size comes from the colour table, so a new colour there needs no change here.
    std::array<QToolButton*, kCustomSwatches.size()> swatches {};
    for (std::size_t i = 0; i < kCustomSwatches.size(); ++i) {
        const auto& rgb = kCustomSwatches[i];
        auto* swatch = new QToolButton(lookBox);
        swatch->setObjectName(QStringLiteral("scoliosisColourSwatch"));
        swatch->setFixedSize(22, 22);
        swatch->setCursor(Qt::PointingHandCursor);
        // The radius is half of the fixed size of 22, which makes the button a circle; change both
        // together.
        swatch->setStyleSheet(QStringLiteral(
            "QToolButton{background:rgb(%1,%2,%3);border:1px solid #64748b;border-radius:11px;}")
                                  .arg(rgb[0])
                                  .arg(rgb[1])
                                  .arg(rgb[2]));
        swatchRow->addWidget(swatch);
        swatches[i] = swatch;
    }
    swatchRow->addStretch(1);
    lookForm->addRow(swatchRow);
    patternEdit_ = new QLineEdit(lookBox);
    patternEdit_->setObjectName(QStringLiteral("scoliosisLookPattern"));
    patternEdit_->setPlaceholderText(Lang::tr("scg_look_pattern_placeholder"));
    lookForm->addRow(Lang::tr("scg_look_pattern"), patternEdit_);
    layout->addWidget(lookBox);

    // Features map (display only), help and status.
    auto* mapBox = new QGroupBox(Lang::tr("scg_map_box"), content);
    auto* mapLayout = new QVBoxLayout(mapBox);
    // Gets no connection here. refreshDesignWidgets hands it the design along with the other maps.
    featuresMap_ = withTutorialId(new ScoliosisBraceMapWidget(ScoliosisBraceMapWidget::Features, mapBox),
        "tutorial.scoliosis.featureMap");
    mapLayout->addWidget(featuresMap_);
    mapLayout->addWidget(makeHelpToggle(ScoliosisTorsoGuideWidget::pageHelpHtml(6), mapBox));
    // The index is the page number, the same 6 that selects the help text above.
    pageStatusLabels_[6] = makeStatusLabel(mapBox);
    mapLayout->addWidget(pageStatusLabels_[6]);
    layout->addWidget(mapBox);
    layout->addStretch(1);

    // Connections, after every widget holds its start value.
    bindSpin(perfDiameterSpin_, [](scoliosis::BraceDesign& d, double v) { d.perforation.diameter = v; });
    bindSpin(perfSlotLengthSpin_, [](scoliosis::BraceDesign& d, double v) { d.perforation.slotLength = v; });
    bindSpin(perfSpacingSpin_, [](scoliosis::BraceDesign& d, double v) { d.perforation.spacing = v; });
    bindSpin(perfEdgeSpin_, [](scoliosis::BraceDesign& d, double v) { d.perforation.edgeMargin = v; });
    bindSpin(perfPadKeepOutSpin_, [](scoliosis::BraceDesign& d, double v) { d.perforation.padKeepOut = v; });
    bindSpin(embossHeightSpin_, [](scoliosis::BraceDesign& d, double v) { d.emboss.letterHeight = v; });
    bindSpin(embossReliefSpin_, [](scoliosis::BraceDesign& d, double v) { d.emboss.relief = v; });
    bindSpin(embossAngleSpin_, [](scoliosis::BraceDesign& d, double v) { d.emboss.angle = v; });
    bindSpin(embossZSpin_, [](scoliosis::BraceDesign& d, double v) { d.emboss.offsetZ = v; });
    // The cast has no range check. It relies on bindCombo dropping -1 and on the combo having one
    // item per pattern, in enum order.
    bindCombo(perfPatternCombo_, [](scoliosis::BraceDesign& d, int index) {
        d.perforation.pattern = static_cast<scoliosis::PerforationPattern>(index);
    });
    bindCheck(perfInExpansionsCheck_,
        [](scoliosis::BraceDesign& d, bool on) { d.perforation.allowInExpansions = on; });
    bindCheck(embossEnableCheck_, [](scoliosis::BraceDesign& d, bool on) { d.emboss.enabled = on; });
    // textEdited fires for the user's typing but not for setText, so a refresh does not come back
    // through here. The text is captured by reference, so applyDesignEdit has to run the function
    // before it returns. This edit runs at every keystroke and passes false as last argument,
    // where the colour and pattern edits pass true.
    connect(embossTextEdit_, &QLineEdit::textEdited, this, [this](const QString& text) {
        const std::string utf8 = text.toStdString();
        applyDesignEdit([&utf8](scoliosis::BraceDesign& d) { d.emboss.text = utf8; }, false);
    });
    connect(colorButton_, &QPushButton::clicked, this, &ScoliosisClinicalPanel::chooseBraceColour);
    for (std::size_t i = 0; i < swatches.size(); ++i) {
        // Copied to the design's integer type and captured by value, since the click comes long
        // after this loop has ended.
        const std::array<std::int32_t, 3> rgb {
            kCustomSwatches[i][0], kCustomSwatches[i][1], kCustomSwatches[i][2]};
        connect(swatches[i], &QToolButton::clicked, this, [this, rgb] {
            applyDesignEdit([rgb](scoliosis::BraceDesign& d) { d.appearance.rgb = rgb; }, true);
        });
    }
    // Waits for Return or loss of focus, so a half-typed pattern name does not reach the design.
    // Outer spaces are cut: " stars " is stored as "stars".
    connect(patternEdit_, &QLineEdit::editingFinished, this, [this] {
        const std::string pattern = patternEdit_->text().trimmed().toStdString();
        applyDesignEdit([&pattern](scoliosis::BraceDesign& d) { d.appearance.pattern = pattern; }, true);
    });
    return content;
}

void ScoliosisClinicalPanel::chooseBraceColour()
{
    const auto& rgb = design_.appearance.rgb;
    // QColor accepts components from 0 to 255. If the design holds anything else, the dialog is
    // given an invalid colour to start from instead of a wrong one.
    const bool inRange
        = std::all_of(rgb.begin(), rgb.end(), [](std::int32_t c) { return c >= 0 && c <= 255; });
    const QColor initial = inRange ? QColor(rgb[0], rgb[1], rgb[2]) : QColor();
    const QColor chosen
        = ortivex::ui::DialogProvider::instance().getColor(this, initial, Lang::tr("scg_look_color"));
    // An invalid colour means that nothing was picked, and the design stays as it was.
    if (!chosen.isValid())
        return;
    // Keeps red, green and blue; any alpha from the dialog is dropped, as the design has no place
    // for it here.
    const std::array<std::int32_t, 3> picked {chosen.red(), chosen.green(), chosen.blue()};
    applyDesignEdit([picked](scoliosis::BraceDesign& d) { d.appearance.rgb = picked; }, true);
}

// Copies from design_ to the widgets and changes nothing in the design itself. Most of these
// setters emit change signals when the value differs, so call it through refreshDesignWidgets,
// which sets syncing_ around it.
void ScoliosisClinicalPanel::refreshCustomPageWidgets()
{
    const scoliosis::BracePerforation& perf = design_.perforation;
    perfPatternCombo_->setCurrentIndex(static_cast<int>(perf.pattern));
    perfDiameterSpin_->setValue(perf.diameter);
    perfSlotLengthSpin_->setValue(perf.slotLength);
    // Disabling leaves the stored length alone, so a user who tries another pattern and returns to
    // slots finds the earlier length again.
    perfSlotLengthSpin_->setEnabled(perf.pattern == scoliosis::PerforationPattern::VerticalSlots);
    perfSpacingSpin_->setValue(perf.spacing);
    perfEdgeSpin_->setValue(perf.edgeMargin);
    perfPadKeepOutSpin_->setValue(perf.padKeepOut);
    perfInExpansionsCheck_->setChecked(perf.allowInExpansions);

    const scoliosis::BraceEmboss& emboss = design_.emboss;
    embossEnableCheck_->setChecked(emboss.enabled);
    // Rewriting the text the user is typing would move the cursor to the end.
    const QString text = QString::fromStdString(emboss.text);
    if (embossTextEdit_->text() != text)
        embossTextEdit_->setText(text);
    embossHeightSpin_->setValue(emboss.letterHeight);
    embossReliefSpin_->setValue(emboss.relief);
    embossAngleSpin_->setValue(emboss.angle);
    embossZSpin_->setValue(emboss.offsetZ);

    const auto& rgb = design_.appearance.rgb;
    colorButton_->setText(QStringLiteral("  RGB %1, %2, %3").arg(rgb[0]).arg(rgb[1]).arg(rgb[2]));
    // The caption lies on the chosen colour itself, so its own colour has to change with the
    // brightness to stay readable.
    colorButton_->setStyleSheet(
        QStringLiteral("QPushButton{background:rgb(%1,%2,%3);color:%4;}")
            .arg(rgb[0])
            .arg(rgb[1])
            .arg(rgb[2])
            .arg(customColourWantsDarkText(rgb) ? QStringLiteral("#0f172a") : QStringLiteral("#ffffff")));
    // Shows the stored form, so spaces that were trimmed on entry disappear from the field too.
    // setText does not emit editingFinished, so this starts no new edit.
    patternEdit_->setText(QString::fromStdString(design_.appearance.pattern));
}

} // namespace scoliosis::ui

/*
 * Lays out three radio buttons for the plantar regions and two action buttons, and turns their
 * input into signals. The panel keeps no selection state beyond the radio buttons themselves. No
 * radio is checked at first, so an apply or reverse request can arrive before any region has been
 * reported.
 */
#include "ui/components/tools/InsolesRegionSelectionTool.h"

#include "scene/Lang.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/tools/ToolPanelWidgets.h"

#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

InsolesRegionSelectionTool::InsolesRegionSelectionTool(QWidget* parent)
    : QWidget(parent)
{
    // The widgets must exist first, since setupConnections() connects through the pointers that
    // setupUi() fills in.
    setupUi();
    setupConnections();
}

void InsolesRegionSelectionTool::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(makeSectionHeader("tool_region_selection", this));

    const QString radioStyle
        = QStringLiteral("QRadioButton { color: #1e293b; font-size: 12px; padding: 5px 2px; }"
                         "QRadioButton::indicator { width: 14px; height: 14px; }");
    // Radio buttons with the same parent exclude each other by default in Qt, so no button group
    // is needed as long as all three stay children of this panel.
    auto makeRadio = [&](const char* key) {
        auto* radio = new QRadioButton(Lang::tr(key), this);
        radio->setStyleSheet(radioStyle);
        layout->addWidget(radio);
        return radio;
    };
    firstMetatarsal_ = makeRadio("first_metatarsal");
    fifthMetatarsal_ = makeRadio("fifth_metatarsal");
    heel_ = makeRadio("heel");
    layout->addSpacing(6);

    applyButton_
        = makeToolPanelButton(Lang::tr("apply_selection"), buttonStyle(true), "check", "#3b82f6", this);
    invertButton_ = makeToolPanelButton(
        Lang::tr("ort_insole_reverse_selection"), buttonStyle(false), "back", "#64748b", this);
    layout->addWidget(applyButton_);
    layout->addWidget(invertButton_);
    layout->addStretch(0);
}

void InsolesRegionSelectionTool::setupConnections()
{
    auto forward = [this](QRadioButton* radio, const char* id) {
        connect(radio, &QRadioButton::toggled, this, [this, id](bool checked) {
            // Switching from heel to first metatarsal toggles both radios; only the one that
            // became checked is reported, giving one signal per change.
            if (checked)
                Q_EMIT regionSelected(std::string(id));
        });
    };
    forward(firstMetatarsal_, "firstMetatarsal");
    forward(fifthMetatarsal_, "fifthMetatarsal");
    forward(heel_, "heel");
    connect(applyButton_, &QPushButton::clicked, this, &InsolesRegionSelectionTool::applySelectionRequested);
    connect(
        invertButton_, &QPushButton::clicked, this, &InsolesRegionSelectionTool::reverseSelectionRequested);
}

/*
 * Themes the clinical panel by filling one style sheet template with a dark or a light set of ten
 * colours. setDarkMode() stores the theme and hands it to applyStyle(), which passes it to the
 * torso guides, the maps and the section view, then installs the filled sheet on the panel and
 * last refreshes the design widgets. The template's numbered markers, the members of PanelColours
 * and the two colour sets share one order, so a change to one has to be carried through the
 * others.
 */
#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"

#include "ui/components/scoliosis/ScoliosisBraceMapWidget.h"
#include "ui/components/scoliosis/ScoliosisTorsoGuideWidget.h"
#include "ui/components/tools/SliceContourView.h"

namespace scoliosis::ui {

namespace {

// %1 borders, %2 group and input background, %3 text, %4 muted text, %5 secondary
// and help background, %6 hover, %7/%8 placed landmark background/text, %9 status
// in error, %10 help toggle text; table headers take %5 and %3. The dynamic
// properties error, secondary, landmark and placed select the variants.
constexpr const char* kPanelStyle
    = "QScrollArea#scoliosisPageScroll, QScrollArea#scoliosisPageScroll > QWidget > QWidget { background: "
      "transparent; }"
      "QGroupBox { font-weight: bold; border: 1px solid %1; border-radius: 6px; margin-top: 10px; padding: "
      "10px; "
      "background-color: %2; color: %3; }"
      "QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px; color: %3; }"
      "QLabel { color: %3; font-size: 12px; }"
      "QLabel#scoliosisHint { color: %4; font-size: 11px; }"
      "QLabel#scoliosisStatus { color: %4; font-size: 11px; font-style: italic; }"
      "QLabel#scoliosisStatus[error=\"true\"] { color: %9; font-style: normal; }"
      "QCheckBox { color: %3; font-size: 12px; }"
      "QPushButton { background-color: #4338ca; color: #ffffff; border: none; border-radius: 5px; padding: "
      "8px 12px; "
      "font-weight: bold; }"
      "QPushButton:hover { background-color: #4f46e5; }"
      "QPushButton:pressed { background-color: #3730a3; }"
      "QPushButton:disabled { background-color: %5; color: %4; }"
      "QPushButton[secondary=\"true\"] { background-color: %5; color: %3; font-weight: normal; }"
      "QPushButton[secondary=\"true\"]:hover { background-color: %6; }"
      "QPushButton[landmark=\"true\"] { background-color: %5; color: %3; font-weight: normal; padding: 6px "
      "8px; "
      "text-align: left; }"
      "QPushButton[landmark=\"true\"]:hover { background-color: %6; }"
      "QPushButton[landmark=\"true\"][placed=\"true\"] { background-color: %7; color: %8; }"
      "QPushButton[landmark=\"true\"]:checked { background-color: #4338ca; color: #ffffff; font-weight: "
      "bold; }"
      "QDoubleSpinBox, QSpinBox, QComboBox, QLineEdit { background-color: %2; color: %3; border: 1px solid "
      "%1; "
      "border-radius: 4px; padding: 4px; }"
      "QListWidget { background-color: %2; color: %3; border: 1px solid %1; border-radius: 4px; }"
      "QComboBox QAbstractItemView { background-color: %2; color: %3; border: 1px solid %1; outline: 0; "
      "selection-background-color: #4338ca; selection-color: #ffffff; }"
      "QToolButton#scoliosisHelpToggle { color: %10; background: transparent; border: none; font-size: 11px; "
      "font-weight: bold; padding: 2px 0; }"
      "QToolButton#scoliosisHelpToggle:hover { color: %3; }"
      "QLabel#scoliosisHelp { color: %3; font-size: 11px; background-color: %5; border-radius: 4px; padding: "
      "6px; }"
      "QTableWidget { background-color: %2; color: %3; border: 1px solid %1; border-radius: 4px; gridline-color: "
      "%1; }"
      "QHeaderView::section { background-color: %5; color: %3; border: none; padding: 4px; font-weight: 600; }"
      // Styling QCheckBox leaves its indicator to the platform style, which on
      // the light panel drew an unticked box white on white: the box is drawn
      // here, filled when ticked, as the other tool pages draw theirs.
      "QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid %4; border-radius: 3px; "
      "background-color: %2; }"
      "QCheckBox::indicator:checked { background-color: #4338ca; border-color: #4338ca; }"
      "QCheckBox::indicator:disabled { background-color: %5; }";

// One theme's colours, in the order of the markers %1 to %10. The two sets below are filled by
// position and the members share one type, so two swapped values still compile and just show up as
// wrong colours.
struct PanelColours {
    const char* border;
    const char* background;
    const char* text;
    const char* muted;
    // Also fills table headers and disabled buttons and check boxes.
    const char* secondary;
    const char* hover;
    // The placed rule follows the landmark hover rule in the sheet with equal specificity, so a
    // placed button keeps this fill under the pointer. The checked rule comes later still and
    // turns it #4338ca.
    const char* placedBackground;
    const char* placedText;
    const char* error;
    const char* helpToggle;
};

// Border and secondary are the same colour here; in the light set border and hover match instead.
constexpr PanelColours kDark {"#334155", "#1e293b", "#f8fafc", "#94a3b8", "#334155", "#475569", "#14532d",
    "#bbf7d0", "#fca5a5", "#a5b4fc"};
constexpr PanelColours kLight {"#cbd5e1", "#ffffff", "#0f172a", "#64748b", "#e2e8f0", "#cbd5e1", "#dcfce7",
    "#166534", "#b91c1c", "#4338ca"};

} // namespace

// applyStyle() doesn't store its argument, so a theme change goes through here to keep darkMode_
// in step with what is shown.
void ScoliosisClinicalPanel::setDarkMode(bool dark)
{
    darkMode_ = dark;
    applyStyle(dark);
}

void ScoliosisClinicalPanel::applyStyle(bool dark)
{
    for (ScoliosisTorsoGuideWidget* guide : std::as_const(torsoGuides_))
        guide->setDarkMode(dark);
    // A null map is skipped, as is a null section view below; the guides in the list above have no
    // such check and must not be null.
    for (ScoliosisBraceMapWidget* map : {padMap_, trimMap_, featuresMap_}) {
        if (map)
            map->setDarkMode(dark);
    }
    if (sectionView_)
        sectionView_->setDarkMode(dark);

    const PanelColours& c = dark ? kDark : kLight;
    const auto s = [](const char* colour) { return QString::fromLatin1(colour); };
    // QString pairs its arguments with the marker numbers in ascending order: the first call fills
    // %1 to %9 and leaves %10 to the second. A number dropped from the sheet would move the later
    // colours by one marker.
    setStyleSheet(QString::fromLatin1(kPanelStyle)
                      .arg(s(c.border), s(c.background), s(c.text), s(c.muted), s(c.secondary), s(c.hover),
                          s(c.placedBackground), s(c.placedText), s(c.error))
                      .arg(s(c.helpToggle)));
    refreshDesignWidgets();
}

} // namespace scoliosis::ui

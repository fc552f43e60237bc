// The help texts of the scoliosis clinical panel, looked up at every call so
// they follow the interface language.

#include "ui/components/scoliosis/ScoliosisTorsoGuideWidget.h"

#include "scene/Lang.h"

#include <iterator>

namespace scoliosis::ui {

namespace {

/// One landmark's help: translation keys of its template arguments.
struct LandmarkHelpKeys {
    const char* title;
    const char* subtitle;
    const char* view;
    const char* where;
    const char* scan;
    const char* missing;
    const char* mistake;
};

// Indexed by landmark; the two sides of a pair share the view, where and often
// the mistake texts.
constexpr LandmarkHelpKeys kLandmarkHelp[] = {
    {"scg_guide_c7_title", "scg_guide_c7_sub", "scg_guide_c7_view", "scg_guide_c7_where", "scg_guide_c7_scan",
        "scg_guide_c7_missing", "scg_guide_c7_mistake"},
    {"scg_guide_asis_l_title", "scg_guide_asis_l_sub", "scg_guide_asis_view", "scg_guide_asis_where",
        "scg_guide_asis_l_scan", "scg_guide_asis_missing", "scg_guide_asis_l_mistake"},
    {"scg_guide_asis_r_title", "scg_guide_asis_r_sub", "scg_guide_asis_view", "scg_guide_asis_where",
        "scg_guide_asis_r_scan", "scg_guide_asis_missing", "scg_guide_asis_r_mistake"},
    {"scg_guide_pubis_title", "scg_guide_pubis_sub", "scg_guide_pubis_view", "scg_guide_pubis_where",
        "scg_guide_pubis_scan", "scg_guide_pubis_missing", "scg_guide_pubis_mistake"},
    {"scg_guide_axilla_l_title", "scg_guide_axilla_l_sub", "scg_guide_axilla_view", "scg_guide_axilla_where",
        "scg_guide_axilla_l_scan", "scg_guide_axilla_l_missing", "scg_guide_axilla_mistake"},
    {"scg_guide_axilla_r_title", "scg_guide_axilla_r_sub", "scg_guide_axilla_view", "scg_guide_axilla_where",
        "scg_guide_axilla_r_scan", "scg_guide_axilla_r_missing", "scg_guide_axilla_mistake"},
    {"scg_guide_crest_l_title", "scg_guide_crest_l_sub", "scg_guide_crest_view", "scg_guide_crest_where",
        "scg_guide_crest_l_scan", "scg_guide_crest_l_missing", "scg_guide_crest_mistake"},
    {"scg_guide_crest_r_title", "scg_guide_crest_r_sub", "scg_guide_crest_view", "scg_guide_crest_where",
        "scg_guide_crest_r_scan", "scg_guide_crest_r_missing", "scg_guide_crest_mistake"},
    {"scg_guide_troch_l_title", "scg_guide_troch_l_sub", "scg_guide_troch_view", "scg_guide_troch_where",
        "scg_guide_troch_l_scan", "scg_guide_troch_l_missing", "scg_guide_troch_mistake"},
    {"scg_guide_troch_r_title", "scg_guide_troch_r_sub", "scg_guide_troch_view", "scg_guide_troch_where",
        "scg_guide_troch_r_scan", "scg_guide_troch_r_missing", "scg_guide_troch_mistake"},
};

/// C7 and both ASIS: the alignment cannot run without them.
bool isRequiredLandmark(int which)
{
    return which >= 0 && which <= 2;
}

} // namespace

QString ScoliosisTorsoGuideWidget::overviewHtml()
{
    return Lang::tr("scg_guide_overview");
}

QString ScoliosisTorsoGuideWidget::landmarkHelpHtml(int which)
{
    if (which < 0 || which >= int(std::size(kLandmarkHelp)))
        return overviewHtml();
    const LandmarkHelpKeys& keys = kLandmarkHelp[which];
    // One multi-argument pass, so a "%n" inside a text is never filled again.
    return Lang::tr("scg_guide_landmark_tpl")
        .arg(Lang::tr(keys.title),
            Lang::tr(isRequiredLandmark(which) ? "scg_guide_required" : "scg_guide_optional"),
            Lang::tr(keys.subtitle), Lang::tr(keys.view), Lang::tr(keys.where), Lang::tr(keys.scan),
            Lang::tr(keys.missing), Lang::tr(keys.mistake));
}

QString ScoliosisTorsoGuideWidget::pageHelpHtml(int page)
{
    static constexpr const char* kPageKeys[] = {"scg_guide_page_0", "scg_guide_page_1", "scg_guide_page_2",
        "scg_guide_page_3", "scg_guide_page_4", "scg_guide_page_5", "scg_guide_page_6", "scg_guide_page_7"};
    if (page < 0 || page >= int(std::size(kPageKeys)))
        return {};
    return Lang::tr(kPageKeys[page]);
}

} // namespace scoliosis::ui

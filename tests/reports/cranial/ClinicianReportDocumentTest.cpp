#include "reports/cranial/ClinicianReportDocument.h"

#include "ReportModelFixtures.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace cranialreport;
using namespace reportfixtures;

namespace {

/// The compact-header titles of the pages after the first, in order.
QStringList pageTitles(const QString& html)
{
    return capturesOf(html, QStringLiteral("<div class=\"ph-t\">([^<]*)</div>"));
}

/// The body of the first page titled `title`.
QString pageBody(const QString& html, const QString& title)
{
    const qsizetype at
        = html.indexOf(QStringLiteral("<div class=\"ph-t\">") + title + QStringLiteral("</div>"));
    if (at < 0)
        return QString();
    return html.mid(at, html.indexOf(QStringLiteral("</section>"), at) - at);
}

ScanReportModel singleWithLevels(int count)
{
    ScanReportModel model = singleModel(row(10, 4.0));
    model.current.slices.clear();
    model.levels.clear();
    for (int i = 0; i < count; ++i) {
        model.current.slices.append(row(10 + 5 * i, 4.0));
        model.levels.append(10 + 5 * i);
    }
    model.currentSummaryLevel = 40;
    return model;
}

} // namespace

TEST(ClinicianReportDocumentTest, ContourPagesNineLevelsEachWithOneFrankfurtNote)
{
    const QString html = buildClinicianReportHtml(singleWithLevels(19), Lang::En);
    const QStringList titles = pageTitles(html);
    EXPECT_EQ(titles,
        (QStringList {en("csr_slice_profile"), en("csr_slice_contours"), en("csr_slice_contours"),
            en("csr_slice_contours"), en("csr_measurement_guide")}));
    const QString note = en("cri_contours_assume_a_shared_frankfurt_alignment");
    EXPECT_EQ(html.count(note), 1);
    const QString grid = QStringLiteral("<div class=\"cgrid\">");
    EXPECT_LT(html.indexOf(note), html.indexOf(grid, html.indexOf(grid) + 1)); // on the first contour page
    // Cards per contour page: 9, 9, 1; the summary level's card is marked.
    QList<int> cards;
    for (qsizetype at = 0; (at = html.indexOf(QStringLiteral("<div class=\"cgrid\">"), at)) >= 0; ++at)
        cards << html.mid(at, html.indexOf(QStringLiteral("</section>"), at) - at)
                     .count(QStringLiteral("cc-t"));
    EXPECT_EQ(cards, (QList<int> {9, 9, 1}));
    EXPECT_EQ(html.count(QStringLiteral("<div class=\"cc sum\">")), 1);

    // Every page is numbered n / N in its footer, N counting the guide.
    const int pages = html.count(QStringLiteral("<section class=\"page\">"));
    EXPECT_EQ(pages, 6);
    for (int n = 1; n <= pages; ++n)
        EXPECT_TRUE(html.contains(QStringLiteral("%1 %2 / %3</span></div></section>")
                                      .arg(en("csr_page"), QString::number(n), QString::number(pages))))
            << n;
    EXPECT_TRUE(html.contains(QStringLiteral("<span>Ortivex \u00b7 ") + en("csr_cranial_assessment_report")));
    EXPECT_EQ(html.count(QStringLiteral("<header class=\"mh\">")), 1);
}

TEST(ClinicianReportDocumentTest, PhotographsAfterTheViews)
{
    ScanReportModel model = singleModel(row(40, 4.0));
    for (const char* name : {"a", "b", "c", "d", "e"})
        model.current.manualImages.insert(QLatin1String(name), picture());
    const auto photosOn = [](const QString& body) { return body.count(QStringLiteral("<figure><img")); };

    // With views: three photographs on the views page, the other two on one page.
    model.current.presetImages.insert(QStringLiteral("top"), picture());
    QString html = buildClinicianReportHtml(model, Lang::En);
    EXPECT_EQ(photosOn(pageBody(html, en("csr_views"))), 3 + 1); // + the one view figure
    EXPECT_EQ(photosOn(pageBody(html, en("csr_photographs"))), 2);
    EXPECT_EQ(pageTitles(html).count(en("csr_photographs")), 1);

    // Without views: all five on one photograph page.
    model.current.presetImages.clear();
    html = buildClinicianReportHtml(model, Lang::En);
    EXPECT_TRUE(pageBody(html, en("csr_views")).isEmpty());
    EXPECT_EQ(photosOn(pageBody(html, en("csr_photographs"))), 5);

    // A/B with four per scan and views: none on the views page, eight on one page, previous first.
    model = abModel(6.0, 5.0);
    for (const char* name : {"1", "2", "3", "4"}) {
        model.previous.manualImages.insert(QLatin1String(name), picture());
        model.current.manualImages.insert(QLatin1String(name), picture());
    }
    model.current.presetImages.insert(QStringLiteral("slice"), picture()); // not a view key
    html = buildClinicianReportHtml(model, Lang::En);
    const QString views = pageBody(html, en("csr_views"));
    EXPECT_FALSE(views.isEmpty());
    EXPECT_TRUE(views.contains(QStringLiteral("<tbody></tbody>")));
    const QString photos = pageBody(html, en("csr_photographs"));
    EXPECT_EQ(photos.count(QStringLiteral("<figure>")), 8);
    EXPECT_LT(photos.indexOf(en("csr_previous_3") + QStringLiteral("4")),
        photos.indexOf(en("csr_current_3") + QStringLiteral("1")));
}

TEST(ClinicianReportDocumentTest, VolumePage)
{
    // No quadrant volumes anywhere: no volume page.
    ScanReportModel model = singleModel(row(40, 4.0));
    QString html = buildClinicianReportHtml(model, Lang::En);
    EXPECT_TRUE(pageBody(html, en("csr_volume_levels")).isEmpty());

    // One volume row: no total row; two: a total row from 0 to the last level.
    model.current.slices = {withQuadrants(row(40, 4.0), 30)};
    EXPECT_FALSE(pageBody(buildClinicianReportHtml(model, Lang::En), en("csr_volume_levels"))
                     .contains("class=\"tot\""));
    model.current.slices = {withQuadrants(row(30, 4.0), 20), withQuadrants(row(40, 4.0), 30)};
    model.levels = {30, 40};
    html = pageBody(buildClinicianReportHtml(model, Lang::En), en("csr_volume_levels"));
    EXPECT_TRUE(html.contains(QStringLiteral("<b>%1 0\u201340</b>").arg(en("csr_total"))));
    EXPECT_TRUE(html.contains(QStringLiteral("<tr class=\"hl\"><td class=\"lvl\"><b>30\u201340</b>")));

    // A/B: level 30 with quadrants in the previous scan only; level 40 with another slab range.
    model = abModel(6.0, 5.0);
    model.previous.slices = {withQuadrants(row(30, 6.0), 20), withQuadrants(row(40, 6.0), 30)};
    model.current.slices = {row(30, 5.0), withQuadrants(row(40, 5.0), 20)};
    model.levels = {30, 40};
    html = pageBody(buildClinicianReportHtml(model, Lang::En), en("csr_volume_levels"));
    EXPECT_TRUE(html.contains(QStringLiteral("<td class=\"pv\">194.0</td><td>\u2014</td><td>\u2014</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td class=\"pv\">194.0*</td><td>194.0</td><td>\u2014</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("* ") + en("csr_slab_range_differs")));
}

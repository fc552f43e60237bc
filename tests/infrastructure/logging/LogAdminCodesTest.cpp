/*
 * Checks the fixed error codes of log administration against the text table, and the palette used
 * for report colours. The codes work as parts of text keys, so a renamed code loses its text.
 */
#include "infrastructure/logging/LogAdminCodes.h"

#include "scene/Lang.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

TEST(LogAdminCodes, CodesCompareExactlyAndHaveTheirTexts)
{
    const QString reported = QStringLiteral("network");
    EXPECT_EQ(reported, logadmin::network);
    EXPECT_NE(QStringLiteral("Network"), logadmin::network);
    // Every code but "aborted" has a user-facing text in each language.
    for (const QString* code : {&logadmin::notSignedIn, &logadmin::sessionExpired, &logadmin::notAdmin,
                                &logadmin::keyMissing, &logadmin::badKey, &logadmin::network, &logadmin::folder,
                                &logadmin::busy}) {
        // The network code, for instance, gives st_accountpanel_logs_err_network. A lookup that
        // hands back the key itself counts as a missing text.
        const QByteArray key = "st_accountpanel_logs_err_" + code->toLatin1();
        for (const char* language : {"tr", "en", "it"})
            EXPECT_NE(Lang::tr(QLatin1String(language), key.constData()), QString::fromLatin1(key)) << key.constData();
    }
    // The network text holds a placeholder that arg() fills with the detail.
    EXPECT_EQ(Lang::tr(QStringLiteral("en"), "st_accountpanel_logs_err_network").arg(QStringLiteral("timeout")),
              QStringLiteral("Network error: timeout"));
}

TEST(LogAdminCodes, ReportPaletteHasFiveHexColours)
{
    // Asserted, because reportPalette[1] is read further down.
    ASSERT_EQ(reportPalette.size(), 5u);
    const QRegularExpression hex(QStringLiteral("^#[0-9a-f]{6}$"));
    for (const QString& colour : reportPalette)
        EXPECT_TRUE(hex.match(colour).hasMatch()) << colour.toStdString();
    EXPECT_EQ(reportPalette[1], QStringLiteral("#0f766e")); // the current scan
}

} // namespace

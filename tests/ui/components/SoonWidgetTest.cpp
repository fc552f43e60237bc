/*
 * Checks that the placeholder page puts its title label first and, inside a card, the upper-cased
 * badge text in the current language, for a normal title and for none.
 */
#include "ui/components/SoonWidget.h"

#include "scene/Lang.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

TEST(SoonWidgetTest, ShowsTitleAboveTheBadgeInTheLightLook)
{
    for (const QString& title : {QStringLiteral("Splint Cutting"), QString()}) {
        SoonWidget page(title);
        const auto labels = page.findChildren<QLabel*>();
        // Both labels are indexed below, so another count has to end the test here.
        ASSERT_EQ(labels.size(), 2);
        EXPECT_EQ(labels[0]->text(), title);
        EXPECT_EQ(
            labels[1]->text(), Lang::toUpperForLanguage(Lang::tr("settings_soon"), Lang::currentLanguage()));
        EXPECT_EQ(labels[1]->parentWidget()->objectName(), QStringLiteral("noCard"));
        EXPECT_EQ(page.styleSheet(), QStringLiteral("background-color: #f8fafc;"));
        EXPECT_TRUE(labels[0]->styleSheet().contains(QStringLiteral("#1d2939")));
    }
}

} // namespace

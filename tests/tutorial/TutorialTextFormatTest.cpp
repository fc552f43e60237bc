#include "tutorial/TutorialTextFormat.h"

#include <gtest/gtest.h>

namespace {

using namespace ortivex::tutorial;

QString label(const std::string& key)
{
    if (key == "crop_button")
        return QString::fromUtf8(" Crop\u2026\u2026");
    if (key == "amp")
        return QStringLiteral("A&B");
    return {};
}

TEST(TutorialTextFormat, TurnsTranslatedTextIntoTheCardsRichText)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"", ""},
        {"Press {ui:crop_button} now", "Press <b>Crop</b> now"},
        {"Open {ui:unknown_key}", "Open <b>unknown_key</b>"},
        {"{ui:amp}", "<b>A&amp;B</b>"},
        {"a < b & c", "a &lt; b &amp; c"},
        {"<B>kept</B> <i>it</i> <u>shown</u>", "<B>kept</B> <i>it</i> &lt;u>shown&lt;/u>"},
        {"one<br/>two<br >three", "one<br/>two<br >three"},
        {"line\nnext\r\nlast", "line<br>next<br>last"},
        {"**bold** and **more**", "<b>bold</b> and <b>more</b>"},
        {"**open\nclose**", "**open<br>close**"},
        {"lone ** stays", "lone ** stays"},
        {"{ui:has space} {ui:has-hyphen}", "{ui:has space} {ui:has-hyphen}"},
        {"<script>x</script>", "&lt;script>x&lt;/script>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatTutorialText(QString::fromUtf8(c.text), label), QString::fromUtf8(c.expected))
            << c.text;
}

TEST(TutorialTextFormat, WithoutResolverPlaceholdersShowTheirKeys)
{
    EXPECT_EQ(formatTutorialText(QStringLiteral("Use {ui:crop_button}"), {}),
        QStringLiteral("Use <b>crop_button</b>"));
}

} // namespace

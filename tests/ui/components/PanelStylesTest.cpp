/*
 * Compares the style sheets returned by the panel helpers with literal text, so a changed colour,
 * space or rule order in a compared part makes a test fail. The sheet functions are checked as
 * plain calls that turn a variant, a kind or a dark flag into a string. applyToolPageTheme and
 * styleSectionHeader change live widgets instead, and are checked through what those widgets hold
 * afterwards. The header test also switches the language on the shared QmlBridge instance, which
 * decides how the text is upper-cased.
 */
#include "ui/components/PanelStyles.h"

#include "shell/QmlBridge.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kButtonBase = QStringLiteral(
    "QPushButton{border-radius:8px;padding:9px 14px;font-size:13px;font-weight:600;min-height:34px;"
    "text-align:center;border:1.5px solid transparent;}");

TEST(PanelStyles, ButtonVariantsShareTheBaseAndFallBackToSecondary)
{
    // Pins the length of the literal itself, because the startsWith checks below would also pass
    // with a shortened base.
    ASSERT_EQ(kButtonBase.size(), 144);
    EXPECT_EQ(buttonStyleSheet(QStringLiteral("primary")),
              kButtonBase
                  + QStringLiteral("QPushButton{background:#4a90e2;color:#ffffff;}QPushButton:hover{background:#5a9fe5;}"
                                   "QPushButton:pressed{background:#357abd;}"
                                   "QPushButton:disabled{background:#cbd5e1;color:#94a3b8;}"));
    // %4 occurs twice in the toggle template and takes one value.
    EXPECT_TRUE(toggleButtonStyle().endsWith(
        QStringLiteral("QPushButton:checked{background:#4a90e2;color:#ffffff;border-color:#4a90e2;}"
                       "QPushButton:disabled{color:#94a3b8;background:#ffffff;}")));

    // Variant names match exactly, case included: "Primary" and the unknown "link" both end up
    // with the secondary sheet.
    const QString secondary = secondaryButtonStyle();
    EXPECT_TRUE(secondary.startsWith(kButtonBase));
    for (const char* variant : {"Primary", "", "link", "secondary"})
        EXPECT_EQ(buttonStyleSheet(QString::fromLatin1(variant)), secondary) << variant;
    EXPECT_EQ(buttonStyle(true), primaryButtonStyle());
    EXPECT_EQ(buttonStyle(false), secondary);

    // The ghost variant is complete on its own. Its smaller padding, font and height replace the
    // base instead of following it, so a change to the base does not reach it.
    const QString ghost = buttonStyleSheet(QStringLiteral("ghost"));
    EXPECT_FALSE(ghost.startsWith(kButtonBase));
    EXPECT_EQ(ghost, QStringLiteral("QPushButton{background:transparent;color:#1e293b;border:none;border-radius:6px;"
                                    "text-align:left;padding:7px 10px;font-size:12px;min-height:30px;"
                                    "font-weight:500;}QPushButton:hover{background:#f1f5f9;}"
                                    "QPushButton:disabled{color:#94a3b8;}"));
}

TEST(PanelStyles, CalloutKindIsExactAndFollowsTheMode)
{
    const auto sheet = [](const char* bg, const char* edge, const char* text) {
        // The run of spaces after %2 belongs to the expected text, as the sheets are compared
        // character by character.
        return QStringLiteral("QLabel { background: %1; border: none; border-left: 3px solid %2;    "
                              "border-radius: 4px; padding: 6px 10px; color: %3; font-size: 12px; }")
            .arg(QLatin1String(bg), QLatin1String(edge), QLatin1String(text));
    };
    EXPECT_EQ(calloutLabelStyle(false, QStringLiteral("warning")), sheet("#fffbeb", "#f59e0b", "#b45309"));
    EXPECT_EQ(calloutLabelStyle(true, QStringLiteral("warning")), sheet("#2a2310", "#f59e0b", "#fcd34d"));
    // The capital letter makes this an unknown kind, so it gets the blue colours of the default
    // and not the amber ones of "warning".
    EXPECT_EQ(calloutLabelStyle(false, QStringLiteral("Warning")), sheet("#eff6ff", "#3b82f6", "#1e40af"));
    EXPECT_EQ(calloutLabelStyle(true, QStringLiteral("info")), sheet("#10243f", "#60a5fa", "#bfdbfe"));
}

TEST(PanelStyles, WindowAndWorkspaceSheetsKeepTheirTemplates)
{
    EXPECT_EQ(mainWindowStyle(false), QStringLiteral("QMainWindow {    background-color: #f8fafc;    color: #1e293b;}"));
    EXPECT_EQ(mainWindowStyle(true),
              QStringLiteral("QMainWindow {    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #1d2939, "
                             "stop:1 #0f172a);    color: #e2e8f0;}"));
    // Light disabled navigation buttons take the normal background as their text colour.
    EXPECT_TRUE(navButtonStyle(false).endsWith(
        QStringLiteral("QPushButton:disabled { background-color: #e9ecef; color: #6c757d; }")));
    EXPECT_TRUE(navButtonStyle(true).contains(
        QStringLiteral("QPushButton:hover { background-color: rgba(71, 85, 105, 0.9); border-color: #4a90e2; "
                       "color: #4a90e2; }")));
    EXPECT_TRUE(spinBoxStyle(false).startsWith(
        QStringLiteral("QSpinBox, QDoubleSpinBox { background: #f1f5f9; color: #1e293b; border: none;    ")));
    EXPECT_TRUE(spinBoxStyle(true).contains(QStringLiteral("image: url(:/src/resources/spin_plus.svg)")));
}

/// A tool page: a direct title label, a card with a layout holding a plain
/// label, a label that sets its own colour, a nested "subTitle" label and a
/// button, and a "noCard" row.
struct ToolPage {
    // page has to be declared before the pointers, since members are initialised in declaration
    // order and the widgets take &page as their parent. That parent also deletes them, so the
    // struct needs no destructor; card precedes its labels for the same reason.
    QWidget page;
    QLabel* heading = new QLabel(QStringLiteral("Heading"), &page);
    QWidget* card = new QWidget(&page);
    QLabel* plain = new QLabel(QStringLiteral("plain"), card);
    QLabel* coloured = new QLabel(QStringLiteral("coloured"), card);
    QLabel* nestedTitle = new QLabel(QStringLiteral("nested"), card);
    QPushButton* button = new QPushButton(QStringLiteral("go"), card);
    QWidget* row = new QWidget(&page);

    ToolPage()
    {
        auto* layout = new QVBoxLayout(card);
        for (QWidget* w : {static_cast<QWidget*>(plain), static_cast<QWidget*>(coloured),
                           static_cast<QWidget*>(nestedTitle), static_cast<QWidget*>(button)})
            layout->addWidget(w);
        // The row gets a layout just like the card, so the noCard property is what sets the two
        // apart.
        new QVBoxLayout(row);
        row->setProperty("noCard", true);
        coloured->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
        // The mixed case shows that the theme ignores case when it looks for the "subTitle" name.
        nestedTitle->setObjectName(QStringLiteral("subTITLE"));
    }
};

TEST(PanelStyles, ToolPageThemeStylesEachKindOnceAndSkipsNoCard)
{
    ToolPage t;
    applyToolPageTheme(&t.page, true);
    applyToolPageTheme(&t.page, true); // a second pass adds nothing

    EXPECT_EQ(t.page.styleSheet(), pageBackgroundStyle(true));
    EXPECT_EQ(t.heading->styleSheet(), toolPageTitleStyle(true));
    EXPECT_EQ(t.nestedTitle->styleSheet(), toolPageTitleStyle(true));
    // The compared text contains the colour rule once, with its leading space; a second pass that
    // added it again would make this fail.
    EXPECT_EQ(t.plain->styleSheet(), QStringLiteral(" color: #e2e8f0;"));
    // A label that already sets a colour keeps its sheet untouched.
    EXPECT_EQ(t.coloured->styleSheet(), QStringLiteral("QLabel { color: red; }"));
    EXPECT_EQ(t.button->styleSheet(), linkButtonStyle(true));
    EXPECT_TRUE(t.button->isFlat());
    EXPECT_EQ(t.card->styleSheet(), toolCardStyle(true));
    EXPECT_TRUE(t.row->styleSheet().isEmpty());

    applyToolPageTheme(nullptr, false); // nothing happens
}

TEST(PanelStyles, SectionHeaderUpperCasesForTheLanguage)
{
    QmlBridge* bridge = QmlBridge::instance();
    bridge->setLanguage(QStringLiteral("tr"));
    // Turkish pairs dotted i with İ and dotless ı with I, and the text holds both. An upper-casing
    // that ignores the language would turn "çizgi" into "ÇIZGI".
    QLabel label(QStringLiteral("çizgi ayarları"));
    styleSectionHeader(&label, false);
    EXPECT_EQ(label.text(), QStringLiteral("ÇİZGİ AYARLARI"));
    EXPECT_EQ(label.font().pixelSize(), 10);
    EXPECT_EQ(label.font().weight(), QFont::DemiBold);
    // 1.2 lies between 76/64 = 1.1875 and 77/64 = 1.203, so a tolerance of one step accepts either
    // neighbour.
    EXPECT_NEAR(label.font().letterSpacing(), 1.2, 1.0 / 64); // stored in 1/64 pixel steps
    EXPECT_TRUE(label.styleSheet().contains(QStringLiteral("color: #64748b;")));

    bridge->setLanguage(QStringLiteral("en"));
    QLabel english(QStringLiteral("line settings"));
    styleSectionHeader(&english, true);
    EXPECT_EQ(english.text(), QStringLiteral("LINE SETTINGS"));
    EXPECT_TRUE(english.styleSheet().contains(QStringLiteral("color: #94a3b8;")));
    // A null label is ignored, so callers may pass one.
    styleSectionHeader(nullptr, true);
    // The bridge is shared by the whole process; without this, tests that run later would start in
    // English.
    bridge->setLanguage(QStringLiteral("tr"));
}

} // namespace

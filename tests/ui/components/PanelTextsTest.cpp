#include "ui/components/PanelTexts.h"

#include "scene/Lang.h"
#include "scene/LangKeyRecorder.h"
#include "scene/SettingsStore.h"
#include "ui/components/tools/ToolPanelWidgets.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

/// A header broken a word a line, as a narrow column shows it.
QString aWordALine(const QString& text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char('\n'));
}

QString en(const char* key) { return Lang::tr(QStringLiteral("en"), key); }
QString it(const char* key) { return Lang::tr(QStringLiteral("it"), key); }

/// One widget of each kind a panel shows texts in, built in English, with the keys it was built from.
struct EnglishPanel {
    QWidget root;
    QLabel* label = nullptr;
    QPushButton* button = nullptr;
    QPushButton* toggle = nullptr;
    QGroupBox* group = nullptr;
    QComboBox* combo = nullptr;
    QTabWidget* tabs = nullptr;
    QLineEdit* typed = nullptr;
    QLabel* composed = nullptr;
    QAction* action = nullptr;
    QTableWidget* table = nullptr;
    QLabel* header = nullptr;
    QSet<QByteArray> ownKeys;

    EnglishPanel()
    {
        const Lang::KeyRecorder recorder;
        label = new QLabel(en("open_model_file"), &root);
        label->setToolTip(en("common_advanced_toggle"));
        button = new QPushButton(en("tool_crop"), &root);
        toggle = new QPushButton(QStringLiteral("▸ ") + en("import_unit_toggle"), &root);
        group = new QGroupBox(en("tool_export"), &root);
        combo = new QComboBox(&root);
        combo->addItems({en("tool_crop"), QStringLiteral("Scan 7"), en("tool_export")});
        tabs = new QTabWidget(&root);
        tabs->addTab(new QWidget, en("dlg_headcompare_title"));
        typed = new QLineEdit(en("tool_crop"), &root);
        typed->setPlaceholderText(en("tool_export"));
        composed = new QLabel(en("tool_crop") + QStringLiteral(": 3"), &root);
        auto* menuButton = new QToolButton(&root);
        auto* menu = new QMenu(menuButton);
        action = menu->addAction(en("cmp_menu_single_report"));
        menuButton->setMenu(menu);
        table = new QTableWidget(1, 1, &root);
        table->setHorizontalHeaderLabels({aWordALine(en("dlg_headcompare_title"))});
        header = new QLabel(Lang::toUpperForLanguage(en("tool_export"), QStringLiteral("en")), &root);
        ownKeys = recorder.keys();
    }
};

// Every text that is a key's translation takes the new language wherever a panel shows it; a
// composed text, a name and what the user typed keep their words, and no drop-down reports a choice.
TEST(PanelTexts, TextsOfTheTableTakeTheNewLanguageAndOthersStay)
{
    EnglishPanel panel;
    QSignalSpy choices(panel.combo, &QComboBox::currentTextChanged);

    paneltexts::retranslate(&panel.root, QStringLiteral("en"), QStringLiteral("it"), panel.ownKeys);

    EXPECT_EQ(panel.label->text(), it("open_model_file"));
    EXPECT_EQ(panel.label->toolTip(), it("common_advanced_toggle"));
    EXPECT_EQ(panel.button->text(), it("tool_crop"));
    EXPECT_EQ(panel.toggle->text(), QStringLiteral("▸ ") + it("import_unit_toggle"));
    EXPECT_EQ(panel.group->title(), it("tool_export"));
    EXPECT_EQ(panel.combo->itemText(0), it("tool_crop"));
    EXPECT_EQ(panel.combo->itemText(1), QStringLiteral("Scan 7"));
    EXPECT_EQ(panel.combo->itemText(2), it("tool_export"));
    EXPECT_EQ(choices.count(), 0);
    EXPECT_EQ(panel.tabs->tabText(0), it("dlg_headcompare_title"));
    EXPECT_EQ(panel.action->text(), it("cmp_menu_single_report"));
    EXPECT_EQ(panel.table->horizontalHeaderItem(0)->text(), aWordALine(it("dlg_headcompare_title")));
    EXPECT_EQ(panel.header->text(), Lang::toUpperForLanguage(it("tool_export"), QStringLiteral("it")));
    EXPECT_EQ(panel.typed->text(), en("tool_crop")) << "typed by the user";
    EXPECT_EQ(panel.typed->placeholderText(), it("tool_export"));
    EXPECT_EQ(panel.composed->text(), en("tool_crop") + QStringLiteral(": 3"));
}

// "Back" is the English of the navigation's "Indietro" and of the leg's "Posteriore": the key a
// tree was built from decides, and without one the text most keys share does.
TEST(PanelTexts, TheKeysATreeWasBuiltFromDecideBetweenSharedWords)
{
    ASSERT_EQ(en("ort_mold_leg_back"), en("toolbar_back"));
    ASSERT_NE(it("ort_mold_leg_back"), it("toolbar_back"));
    QWidget root;
    QSet<QByteArray> ownKeys;
    QLabel* label = nullptr;
    {
        const Lang::KeyRecorder recorder;
        label = new QLabel(Lang::tr(QStringLiteral("en"), "ort_mold_leg_back"), &root);
        ownKeys = recorder.keys();
    }
    EXPECT_TRUE(ownKeys.contains("ort_mold_leg_back"));
    auto* other = new QLabel(en("toolbar_back"), &root);

    paneltexts::retranslate(&root, QStringLiteral("en"), QStringLiteral("it"), ownKeys);
    EXPECT_EQ(label->text(), it("ort_mold_leg_back"));
    EXPECT_EQ(other->text(), it("ort_mold_leg_back")) << "the same words in the same tree";

    label->setText(en("toolbar_back"));
    paneltexts::retranslate(&root, QStringLiteral("en"), QStringLiteral("it"));
    EXPECT_EQ(label->text(), it("toolbar_back")) << "three keys against two";
}

// A followed tree goes through every change of the interface language, from whichever it shows,
// and a tree that is gone is no longer followed.
TEST(PanelTexts, AFollowedTreeGoesThroughEveryLanguageChange)
{
    SettingsStore* store = SettingsStore::instance();
    const QString before = store->language();
    store->setLanguage(QStringLiteral("en"));
    auto root = std::make_unique<QWidget>();
    auto* label = new QLabel(en("open_model_file"), root.get());
    paneltexts::followLanguage(root.get());
    paneltexts::followLanguage(root.get()); // once is enough

    store->setLanguage(QStringLiteral("it"));
    EXPECT_EQ(label->text(), it("open_model_file"));
    store->setLanguage(QStringLiteral("tr"));
    EXPECT_EQ(label->text(), Lang::tr(QStringLiteral("tr"), "open_model_file"));

    root.reset();
    store->setLanguage(QStringLiteral("en"));
    store->setLanguage(before);
}

} // namespace

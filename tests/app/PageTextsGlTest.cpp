#include "scene/Lang.h"
#include "shell/QmlBridge.h"
#include "support/TestUtils.h"
#include "ui/components/Toolbox.h"
#include "workspaces/WorkspaceCatalogue.h"
#include "workspaces/WorkspaceModel.h"
#include "workspaces/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QQuickItem>
#include <QQuickWidget>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QTabBar>
#include <QTableView>

#include <memory>

// Walks every step page of every workspace of the welcome page in each
// interface language and at both screen sizes the program is used on, and
// reports every text that is a translation key (or looks like one) instead of
// a translated text, and every panel, text or table header that does not fit
// the side column.
namespace {

/// Every key of the translation table.
QSet<QString> translationKeys()
{
    QSet<QString> keys;
    const QVariantMap all = Lang::translationsAsVariantMap();
    for (auto language = all.cbegin(); language != all.cend(); ++language) {
        const QVariantMap texts = language.value().toMap();
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            keys.insert(it.key());
    }
    return keys;
}

/// A lower-case identifier with an underscore: how a key looks when it
/// reaches the screen untranslated ("import_shell_analysis_title", "hsd_lid").
bool looksLikeKey(const QString& text)
{
    static const QRegularExpression key(QStringLiteral("^[a-z][a-z0-9]*(_[a-z0-9]+)+$"));
    return key.match(text.trimmed()).hasMatch();
}

struct PageReport {
    QStringList rawKeys;
    QStringList tooWide;

    void checkText(const QString& where, const QString& text, const QSet<QString>& keys)
    {
        const QString t = text.trimmed();
        if (!t.isEmpty() && (keys.contains(t) || looksLikeKey(t)))
            rawKeys << QStringLiteral("%1: \"%2\"").arg(where, t);
    }
};

QString describe(const QWidget* w)
{
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        name += QLatin1Char('#') + w->objectName();
    return name;
}

/// Texts of the visible widgets under `root`.
void checkWidgetTexts(QWidget* root, const QSet<QString>& keys, PageReport& report)
{
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root->window()) || !w->isVisible())
            continue;
        if (auto* label = qobject_cast<QLabel*>(w))
            report.checkText(describe(w), label->text(), keys);
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            report.checkText(describe(w), button->text(), keys);
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            report.checkText(describe(w), group->title(), keys);
        else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                report.checkText(describe(w), tabs->tabText(i), keys);
        }
        if (auto* table = qobject_cast<QTableView*>(w)) {
            QAbstractItemModel* model = table->model();
            for (int c = 0; model && c < model->columnCount(); ++c)
                report.checkText(describe(w), model->headerData(c, Qt::Horizontal).toString(), keys);
        }
    }
}

/// Texts of the visible items of the QML views under `root` (step rail, chrome).
void checkQmlTexts(QWidget* root, const QSet<QString>& keys, PageReport& report)
{
    for (QQuickWidget* view : root->findChildren<QQuickWidget*>()) {
        if (!view->isVisible() || !view->rootObject())
            continue;
        QList<QQuickItem*> items {view->rootObject()};
        while (!items.isEmpty()) {
            QQuickItem* item = items.takeFirst();
            if (!item->isVisible())
                continue;
            const QVariant text = item->property("text");
            if (text.isValid())
                report.checkText(
                    QStringLiteral("QML %1").arg(QString::fromLatin1(item->metaObject()->className())),
                    text.toString(), keys);
            items << item->childItems();
        }
    }
}

/// Whether the current tool page and its texts fit the side column.
void checkPageFits(Toolbox* toolbox, PageReport& report)
{
    QWidget* page = toolbox ? toolbox->currentWidget() : nullptr;
    auto* scroll = page ? page->findChild<QScrollArea*>(QStringLiteral("toolPageScroll")) : nullptr;
    QWidget* panel = scroll ? scroll->widget() : nullptr;
    if (!panel || !scroll->isVisible())
        return;
    const int column = scroll->viewport()->width();
    if (panel->width() > column + 1)
        report.tooWide << QStringLiteral("%1 is %2 px wide in a %3 px column")
                              .arg(describe(panel))
                              .arg(panel->width())
                              .arg(column);
    for (QWidget* w : panel->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        const QPoint right = w->mapTo(scroll->viewport(), QPoint(w->width(), 0));
        if (right.x() > column + 1 && w->width() > 0)
            report.tooWide << QStringLiteral("%1 ends at %2 px in a %3 px column")
                                  .arg(describe(w))
                                  .arg(right.x())
                                  .arg(column);
        auto* label = qobject_cast<QLabel*>(w);
        if (label && !label->wordWrap() && !label->text().isEmpty() && label->pixmap().isNull()
            && label->sizeHint().width() > label->width() + 1)
            report.tooWide << QStringLiteral("%1 \"%2\" clipped: needs %3 px, has %4")
                                  .arg(describe(w), label->text())
                                  .arg(label->sizeHint().width())
                                  .arg(label->width());
        if (auto* table = qobject_cast<QTableView*>(w)) {
            QHeaderView* header = table->horizontalHeader();
            for (int c = 0; c < header->count(); ++c) {
                if (!header->isSectionHidden(c) && header->sectionSizeHint(c) > header->sectionSize(c) + 1)
                    report.tooWide << QStringLiteral("%1 header \"%2\" clipped: needs %3 px, has %4")
                                          .arg(describe(w),
                                              table->model()->headerData(c, Qt::Horizontal).toString())
                                          .arg(header->sectionSizeHint(c))
                                          .arg(header->sectionSize(c));
            }
        }
    }
}

struct WelcomeChoice {
    QString name;
    QString variant;
};

/// Every workspace the program opens, with the CNC and 3D variants.
std::vector<WelcomeChoice> welcomeChoices()
{
    return {{"Lower Extremity", "cnc"}, {"Lower Extremity", "3d"}, {"AFO", "cnc"}, {"AFO", "3d"},
            {"Upper Extremity", ""},    {"Selection", ""},        {"Splint", ""},   {"Insoles", ""},
            {"Scoliosis", ""},          {"Head Socket Analyses", ""}, {"Head Socket Design", ""}};
}

class PageTexts : public ::testing::TestWithParam<const char*> {
protected:
    void TearDown() override { QmlBridge::instance()->setLanguage(QStringLiteral("en")); }
};

TEST_P(PageTexts, EveryStepPageShowsTranslatedTextsThatFitTheColumn)
{
    const QString language = QString::fromLatin1(GetParam());
    QmlBridge::instance()->setLanguage(language);
    ASSERT_EQ(Lang::currentLanguage(), language);
    const QSet<QString> keys = translationKeys();
    const std::vector<WelcomeChoice> choices = welcomeChoices();
    ASSERT_GE(choices.size(), 9u);

    QStringList failures;
    for (const WelcomeChoice& choice : choices) {
        std::unique_ptr<WorkspaceTemplate> workspace(createWorkspace(choice.name, nullptr, choice.variant));
        ASSERT_TRUE(workspace) << choice.name.toStdString();
        WorkspaceModel* model = workspace->workspaceModel();
        workspace->show();
        for (const QSize size : {QSize(1440, 900), QSize(1920, 1080)}) {
            workspace->resize(size);
            for (int step = 0; step < model->stepCount(); ++step) {
                if (step != model->currentStep())
                    model->gotoStep(step);
                testsupport::processEventsUntil([] { return false; }, 30);
                // A column that has just gained or lost its scroll bar lays
                // its page out again a few events later; on a busy machine
                // that can come after the 30 ms above, so the page is given
                // up to a second to settle before it is measured.
                testsupport::processEventsUntil(
                    [&] {
                        PageReport settled;
                        checkPageFits(workspace->toolbox(), settled);
                        return settled.tooWide.isEmpty();
                    },
                    1000);
                PageReport report;
                if (size.width() == 1440) // the texts do not depend on the size
                    checkWidgetTexts(workspace.get(), keys, report),
                        checkQmlTexts(workspace.get(), keys, report);
                checkPageFits(workspace->toolbox(), report);
                const QString where = QStringLiteral("%1 %2 [%3] %4x%5 step %6 (%7): ")
                                          .arg(choice.name, choice.variant, language)
                                          .arg(size.width())
                                          .arg(size.height())
                                          .arg(step + 1)
                                          .arg(model->stepKeys().value(step));
                for (const QString& line : report.rawKeys + report.tooWide)
                    failures << where + line;
            }
            model->gotoStep(0);
        }
    }
    failures.removeDuplicates();
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " problems:\n"
                                    << failures.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, PageTexts, ::testing::Values("tr", "en", "it"));

// A language chosen in the settings while a workspace is open reaches the step page on screen:
// the open step's panel shows the new language without the workspace being opened again.
TEST(PageTextsOfAnOpenWorkspace, FollowALanguageChosenInTheSettings)
{
    QmlBridge* bridge = QmlBridge::instance();
    bridge->setLanguage(QStringLiteral("en"));
    std::unique_ptr<WorkspaceTemplate> workspace(createWorkspace(QStringLiteral("Upper Extremity"), nullptr, {}));
    ASSERT_TRUE(workspace);
    workspace->show();
    testsupport::processEventsUntil([] { return false; }, 30);
    auto* open = workspace->toolbox()->findChild<QAbstractButton*>(QStringLiteral("tutorial.import.openFileButton"));
    ASSERT_TRUE(open);
    ASSERT_TRUE(open->isVisible());
    EXPECT_EQ(open->text(), Lang::tr(QStringLiteral("en"), "open_model_file"));

    for (const char* language : {"it", "tr"}) {
        bridge->setLanguage(QString::fromLatin1(language));
        testsupport::processEventsUntil([] { return false; }, 30);
        EXPECT_EQ(open->text().toStdString(), Lang::tr(QString::fromLatin1(language), "open_model_file").toStdString())
            << language;
    }
    bridge->setLanguage(QStringLiteral("en"));
}

} // namespace

/*
 * Checks the alert and confirm dialogs, which show a QML card in a QQuickWidget: texts and colours
 * are read from the card's item tree, results from exec() or finished(). The static helpers ask()
 * and alert() run against a scripted provider with prepared answers, and alert() once more as a
 * real modal dialog. A press outside an open dialog closes it, unless closesOnOutsideClick()
 * returns false, and still reaches the widget it was aimed at. The suite setup registers the QML
 * singletons before the first card loads.
 */
#include "ui/components/dialogs/AppAlertDialog.h"
#include "ui/components/dialogs/AppConfirmDialog.h"

#include "scene/Lang.h"
#include "shell/ShellQmlRegistration.h"
#include "support/ScriptedDialogProvider.h"
#include "support/TestUtils.h"
#include "ui/components/dialogs/QmlCardContext.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTimer>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

/// Cards are rendered by the software scene graph so the tests need no GPU.
class AppDialogsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Has to be chosen before the first Qt Quick window exists, so it belongs in the suite
        // setup and not in a test.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        registerShellQmlSingletons();
    }

    // Null when the card's QML failed to load, so tests assert on it before using the item; the
    // dialog has to contain a QQuickWidget.
    static QQuickItem* root(QWidget& dialog) { return dialog.findChild<QQuickWidget*>()->rootObject(); }

    /// The texts shown by the card's Text items, in tree order.
    static QStringList shownTexts(QQuickItem* item)
    {
        QStringList texts;
        if (!item)
            return texts;
        const QVariant text = item->property("text");
        // Other items can have a text property too, so only real Text items are taken; a button's
        // caption is then not listed twice.
        if (text.isValid() && item->inherits("QQuickText"))
            texts << text.toString();
        for (QQuickItem* child : item->childItems())
            texts << shownTexts(child);
        return texts;
    }

    /// The glyph of the card's kind icon.
    static QString iconGlyph(QQuickItem* item)
    {
        if (!item)
            return {};
        const QVariant glyph = item->property("glyph");
        // The first item with a glyph property ends the search in its branch, even if the glyph is
        // empty; the caller then goes on to the next sibling.
        if (glyph.isValid())
            return glyph.toString();
        for (QQuickItem* child : item->childItems())
            if (const QString g = iconGlyph(child); !g.isEmpty())
                return g;
        return {};
    }

    // Sends a press without a release, so receivers are watched for pressed and not for clicked.
    // The event passes through application event filters on its way to the target.
    static void press(QWidget* target, QPoint local)
    {
        const QPointF global = target->mapToGlobal(QPointF(local));
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(local), global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }
};

TEST_F(AppDialogsTest, AlertKindsOutsideTheRangeShowAsWarnings)
{
    const std::pair<int, const char*> cases[] = {
        {AppAlertDialog::Info, "info"}, {AppAlertDialog::Warning, "warning"}, {AppAlertDialog::Error, "error"},
        {3, "warning"}, {-1, "warning"}};
    for (const auto& [kind, type] : cases)
        EXPECT_EQ(AppAlertDialog::typeForKind(kind), QLatin1String(type)) << kind;
}

TEST_F(AppDialogsTest, AskFillsEmptyButtonTextsAndAnswersThroughTheProvider)
{
    testsupport::ScopedDialogProvider dialogs;
    // Used in order: the first question is answered with Yes, the second with No.
    dialogs->buttonAnswers = {QMessageBox::Yes, QMessageBox::No};
    // No button texts are given, so the translated "yes" and "no" have to be filled in.
    EXPECT_TRUE(AppConfirmDialog::ask(nullptr, QStringLiteral("T"), QStringLiteral("M")));
    EXPECT_FALSE(AppConfirmDialog::ask(nullptr, QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("Delete"),
                                       QStringLiteral("Keep")));
    ASSERT_EQ(dialogs->confirmTexts.size(), 2u);
    EXPECT_EQ(dialogs->confirmTexts[0], std::make_pair(Lang::tr("yes"), Lang::tr("no")));
    EXPECT_EQ(dialogs->confirmTexts[1], std::make_pair(QStringLiteral("Delete"), QStringLiteral("Keep")));

    // 9 is not a value of Kind; like the values 3 and -1 above it has to end up as a warning.
    AppAlertDialog::alert(nullptr, QStringLiteral("A"), QStringLiteral("B"), static_cast<AppAlertDialog::Kind>(9));
    ASSERT_EQ(dialogs->asked.size(), 3u);
    EXPECT_EQ(dialogs->asked[2].icon, QMessageBox::Warning);
}

TEST_F(AppDialogsTest, CardsLoadAndShowTheirTexts)
{
    AppAlertDialog alert(QStringLiteral("Report"), QStringLiteral("Saved <b>ok</b>"), QStringLiteral("error"));
    ASSERT_NE(root(alert), nullptr);
    EXPECT_EQ(alert.findChild<QQuickWidget*>()->status(), QQuickWidget::Ready);
    EXPECT_EQ(alert.width(), 400);
    const QStringList alertTexts = shownTexts(root(alert));
    EXPECT_TRUE(alertTexts.contains(QStringLiteral("Report")));
    EXPECT_EQ(iconGlyph(root(alert)), QStringLiteral("\u2715")) << "an error shows the cross";
    // Kind 7 becomes "warning" first, and the card shows the exclamation mark for it.
    AppAlertDialog odd(QStringLiteral("T"), QStringLiteral("M"), AppAlertDialog::typeForKind(7));
    EXPECT_EQ(iconGlyph(root(odd)), QStringLiteral("!"));
    EXPECT_TRUE(alertTexts.contains(Lang::tr("ok")));

    AppConfirmDialog confirm(QStringLiteral("Close?"), QStringLiteral("Unsaved"), QStringLiteral("Close"),
                             QStringLiteral("Stay"));
    ASSERT_NE(root(confirm), nullptr);
    EXPECT_EQ(confirm.width(), 420);
    const QStringList confirmTexts = shownTexts(root(confirm));
    EXPECT_EQ(iconGlyph(root(confirm)), QStringLiteral("?"));
    for (const char* t : {"Close?", "Unsaved", "Close", "Stay"})
        EXPECT_TRUE(confirmTexts.contains(QLatin1String(t))) << t;
}

TEST_F(AppDialogsTest, InvokablesEndTheModalLoopWithTheirResults)
{
    AppConfirmDialog yes(QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("Y"), QStringLiteral("N"));
    // exec() blocks, so the call is queued and runs inside the dialog's own event loop. It goes by
    // name, so the method has to stay invokable.
    QTimer::singleShot(0, &yes, [&] { QMetaObject::invokeMethod(&yes, "confirm"); });
    EXPECT_EQ(yes.exec(), QDialog::Accepted);

    AppConfirmDialog no(QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("Y"), QStringLiteral("N"));
    QTimer::singleShot(0, &no, [&] { QMetaObject::invokeMethod(&no, "cancel"); });
    EXPECT_EQ(no.exec(), QDialog::Rejected);

    AppAlertDialog alert(QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("info"));
    QTimer::singleShot(0, &alert, [&] { QMetaObject::invokeMethod(&alert, "requestClose"); });
    // An alert has a single way out, and requestClose() reports it as accepted.
    EXPECT_EQ(alert.exec(), QDialog::Accepted);
}

TEST_F(AppDialogsTest, CardsFollowTheBridgeDarkMode)
{
    // Kept so that it can be put back at the end. The fake bridge is a local object, so it must
    // not stay installed after this test. A failing ASSERT in between would return early and skip
    // that step, which is why the checks here use EXPECT.
    QObject* realBridge = ortivex::ui::qmlCardBridge();
    QQmlPropertyMap fakeBridge;
    fakeBridge.insert(QStringLiteral("language"), QStringLiteral("en"));
    fakeBridge.insert(QStringLiteral("measurementUnit"), QStringLiteral("mm"));
    fakeBridge.insert(QStringLiteral("darkMode"), false);
    ortivex::ui::installQmlCardBridge(&fakeBridge, &registerShellQmlSingletons);
    const auto cardColour = [](QWidget& dialog) {
        // The card is the first child of the root item; at() requires that there is one.
        return root(dialog)->childItems().at(0)->property("color").value<QColor>();
    };
    {
        AppAlertDialog light(QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("info"));
        EXPECT_EQ(cardColour(light), QColor(QStringLiteral("#f1f5f9")));
    }
    // Changed between two dialogs: the one built next has to start in the dark colour.
    fakeBridge.insert(QStringLiteral("darkMode"), true);
    {
        AppConfirmDialog dark(QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("Y"), QStringLiteral("N"));
        EXPECT_EQ(cardColour(dark), QColor(QStringLiteral("#1e293b")));
    }
    ortivex::ui::installQmlCardBridge(realBridge, &registerShellQmlSingletons);
}

// A confirm dialog that opts out of closing on an outside click, for comparison with the default.
class StickyDialog : public AppConfirmDialog {
public:
    using AppConfirmDialog::AppConfirmDialog;
    bool closesOnOutsideClick() const override { return false; }
};

TEST_F(AppDialogsTest, PressOutsideRejectsAndStillReachesItsReceiver)
{
    QPushButton elsewhere(QStringLiteral("elsewhere"));
    elsewhere.setGeometry(0, 0, 100, 40);
    elsewhere.show();
    QSignalSpy pressed(&elsewhere, &QPushButton::pressed);

    AppConfirmDialog dialog(QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("Y"), QStringLiteral("N"));
    // Places the dialog well away from the button at the top left, so a press on the button counts
    // as outside.
    dialog.move(600, 400);
    dialog.show();
    QSignalSpy finished(&dialog, &QDialog::finished);

    press(&dialog, QPoint(1, 1)); // a transparent corner still counts as inside
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.isVisible());

    press(&elsewhere, QPoint(10, 10));
    EXPECT_EQ(pressed.count(), 1) << "the outside press is not swallowed";
    // The dialog may close only after the press has been delivered, so the event loop runs until
    // finished() arrives, for at most 2 s.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return finished.count() == 1; }, 2000));
    EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Rejected);

    StickyDialog sticky(QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("Y"), QStringLiteral("N"));
    sticky.move(600, 400);
    sticky.show();
    press(&elsewhere, QPoint(10, 10));
    // Gives a close that was put off time to happen before the dialog is checked.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(sticky.isVisible());
}

TEST_F(AppDialogsTest, AClickBesideAnOpenAlertClosesItAndLandsWhereItWasAimed)
{
    QWidget page;
    page.setGeometry(0, 0, 900, 700);
    auto* button = new QPushButton(QStringLiteral("Next"), &page);
    button->setGeometry(20, 20, 120, 40);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QSignalSpy clicked(button, &QPushButton::clicked);
    bool clickSent = false;
    // While the alert waits for an answer, the user clicks the page's button.
    QTimer::singleShot(300, &page, [&] {
        // The page is a top-level widget, so the button's geometry is already in window
        // coordinates: the centre is (79, 39).
        const QPoint at = button->geometry().center();
        // Goes to the window and not to the button, so the click takes the usual path for mouse
        // input, including the handling of an open modal dialog.
        QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, at);
        clickSent = true;
    });
    // Never waits forever: an alert still open after 4 s is closed here.
    QTimer::singleShot(4000, &page, [] {
        for (QWidget* open : {QApplication::activePopupWidget(), QApplication::activeModalWidget()})
            if (open)
                open->close();
    });
    QElapsedTimer shown;
    shown.start();
    AppAlertDialog::alert(&page, QStringLiteral("Series"), QStringLiteral("Two scans are needed."), AppAlertDialog::Info);
    // Shows that the alert was still open when the click came, and did not return before it.
    EXPECT_TRUE(clickSent);
    // An alert closed by the timer above lasts about 4 s, so a limit of 3 s tells the two ways of
    // closing apart.
    EXPECT_LT(shown.elapsed(), 3000) << "the click beside the alert did not close it";
    QCoreApplication::processEvents();
    EXPECT_EQ(clicked.count(), 1) << "the click that closed the alert was swallowed";
}

} // namespace

// The dialog takes the card's laid-out height: the card's column settles only
// when the scene is first laid out, and a dialog sized before that cut off the
// buttons at the bottom.
TEST_F(AppDialogsTest, DialogsAreAsTallAsTheirLaidOutCards)
{
    // Long enough to need several lines at these widths, which makes the card taller than with a
    // short text.
    const QString longMessage = QStringLiteral("Close the workspace and return to the welcome screen? "
                                               "Unsaved changes will be lost.");
    AppConfirmDialog confirm(QStringLiteral("Close Workspace"), longMessage, QStringLiteral("Yes"),
                             QStringLiteral("No"));
    AppAlertDialog alert(QStringLiteral("Export"), longMessage, QStringLiteral("warning"));
    for (QWidget* dialog : {static_cast<QWidget*>(&confirm), static_cast<QWidget*>(&alert)}) {
        auto* quick = dialog->findChild<QQuickWidget*>();
        ASSERT_NE(quick, nullptr);
        quick->grabFramebuffer(); // lays the scene out at the dialog's size
        // Lets the dialog react to the card's new height before the two are compared.
        QCoreApplication::processEvents();
        // value(0) gives null when the root has no children, which the next line reports; at(0)
        // would abort.
        const QQuickItem* card = root(*dialog)->childItems().value(0);
        ASSERT_NE(card, nullptr);
        EXPECT_GE(dialog->height(), qRound(card->height())) << dialog->metaObject()->className();
        // A card that was never laid out could have a height near 0 and pass the comparison above,
        // so a real height is required as well.
        EXPECT_GT(card->height(), 150.0);
    }
}

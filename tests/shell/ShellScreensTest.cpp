// The login and welcome screens, loaded from the program's resources into a
// private engine with a stand-in bridge, patient registry and patient card.
// Registry answers are given by the test, in any order, to show how the
// screens treat late and failed answers.
#include "scene/Lang.h"
#include "shell/ShellQmlRegistration.h"
#include "support/TestUtils.h"
#include "support/WidgetContrast.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Calls the screen makes are recorded in properties that tests read back: login("ayse", "secret")
// appends "ayse|secret" to logins, and startUpdate() without an argument appends "plain". The
// functions assign a new array or object instead of changing the old one in place, because QML
// signals a change of a var property on assignment, not on a push. backendConfigured has no value
// at first, so a test can cover a host that says nothing about it. loadSettings falls back when
// the key is undefined, so a stored empty string comes back as it is.
const QByteArray kFakeBridge = R"(
import QtQuick
QtObject {
    property string language: "en"
    property string measurementUnit: "mm"
    property bool darkMode: false
    property bool sessionRestorePending: false
    property var backendConfigured
    property bool isAuthenticated: false
    property string currentUser: ""
    property var training: []
    property var logins: []
    property var stored: ({})
    property int updateChecks: 0
    property bool updateAvailable: false
    property string latestVersion: ""
    property bool updateMandatory: false
    property var updateStarts: []
    property int quits: 0
    signal loginSucceeded()
    signal loginFailed(string error)
    function hasTrainingCase(name) { return training.indexOf(name) >= 0 }
    function login(user, password) { logins = logins.concat([user + "|" + password]) }
    function loadSettings(key, fallback) { return stored[key] !== undefined ? stored[key] : fallback }
    function saveSettings(key, value) { var copy = Object.assign({}, stored); copy[key] = value; stored = copy }
    function checkForUpdate() { updateChecks++ }
    function getVersion() { return "1.5.1" }
    function startUpdate(repair) { updateStarts = updateStarts.concat([repair === undefined ? "plain" : String(repair)]) }
    function quitApplication() { quits++ }
}
)";

// call() keeps the callback and answers nothing, so a request stays open until a test calls
// answer() with its index. Indexes count all calls of a test from 0, whatever the procedure, and
// answering removes nothing, so they stay valid. The callback gets JSON text, with the data
// wrapped as {"v": ...} and undefined data sent as null. formatAge puts the language it was given
// into its result, so a test can see which one the screen passed.
const QByteArray kFakeRegistry = R"(
import QtQuick
QtObject {
    property var calls: []
    property var currentPatient: ({})
    property var remembered: []
    function call(procedure, parameters, callback) {
        calls = calls.concat([{ procedure: procedure, parameters: parameters, callback: callback }])
    }
    function answer(index, ok, data, error) {
        calls[index].callback(ok, JSON.stringify({ v: data === undefined ? null : data }), JSON.stringify(error))
    }
    function lastCall() {
        var c = calls[calls.length - 1]
        return c.procedure + " " + JSON.stringify(c.parameters)
    }
    function setCurrentPatient(patient) { currentPatient = patient }
    function clearCurrentPatient() { currentPatient = ({}) }
    function rememberWork(id, code) { remembered = remembered.concat([id + ":" + code]) }
    function formatAge(birth, weeks, language) { return "3 y " + language }
}
)";

// openGate records the id and the alan values of the items, so id p1 with one item dogum gives
// "p1:dogum". It emits nothing by itself: a test emits saved when it wants the screen to go on.
const QByteArray kFakeCard = R"(
import QtQuick
QtObject {
    property var gates: []
    signal saved(var result, var summary)
    signal closed()
    function openGate(id, items) { gates = gates.concat([id + ":" + items.map(function(i) { return i.alan }).join(",")]) }
    function openCreate() {}
    function openEdit(id) {}
}
)";

// Fixture for both screens. googletest builds a new one for each test, so calls recorded by the
// bridge, registry and card start empty and call indexes start at 0. A test changes a property on
// a fake or answers a call, then reads the screen's state through eval().
class ShellScreens : public testing::Test {
protected:
    void SetUp() override
    {
        // Registration comes before any QML is compiled, since a document that uses a singleton
        // type can't resolve it until the type is registered.
        registerShellQmlSingletons();
        m_engine.addImportPath(QStringLiteral("qrc:/qml_ui"));
        m_bridge.reset(create(kFakeBridge));
        // A fatal failure in SetUp keeps the test body from running, so tests may use m_bridge
        // without checking it.
        ASSERT_TRUE(m_bridge);
        m_registry.reset(create(kFakeRegistry));
        m_card.reset(create(kFakeCard));
        // Both names must be in the root context before a screen is created, or its first bindings
        // would not find them. _langBridge is the same object that the screens get as their bridge
        // property, so one setProperty("language", ...) reaches both. The context doesn't take
        // ownership; m_bridge keeps it.
        m_engine.rootContext()->setContextProperty(QStringLiteral("_langBridge"), m_bridge.get());
        m_engine.rootContext()->setContextProperty(
            QStringLiteral("translationsData"), Lang::translationsAsVariantMap());
    }
    void TearDown() override
    {
        // The screen goes before the window it is shown in, and both go while the bridge, registry
        // and card still exist, because bindings in the screen refer to them.
        m_screen.reset();
        m_window.reset();
    }

    // Builds an object from QML text in memory. The URL is just the base for relative names and
    // the location shown in error messages; nothing is read from it. The caller owns the result.
    // On bad QML it returns null and records a failure with EXPECT, because ASSERT can't be used
    // in a function that returns a value.
    QObject* create(const QByteArray& qml)
    {
        QQmlComponent component(&m_engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/test/Fake.qml")));
        QObject* object = component.create();
        EXPECT_TRUE(object) << component.errorString().toStdString();
        return object;
    }

    /// Loads a screen into a 1600 x 1000 window (not shown).
    QQuickItem* load(const char* file, const QVariantMap& properties)
    {
        // A test may load twice. The old window is destroyed here, while the old screen lives
        // until m_screen is reset below. That order works because setParentItem makes the window's
        // content item the visual parent, not the owner, of the screen.
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(1600, 1000);
        // The name is appended to the windows folder, so a file elsewhere in the resources is
        // reached with a relative path such as "../shell/AppShell.qml".
        QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/qml_ui/windows/") + file));
        // Initial properties are in place before the bindings are first evaluated and before
        // Component.onCompleted runs, so a screen can use its bridge while it loads. Setting them
        // after create() would be too late for that.
        QObject* object = component.createWithInitialProperties(properties, m_engine.rootContext());
        EXPECT_TRUE(object) << component.errorString().toStdString();
        // A root object that isn't a QQuickItem gives null here, and load() then returns null,
        // which the callers' ASSERT_TRUE catches.
        m_screen.reset(qobject_cast<QQuickItem*>(object));
        if (m_screen) {
            // The item needs a window to receive mouse and key events. Nothing binds its size to
            // the window's, so it is set by hand, and a test that resizes the window must resize
            // m_screen as well.
            m_screen->setParentItem(m_window->contentItem());
            m_screen->setSize(QSizeF(1600, 1000));
        }
        return m_screen.get();
    }
    /// Shows the window at 1440 x 900 and waits until it is the active one.
    bool showActive()
    {
        m_window->resize(1440, 900);
        m_screen->setSize(QSizeF(1440, 900));
        m_window->show();
        // Key events reach the focused item of an active window, so tests that press keys need
        // this step. A false result means the window did not become active in time, and the caller
        // should stop there.
        m_window->requestActivate();
        return QTest::qWaitForWindowActive(m_window.get());
    }

    // The three fakes are passed as QObject pointers and stay owned by the fixture. Creating the
    // screen already has effects on them: it asks the bridge for one update check, but sends the
    // registry nothing until a patient is searched for or selected.
    QQuickItem* loadWelcome(const QString& username = QStringLiteral("ayse.kaya@clinic.org"))
    {
        return load("WelcomeScreen.qml",
            {{"username", username}, {"bridge", QVariant::fromValue(m_bridge.get())},
                {"registry", QVariant::fromValue(m_registry.get())},
                {"patientCardDialog", QVariant::fromValue(m_card.get())}});
    }
    QQuickItem* loadLogin()
    {
        return load("LoginScreen.qml", {{"bridge", QVariant::fromValue(m_bridge.get())}});
    }

    /// Evaluates `js` in the screen's scope.
    QVariant eval(const QString& js)
    {
        // The context is the one the screen's own file was created in, so ids declared there, such
        // as searchField or launchDialog, resolve as well as the screen's properties and
        // functions. Evaluation is synchronous, so effects that need no timer or animation can be
        // checked on the next line. A script error is recorded as a failure together with the
        // expression's text.
        QQmlExpression expression(qmlContext(m_screen.get()), m_screen.get(), js);
        const QVariant value = expression.evaluate();
        EXPECT_FALSE(expression.hasError())
            << expression.error().toString().toStdString() << " in " << js.toStdString();
        return value;
    }
    // Counts all calls since SetUp, answered or not. The newest call has the index registryCalls()
    // - 1.
    int registryCalls() const { return m_registry->property("calls").toList().size(); }
    // Gives the procedure name, a space and the parameters as JSON, for example ops_hasta_detay_v1
    // {"p_hasta":"p9"}. JSON.stringify keeps the order in which the screen wrote the keys, so
    // expected strings must have the same order. The result goes through QVariant because that is
    // the return type of an untyped QML function.
    QString lastCall()
    {
        QVariant value;
        QMetaObject::invokeMethod(m_registry.get(), "lastCall", Q_RETURN_ARG(QVariant, value));
        return value.toString();
    }
    // Answers the call with the given index. The screen's callback runs before this returns, so
    // its effects, including new registry calls, can be checked at once. The ASSERT inside ends
    // this helper, not the test that called it.
    void answer(
        int index, bool ok, const QString& dataJson, const QString& errorJson = QStringLiteral("null"))
    {
        // The JSON is pasted in as JavaScript literals, so a failure becomes answer(2, false,
        // null, {"kod":"sunucu_hatasi"}). The index goes in first and the other three in one arg()
        // call, which replaces them in a single pass: a percent sign followed by a digit inside
        // the data would not be taken for a placeholder.
        QQmlExpression expression(m_engine.rootContext(), m_registry.get(),
            QStringLiteral("answer(%1, %2, %3, %4)")
                .arg(index)
                .arg(ok ? "true" : "false", dataJson, errorJson));
        expression.evaluate();
        ASSERT_FALSE(expression.hasError()) << expression.error().toString().toStdString();
    }
    // Sets the text directly, without key events or focus, which is enough to run the field's
    // change handling. quoted() adds the quotation marks and escapes nothing, so the text must not
    // contain quotes, backslashes or line breaks.
    void type(const QString& text) { eval(QStringLiteral("searchField.text = %1").arg(quoted(text))); }
    static QString quoted(const QString& text) { return QStringLiteral("\"%1\"").arg(text); }

    // Members are destroyed in reverse order, so the engine must stay first: the objects below it
    // were created by it and have to go before it does.
    QQmlEngine m_engine;
    std::unique_ptr<QObject> m_bridge;
    std::unique_ptr<QObject> m_registry;
    std::unique_ptr<QObject> m_card;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQuickItem> m_screen;
};

} // namespace

TEST_F(ShellScreens, WelcomeLaunchOptionsPerCard)
{
    // hasTrainingCase() compares whole names with this list, so the Scoliosis and AFO rows below
    // must come out without training options.
    m_bridge->setProperty("training", QStringList {"Lower Extremity", "Splint"});
    ASSERT_TRUE(loadWelcome());
    // variants is JavaScript source pasted in without quotes: either an empty array or cncAnd3d, a
    // name the screen resolves. titles holds translation keys, in the order of the option keys.
    struct Case {
        const char* workspace;
        const char* variants;
        const char* keys;
        const char* titles;
    };
    // Keys are joined with "|", and the plain option has an empty key. Splint therefore gives ""
    // and "training", which join to "|training". For Scoliosis the joined keys alone could not
    // tell an empty list from a single plain option, but the joined titles can: one option would
    // leave its title there.
    const Case cases[] = {
        {"Lower Extremity", "cncAnd3d", "cnc|3d|training|training-cnc",
            "variant_cnc_title|variant_3d_title|training_case_3d_title|training_case_cnc_title"},
        {"Splint", "[]", "|training", "new_model_design|training_case_title"},
        {"Scoliosis", "[]", "", ""}, // the dialog then shows the plain option alone
        {"AFO", "cncAnd3d", "cnc|3d", "variant_cnc_title|variant_3d_title"},
    };
    // Turns the translation keys into the English texts the screen should show, joined the same
    // way. Skipping empty parts makes "" an empty list, so the Scoliosis row expects an empty
    // string and not the translation of an empty key.
    const auto texts = [](const char* keys) {
        QStringList result;
        for (const QString& key : QString::fromLatin1(keys).split('|', Qt::SkipEmptyParts))
            result << Lang::tr(QStringLiteral("en"), key.toUtf8().constData());
        return result.join('|');
    };
    for (const Case& c : cases) {
        const QString options = QStringLiteral("launchOptions(\"%1\", %2)").arg(c.workspace, c.variants);
        EXPECT_EQ(eval(options + ".map(function(o) { return o.key }).join(\"|\")").toString(), c.keys)
            << c.workspace;
        EXPECT_EQ(
            eval(options + ".map(function(o) { return o.title }).join(\"|\")").toString(), texts(c.titles))
            << c.workspace;
    }
    // Loading the screen asks for one update check, and working out launch options adds none.
    EXPECT_EQ(m_bridge->property("updateChecks").toInt(), 1);
}

// Each option of the quick-start dialog shows its title and its whole
// subtitle inside its own card in every language, at the smallest screen
// the two-column dialog is used on (the Italian training subtitle is the
// longest and ran past the card's edge into the next one).
TEST_F(ShellScreens, WelcomeLaunchOptionTextsStayInsideTheirCards)
{
    // A workspace with two variants and a training case gives the fullest dialog, four options,
    // and the checks below count on that number.
    m_bridge->setProperty("training", QStringList {"Lower Extremity"});
    ASSERT_TRUE(loadWelcome());
    m_window->resize(1440, 900);
    m_screen->setSize(QSizeF(1440, 900));
    m_window->show();
    for (const char* language : {"tr", "en", "it"}) {
        m_bridge->setProperty("language", language);
        eval("showPanel(\"Lower Extremity\", \"Lower Extremity\", cncAnd3d)");
        QList<QQuickItem*> options;
        // The options are searched from the window's content item, not from the screen, so that
        // items in the popup overlay are found too. Having four items isn't enough to measure
        // them: the layout must also have given them a width.
        testsupport::processEventsUntil(
            [&] {
                // The predicate runs many times, so the list starts empty on each run; otherwise
                // cards found earlier would be counted again.
                options.clear();
                QList<QQuickItem*> items {m_window->contentItem()};
                while (!items.isEmpty()) {
                    QQuickItem* item = items.takeFirst();
                    if (item->objectName().startsWith(QLatin1String("launchOption:")) && item->isVisible())
                        options << item;
                    items << item->childItems();
                }
                return options.size() == 4 && options.first()->width() > 0;
            },
            3000);
        ASSERT_EQ(options.size(), 4) << language;
        // The predicate never holds, so this is a plain wait of 400 ms during which events are
        // still processed.
        testsupport::processEventsUntil([] { return false; }, 400); // the opening animation
        for (QQuickItem* option : options) {
            QList<QQuickItem*> texts;
            QList<QQuickItem*> items {option->childItems()};
            while (!items.isEmpty()) {
                QQuickItem* item = items.takeFirst();
                // An item with a contentWidth property is taken as a text, whatever its exact
                // type. Empty texts paint nothing and are left out.
                if (item->isVisible() && item->property("contentWidth").isValid()
                    && !item->property("text").toString().isEmpty())
                    texts << item;
                items << item->childItems();
            }
            // Without this count a card in which no text was found would pass, as the loop below
            // would have nothing to check.
            EXPECT_EQ(texts.size(), 2) << language << ": a title and a subtitle";
            for (QQuickItem* text : texts) {
                // contentWidth and contentHeight give the size of the painted text, which can be
                // larger than the item's own width and height when the text overflows. The
                // rectangle is mapped into the card, so both are compared in the card's
                // coordinates.
                const QRectF painted = text->mapRectToItem(option,
                    QRectF(0, 0, text->property("contentWidth").toReal(), text->property("contentHeight").toReal()));
                // Half a pixel is allowed on each side for rounding: in a card 300 wide the text
                // may reach from -0.5 to 300.5.
                EXPECT_TRUE(QRectF(0, 0, option->width(), option->height()).adjusted(-0.5, -0.5, 0.5, 0.5)
                                .contains(painted))
                    << language << " " << qPrintable(option->objectName()) << " \""
                    << qPrintable(text->property("text").toString()) << "\" paints " << painted.width() << "x"
                    << painted.height() << " at " << painted.x() << "," << painted.y() << " in a "
                    << option->width() << "x" << option->height() << " card";
            }
        }
        // Closed before the next language, so that showPanel() opens the dialog anew and the
        // search doesn't meet the cards of the previous round.
        eval("launchDialog.close()");
    }
    m_bridge->setProperty("language", "en");
}

// At 1440 x 900 the last row of workspace cards lies below the fold: the
// page shows a scroll bar beside the cards, and dragging it brings the last
// cards into view.
TEST_F(ShellScreens, WelcomeCardsBelowTheFoldCanBeReachedWithTheScrollBar)
{
    ASSERT_TRUE(loadWelcome());
    m_window->resize(1440, 900);
    m_screen->setSize(QSizeF(1440, 900));
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    // Walks the visual tree through childItems(), which need not match the QObject tree that
    // findChild() searches. It returns the first match, or null.
    const auto find = [&](const QString& name) -> QQuickItem* {
        QList<QQuickItem*> items {m_window->contentItem()};
        while (!items.isEmpty()) {
            QQuickItem* item = items.takeFirst();
            if (item->objectName() == name)
                return item;
            items << item->childItems();
        }
        return nullptr;
    };
    QQuickItem* scroll = find(QStringLiteral("workspaceScroll"));
    QQuickItem* bar = find(QStringLiteral("workspaceScrollBar"));
    QQuickItem* last = find(QStringLiteral("workspaceCard:Compare Models"));
    ASSERT_TRUE(scroll && last);
    ASSERT_TRUE(bar) << "the card area has no scroll bar";
    testsupport::processEventsUntil([&] { return last->height() > 0 && bar->height() > 0; }, 2000);
    // The card's lower edge, measured from the top of the visible area, so it gets smaller as the
    // page scrolls. With a visible height of 600, a result of 750 means the card ends 150 below
    // the fold.
    const auto bottomInView = [&](QQuickItem* card) {
        return card->mapRectToItem(scroll, QRectF(0, 0, card->width(), card->height())).bottom();
    };
    // The rest of the test proves something just when the cards don't fit, so a layout that fits
    // stops it here.
    ASSERT_GT(bottomInView(last), scroll->height()) << "the cards fit: nothing to show";
    EXPECT_TRUE(bar->isVisible());
    EXPECT_GT(bar->opacity(), 0.9);
    // The size of a scroll bar is the visible share of the content. A value strictly between 0 and
    // 1 means there is something to scroll; it also gives the length of the handle for the drag
    // below.
    const double size = bar->property("size").toDouble();
    EXPECT_GT(size, 0.0);
    EXPECT_LT(size, 1.0);
    const char* const lastCards[]
        = {"workspaceCard:AFO", "workspaceCard:Scoliosis", "workspaceCard:Compare Models"};
    for (const char* name : lastCards) {
        QQuickItem* card = find(QString::fromLatin1(name));
        ASSERT_TRUE(card) << name;
        // The card's right edge in the bar's coordinates: 0 or less means the card ends at or
        // before the bar's left edge.
        EXPECT_LE(card->mapToItem(bar, QPointF(card->width(), 0)).x(), 0.0) << name << " runs under the bar";
    }

    // Drag the bar's handle to the bottom.
    const QPointF grab = bar->mapToScene(QPointF(bar->width() / 2, bar->height() * size / 2));
    // At the top of the page the handle is size times the bar's height long, so its middle is at
    // half of that. With a bar of 600 and a size of 0.8 the grab is at 240 and the drop at 599.
    // That is 359 down, though the handle has just 120 left to travel, so the drag is long enough
    // to reach the end.
    const QPointF drop = bar->mapToScene(QPointF(bar->width() / 2, bar->height() - 1));
    QTest::mousePress(m_window.get(), Qt::LeftButton, {}, grab.toPoint());
    // The pointer moves in ten equal steps, the last one exactly on the drop point, so the bar
    // sees a drag and not a single jump.
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(m_window.get(), (grab + (drop - grab) * step / 10.0).toPoint());
    QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, drop.toPoint());
    testsupport::processEventsUntil([&] { return bottomInView(last) <= scroll->height() + 0.5; }, 2000);
    EXPECT_GT(scroll->property("contentY").toDouble(), 0.0);
    for (const char* name : lastCards)
        EXPECT_LE(bottomInView(find(QString::fromLatin1(name))), scroll->height() + 0.5) << name;
}

TEST_F(ShellScreens, WelcomeLaunchWithoutPatientEmitsAtOnceAndOnlyOnce)
{
    QQuickItem* screen = loadWelcome();
    ASSERT_TRUE(screen);
    // The signal is declared in QML and has no C++ member to point to, so the spy needs the string
    // form with the exact parameter types.
    QSignalSpy selected(screen, SIGNAL(workspaceSelected(QString, QString, QString)));
    eval("showPanel(\"Scoliosis\", \"Scoliosis\", [])");
    eval("chooseOption(\"\")");
    eval("chooseOption(\"\")"); // a second press while the launch is under way
    ASSERT_EQ(selected.count(), 1);
    // The arguments are the workspace, the patient's id and the chosen variant. The id is empty as
    // no patient is selected, and without one the registry isn't asked about missing information
    // either.
    EXPECT_EQ(selected.at(0), (QVariantList {"Scoliosis", "", ""}));
    EXPECT_EQ(registryCalls(), 0);
}

// The comparison of a patient's scans has a card of its own; it starts no
// design, so it opens without the launch dialog (after the missing-information
// check) and is not remembered as work to resume.
TEST_F(ShellScreens, WelcomeCompareCardOpensTheComparisonAtOnce)
{
    QQuickItem* screen = loadWelcome();
    ASSERT_TRUE(screen);
    QSignalSpy selected(screen, SIGNAL(workspaceSelected(QString, QString, QString)));
    // Emits the card's own launchRequested signal with the card's own title and variants, so what
    // runs is the screen's handler and no mouse handling. It returns false if there is no card for
    // the workspace.
    const auto press = [&](const QString& workspace) {
        QList<QQuickItem*> items {screen};
        while (!items.isEmpty()) {
            QQuickItem* item = items.takeFirst();
            if (item->objectName() == QStringLiteral("workspaceCard:") + workspace) {
                QMetaObject::invokeMethod(item, "launchRequested", Q_ARG(QString, item->property("title").toString()),
                    Q_ARG(QString, workspace), Q_ARG(QVariant, item->property("variants")));
                return true;
            }
            items << item->childItems();
        }
        return false;
    };
    // Selecting the patient already sends call 0, the request for the details, so the
    // missing-information check that follows is call 1.
    eval("selectRegistryPatient({ id: \"p1\", ad: \"Ayse\" }, \"\", \"\")");
    ASSERT_TRUE(press(QStringLiteral("Compare Models"))) << "the welcome page has no comparison card";
    EXPECT_FALSE(eval("launchDialog.visible").toBool());
    EXPECT_EQ(lastCall(), R"(ops_eksik_bilgi_v1 {"p_kapsam":"hasta","p_id":"p1"})");
    // An empty list means nothing is missing, and the comparison opens with the patient's id and
    // no variant.
    answer(1, true, "[]");
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0), (QVariantList {"Compare Models", "p1", ""}));
    EXPECT_TRUE(m_registry->property("remembered").toStringList().isEmpty());

    ASSERT_TRUE(press(QStringLiteral("Splint"))); // a workspace's card still asks how to start
    EXPECT_TRUE(eval("launchDialog.visible").toBool());
    EXPECT_EQ(selected.count(), 1);
}

TEST_F(ShellScreens, WelcomeSearchWaitsForTypingAndDropsStaleAnswers)
{
    ASSERT_TRUE(loadWelcome());
    type("a");
    type("  ");
    // The wait has to be longer than the pause after typing, or the count of 0 would prove
    // nothing.
    QTest::qWait(400);
    EXPECT_EQ(registryCalls(), 0) << "one character or blanks start no search";

    type("ay");
    type("ays"); // typing on restarts the wait
    EXPECT_EQ(registryCalls(), 0) << "no search without the pause";
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return registryCalls() > 0; }, 5000));
    // Time for a second search to show up: if typing "ays" had not restarted the wait, "ay" would
    // have sent a call of its own.
    QTest::qWait(400);
    ASSERT_EQ(registryCalls(), 1);
    EXPECT_EQ(lastCall(), R"(ops_hasta_listesi_v1 {"p_filtre":{"metin":"ays"},"p_boyut":20})");

    // The search for "ays" is still open as call 0 when this one goes out as call 1, so the answer
    // to call 0 arrives when its text is out of date.
    type("ayse");
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return registryCalls() == 2; }, 5000));
    answer(0, true, R"({"satirlar":[{"id":"old","ad":"Old"}]})"); // for "ays": the text has changed
    EXPECT_FALSE(eval("searchListOpen").toBool());
    answer(1, true, R"({"satirlar":[{"id":"p1","ad":"Ayse"},{"id":"p2","ad":"Ayse B"}]})");
    EXPECT_TRUE(eval("searchListOpen").toBool());
    EXPECT_EQ(eval("searchResults.length").toInt(), 2);
    EXPECT_EQ(eval("searchIndex").toInt(), 0);

    type("a"); // shorter again: the list closes
    EXPECT_FALSE(eval("searchListOpen").toBool());
    EXPECT_EQ(eval("searchResults.length").toInt(), 0);

    type("zz");
    eval("searchEnter()"); // Enter searches at once, and one row is selected without the list
    // Three calls so far: clearing the list for "a" sent none, and Enter sent this one without
    // waiting for the pause.
    ASSERT_EQ(registryCalls(), 3);
    // With a single row the patient is selected at once, the field is emptied and the details are
    // requested. That request is call 3, so the search for "qq" below is call 4.
    answer(2, true, R"({"satirlar":[{"id":"p9","ad":"Zeynep"}]})");
    EXPECT_EQ(eval("selectedPatientId").toString(), "p9");
    EXPECT_FALSE(eval("searchListOpen").toBool());
    EXPECT_EQ(eval("searchField.text").toString(), "");
    EXPECT_EQ(lastCall(), R"(ops_hasta_detay_v1 {"p_hasta":"p9"})");

    type("qq");
    eval("searchEnter()");
    answer(4, false, "null", R"({"kod":"zaman_asimi"})"); // a failure shows the server text
    EXPECT_TRUE(eval("searchListOpen").toBool());
    EXPECT_EQ(eval("searchError").toString(), Lang::tr(QStringLiteral("en"), "hk_err_sunucu_hatasi"));
}

// The answers below rely on the order of the calls: 0 is the first request for p1's details, 1 to
// 3 are the checks for Splint, AFO and Lower Extremity, 4 is the details again after the card is
// saved, and 5 is the repeated check. Call 0 stays open until the end, where it serves as a late
// answer.
TEST_F(ShellScreens, WelcomeMissingInformationGate)
{
    QQuickItem* screen = loadWelcome();
    ASSERT_TRUE(screen);
    QSignalSpy selected(screen, SIGNAL(workspaceSelected(QString, QString, QString)));
    eval("selectRegistryPatient({ id: \"p1\", ad: \"Ayse\" }, \"\", \"\")");
    ASSERT_EQ(registryCalls(), 1); // the details

    // A missing identity number alone never blocks; warnings never block.
    eval("launchWorkspace(\"Splint\", \"\")");
    EXPECT_EQ(lastCall(), R"(ops_eksik_bilgi_v1 {"p_kapsam":"hasta","p_id":"p1"})");
    // Both rules in one answer: tc_no doesn't block although its level is engelleyici, and adres
    // doesn't because its level is uyari.
    answer(1, true, R"([{"alan":"tc_no","seviye":"engelleyici"},{"alan":"adres","seviye":"uyari"}])");
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0), (QVariantList {"Splint", "p1", ""}));
    // The work is remembered under the lower-case code "splint", while the signal carries the
    // workspace's name as it is.
    EXPECT_EQ(m_registry->property("remembered").toStringList(), QStringList {"p1:splint"});

    // A failed check blocks nothing.
    eval("launchWorkspace(\"AFO\", \"3d\")");
    answer(2, false, "null", R"({"kod":"sunucu_hatasi"})");
    ASSERT_EQ(selected.count(), 2);
    EXPECT_EQ(selected.at(1), (QVariantList {"AFO", "p1", "3d"}));

    // A blocking item opens the patient card instead; saving it opens the workspace.
    eval("launchWorkspace(\"Lower Extremity\", \"cnc\")");
    // The level is the same as for tc_no above, but for dogum it blocks: no launch is signalled,
    // and the card opens with this item.
    answer(3, true, R"([{"alan":"dogum","seviye":"engelleyici"}])");
    EXPECT_EQ(selected.count(), 2);
    EXPECT_EQ(m_card->property("gates").toStringList(), QStringList {"p1:dogum"});
    const QVariantMap summary {{"id", "p1"}, {"ad", "Ayse"}};
    // Saving doesn't launch directly. The screen first requests the details again, repeats the
    // check when they arrive, and opens the workspace once that answer has nothing blocking. The
    // variant "cnc" chosen before the card opened must survive all of this.
    QMetaObject::invokeMethod(m_card.get(), "saved", Q_ARG(QVariant, QVariant()), Q_ARG(QVariant, summary));
    EXPECT_EQ(lastCall(), R"(ops_hasta_detay_v1 {"p_hasta":"p1"})");
    answer(4, true, R"({"tanilar":[{"kod":"Q67.3","ad":"Plagiocephaly"}],"eksik":[]})");
    EXPECT_EQ(eval("selectedDiseaseNames.join(\",\")").toString(), "Plagiocephaly");
    EXPECT_EQ(lastCall(), R"(ops_eksik_bilgi_v1 {"p_kapsam":"hasta","p_id":"p1"})");
    answer(5, true, "[]");
    ASSERT_EQ(selected.count(), 3);
    EXPECT_EQ(selected.at(2), (QVariantList {"Lower Extremity", "p1", "cnc"}));

    // A detail answer for a patient no longer selected is dropped.
    eval("selectRegistryPatient({ id: \"p2\", ad: \"Ali\" }, \"\", \"\")");
    // Call 0 was made for p1, but p2 is selected now. Accepting the answer would show one
    // patient's diagnoses under another's name.
    answer(0, true, R"({"tanilar":[{"kod":"X","ad":"Stale"}]})");
    EXPECT_FALSE(eval("selectedDiseasesLoaded").toBool());
    EXPECT_EQ(eval("selectedPatientName").toString(), "Ali");
}

TEST_F(ShellScreens, WelcomeDiagnosisTagsSpeakTheInterfaceLanguage)
{
    ASSERT_TRUE(loadWelcome());
    m_bridge->setProperty("language", "it");
    eval("selectRegistryPatient({ id: \"p1\", ad: \"Ayse\" }, \"\", \"\")");
    ASSERT_EQ(registryCalls(), 1); // the details
    // A known code in the interface language; an unknown one keeps the registry's name.
    answer(0, true, R"({"tanilar":[{"kod":"plagiocephaly","ad":"Plagiocephaly"},{"kod":"Q99","ad":"Other"}]})");
    EXPECT_EQ(eval("selectedDiseaseNames.join(\",\")").toString(), "Plagiocefalia,Other");
    // Tags already shown take the language chosen next; the demo codes have names of their own.
    m_bridge->setProperty("language", "tr");
    // The names change with the language, with no new answer from the registry: the screen works
    // them out again from the codes it holds.
    EXPECT_EQ(eval("selectedDiseaseNames.join(\",\")").toString(), "Plajiyosefali,Other");
    eval("selectRegistryPatient({ id: \"p2\", ad: \"Ali\" }, \"\", \"\")");
    // p2's details are call 1. Both names from the registry are empty, so the tags can come from
    // the codes alone.
    answer(1, true, R"({"tanilar":[{"kod":"flat_foot","ad":""},{"kod":"head","ad":""}]})");
    EXPECT_EQ(eval("selectedDiseaseNames.join(\",\")").toString(), "Düz taban,Kafa şekli");
    m_bridge->setProperty("language", "en");
    EXPECT_EQ(eval("selectedDiseaseNames.join(\",\")").toString(), "Flat foot,Head shape");
}

TEST_F(ShellScreens, WelcomeGreetsWithTheNameBeforeTheAtSign)
{
    ASSERT_TRUE(loadWelcome(QStringLiteral(" ayse.kaya@clinic.org ")));
    // The blanks around the address are dropped, the part before the at sign is kept and its first
    // letter becomes a capital. The initial is taken from that name.
    EXPECT_EQ(eval("displayName").toString(), "Ayse.kaya");
    EXPECT_EQ(m_screen->findChild<QObject*>("userInitial")->property("text").toString(), "A");
    EXPECT_EQ(eval("displayNameOf(\"\")").toString(), "");
    // With nothing before the at sign the whole text is kept, so the greeting isn't left empty.
    EXPECT_EQ(eval("displayNameOf(\"@clinic.org\")").toString(), "@clinic.org");
    m_screen.reset();
    ASSERT_TRUE(loadWelcome(QString()));
    // An empty user name has no first letter, so the circle shows a question mark.
    EXPECT_EQ(m_screen->findChild<QObject*>("userInitial")->property("text").toString(), "?");
}

TEST_F(ShellScreens, WelcomePatientAgesFollowALanguageChange)
{
    ASSERT_TRUE(loadWelcome());
    const QString row = QStringLiteral("rowDetail({ dosya_no: 'H-1', dogum: '2023-01-01' })");
    EXPECT_EQ(eval(row).toString(), "H-1 · 3 y en");
    m_bridge->setProperty("language", "tr");
    // The fake registry returns the language it was given, so "3 y tr" shows that the screen
    // passed on the new one.
    EXPECT_EQ(eval(row).toString(), "H-1 · 3 y tr") << "the age must be asked for in the new language";
    m_bridge->setProperty("language", "en");
}

TEST_F(ShellScreens, WelcomeHeaderButtonsKeepTheirContrastInTheDarkTheme)
{
    ASSERT_TRUE(loadWelcome());
    QObject* gear = m_screen->findChild<QObject*>("welcomeSettingsButton");
    ASSERT_NE(gear, nullptr);
    // Read in the control's own scope, so the result is the palette the button really uses, with
    // inherited colours included.
    const auto textColour = [&](QObject* control) {
        QQmlExpression expression(qmlContext(control), control, QStringLiteral("palette.buttonText"));
        return expression.evaluate().value<QColor>();
    };
    // The light colour belongs to the style, so it isn't written down here but read first and
    // compared after switching back.
    const QColor lightText = textColour(gear);
    m_bridge->setProperty("darkMode", true);
    const QColor darkText = textColour(gear);
    // QColor::lightness() runs from 0 to 255: above 180 is a light glyph, and below 80 a dark
    // button face.
    EXPECT_GT(darkText.lightness(), 180) << "the gear glyph on the dark header";
    EXPECT_LT(eval("controlButton").value<QColor>().lightness(), 80) << "no light squares on the dark page";
    EXPECT_EQ(textColour(m_screen->findChild<QObject*>("darkModeButton")), darkText);
    m_bridge->setProperty("darkMode", false);
    EXPECT_EQ(textColour(gear), lightText) << "the light theme keeps the style's colours";
}

// The quick-start dialog's close cross and the patient strip's deselect cross sit on dark
// surfaces in the dark theme: their glyphs must read against them (WCAG AA, 4.5:1).
TEST_F(ShellScreens, WelcomeCloseCrossesKeepTheirContrastInTheDarkTheme)
{
    ASSERT_TRUE(loadWelcome());
    eval("showPanel(\"Splint\", \"Splint\", [])");
    const auto paletteColour = [](QObject* control, const char* role) {
        QQmlExpression expression(
            qmlContext(control), control, QStringLiteral("palette.") + QLatin1String(role));
        return expression.evaluate().value<QColor>();
    };
    struct Case {
        const char* button;
        QColor darkSurface; // what the cross is drawn over in the dark theme
    };
    const Case cases[]
        = {{"launchDialogCloseButton", QColor("#1e293b")}, {"deselectPatientButton", QColor("#14251f")}};
    // No patient is selected in this test. That doesn't matter for the deselect button, as
    // findChild() also finds hidden objects and just its palette is read. The theme is switched on
    // and off within each round, so the light colour is read in the light theme for both buttons.
    for (const Case& c : cases) {
        QObject* cross = m_screen->findChild<QObject*>(c.button);
        ASSERT_NE(cross, nullptr) << c.button;
        const QColor lightText = paletteColour(cross, "buttonText");
        m_bridge->setProperty("darkMode", true);
        const QColor darkText = paletteColour(cross, "buttonText");
        EXPECT_GE(testsupport::contrastRatio(darkText.rgb(), c.darkSurface.rgb()), 4.5) << c.button;
        EXPECT_GE(testsupport::contrastRatio(darkText.rgb(), paletteColour(cross, "button").rgb()), 4.5)
            << c.button << " on its own hover and press face";
        m_bridge->setProperty("darkMode", false);
        EXPECT_EQ(paletteColour(cross, "buttonText"), lightText) << c.button;
    }
}

TEST_F(ShellScreens, LoginRefusesEmptyFieldsWithoutCallingTheBridge)
{
    QQuickItem* screen = loadLogin();
    ASSERT_TRUE(screen);
    QObject* user = screen->findChild<QObject*>("usernameField");
    QObject* password = screen->findChild<QObject*>("passwordField");
    QObject* error = screen->findChild<QObject*>("loginErrorLine");
    ASSERT_TRUE(user && password && error);

    // Blanks count as an empty user name. The message is about the name although the password is
    // filled in.
    user->setProperty("text", "   ");
    password->setProperty("text", "secret");
    eval("signIn()");
    EXPECT_EQ(error->property("text").toString(), Lang::tr(QStringLiteral("en"), "error_enter_username"));
    user->setProperty("text", "ayse");
    password->setProperty("text", "");
    eval("signIn()");
    EXPECT_EQ(error->property("text").toString(), Lang::tr(QStringLiteral("en"), "error_enter_password"));
    EXPECT_TRUE(m_bridge->property("logins").toList().isEmpty());

    m_bridge->setProperty("sessionRestorePending", true); // restoring: sign-in does nothing
    password->setProperty("text", "secret");
    eval("signIn()");
    EXPECT_TRUE(m_bridge->property("logins").toList().isEmpty());
    // isVisible() tells whether the item and its parents are visible, not whether the window is on
    // the screen, so it works here although the window was not shown.
    EXPECT_TRUE(screen->findChild<QQuickItem*>("sessionRestoreLayer")->isVisible());
    m_bridge->setProperty("sessionRestorePending", false);

    eval("signIn()");
    // The fields still hold "ayse" and "secret" from before, and with the restore over the same
    // press now reaches the bridge once and clears the old message.
    EXPECT_EQ(m_bridge->property("logins").toStringList(), QStringList {"ayse|secret"});
    EXPECT_TRUE(error->property("text").toString().isEmpty());
    // Busy until the answer: the button waits and a second press sends nothing.
    QQuickItem* busy = screen->findChild<QQuickItem*>("signInBusy");
    QObject* button = screen->findChild<QObject*>("signInButton");
    ASSERT_TRUE(busy && button);
    EXPECT_TRUE(busy->isVisible());
    EXPECT_FALSE(button->property("enabled").toBool());
    eval("signIn()");
    EXPECT_EQ(m_bridge->property("logins").toStringList().size(), 1);

    // Invoking the signal's name emits it, which stands for the server's answer. The screen shows
    // the text as received, keeps the user name and empties the password, ready for another try.
    QMetaObject::invokeMethod(m_bridge.get(), "loginFailed", Q_ARG(QString, "Invalid login credentials"));
    EXPECT_FALSE(busy->isVisible());
    EXPECT_EQ(error->property("text").toString(), "Invalid login credentials");
    EXPECT_EQ(user->property("text").toString(), "ayse");
    EXPECT_EQ(password->property("text").toString(), "");
}

TEST_F(ShellScreens, LoginSaysAtOnceWhenNoClinicServerIsConfigured)
{
    QQuickItem* screen = loadLogin();
    ASSERT_TRUE(screen);
    QQuickItem* notice = screen->findChild<QQuickItem*>("noClinicServerNotice");
    ASSERT_TRUE(notice);
    EXPECT_FALSE(notice->isVisible()) << "a host that does not say counts as configured";

    // The property had no value until now, and that did not show the notice; an explicit false
    // does. The screen is already loaded, so this also shows that the notice follows later
    // changes.
    m_bridge->setProperty("backendConfigured", false);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(
        notice->property("text").toString(), Lang::tr(QStringLiteral("en"), "sys_auth_no_clinic_server"));
    m_bridge->setProperty("backendConfigured", true);
    EXPECT_FALSE(notice->isVisible());
}

TEST_F(ShellScreens, LoginRemembersTheUserNameOnRequest)
{
    // Set before the screen is loaded, because the name is read from the settings while it loads.
    // A stored name also switches rememberMe on.
    m_bridge->setProperty("stored", QVariantMap {{"auth/remembered_username", "ayse"}});
    QQuickItem* screen = loadLogin();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->findChild<QObject*>("usernameField")->property("text").toString(), "ayse");
    EXPECT_TRUE(screen->property("rememberMe").toBool());
    EXPECT_FALSE(screen->findChild<QQuickItem*>("signUpLink")->isVisible()) << "no sign-up address set";

    QSignalSpy succeeded(screen, SIGNAL(loginSucceeded(QString)));
    // With rememberMe off, a successful login empties the stored name, while the signal still
    // carries the name from the field.
    screen->setProperty("rememberMe", false);
    QMetaObject::invokeMethod(m_bridge.get(), "loginSucceeded");
    ASSERT_EQ(succeeded.count(), 1);
    EXPECT_EQ(succeeded.at(0).at(0).toString(), "ayse");
    EXPECT_EQ(m_bridge->property("stored").toMap().value("auth/remembered_username").toString(), "");

    // A silently restored session: the field is empty, the bridge names the user.
    m_bridge->setProperty("currentUser", "mehmet");
    // The second load destroys the first screen, so the pointer must be taken again and a new spy
    // is needed for the new screen. The field is empty because the login above cleared the stored
    // name, and the signal then takes its name from the bridge's currentUser.
    screen = loadLogin();
    EXPECT_EQ(screen->findChild<QObject*>("usernameField")->property("text").toString(), "");
    QSignalSpy restored(screen, SIGNAL(loginSucceeded(QString)));
    QMetaObject::invokeMethod(m_bridge.get(), "loginSucceeded");
    ASSERT_EQ(restored.count(), 1);
    EXPECT_EQ(restored.at(0).at(0).toString(), "mehmet");
}

TEST_F(ShellScreens, WelcomeUpdatePromptsFollowTheBridge)
{
    ASSERT_TRUE(loadWelcome());
    EXPECT_EQ(eval("versionBadge.children[0].text").toString(), "v1.5.1");
    EXPECT_FALSE(eval("updateChip.visible").toBool());
    EXPECT_FALSE(eval("updateDialog.opened || updateDialog.visible").toBool());

    // A release found by any check opens the dialog by itself and shows the chip.
    m_bridge->setProperty("latestVersion", "1.6.0");
    // latestVersion is set first, so the number is there when this change opens the dialog and
    // fills its text.
    m_bridge->setProperty("updateAvailable", true);
    EXPECT_TRUE(eval("updateDialog.visible").toBool());
    EXPECT_TRUE(eval("updateChip.visible").toBool());
    EXPECT_EQ(eval("updateChip.children[0].text").toString(), QStringLiteral("↑ v1.6.0"));
    EXPECT_EQ(eval("updateDialogText.text").toString(),
        Lang::tr("en", "welcome_surum_1_yuklu_sunucuda_2").arg("1.5.1", "1.6.0"));
    EXPECT_TRUE(eval("updateLaterButton.visible").toBool());
    EXPECT_FALSE(eval("updateQuitButton.visible").toBool());
    // Calling a signal in QML emits it, so the button's handler runs without a mouse event.
    eval("updateLaterButton.clicked()");
    EXPECT_FALSE(eval("updateDialog.visible").toBool());

    // Mandatory: no "Later"; the update, which starts without a repair, or
    // Quit, which ends the program.
    m_bridge->setProperty("updateMandatory", true);
    // The chip brings back the dialog that "Later" closed. Its second child takes the click, and
    // that signal has a parameter, for which null is enough here.
    eval("updateChip.children[1].clicked(null)");
    EXPECT_TRUE(eval("updateDialog.visible").toBool());
    // 0 is Popup.NoAutoClose: neither Escape nor a press outside closes the dialog. Escape
    // therefore has a shortcut of its own, which quits.
    EXPECT_EQ(eval("updateDialog.closePolicy").toInt(), 0);
    EXPECT_FALSE(eval("updateLaterButton.visible").toBool());
    EXPECT_TRUE(eval("updateQuitButton.visible").toBool());
    EXPECT_EQ(eval("updateQuitButton.text").toString(), Lang::tr("en", "version_gate_quit"));
    // The bridge just counts the request to quit, so the dialog stays and the test can go on to
    // the shortcut and the update button.
    eval("updateQuitButton.clicked()");
    EXPECT_EQ(m_bridge->property("quits").toInt(), 1);
    eval("updateQuitShortcut.activated()"); // Escape
    EXPECT_EQ(m_bridge->property("quits").toInt(), 2);
    EXPECT_EQ(eval("updateDialogTitle.text").toString(), Lang::tr("en", "welcome_update_mandatory"));
    EXPECT_EQ(eval("updateDialogText.text").toString(), Lang::tr("en", "welcome_surum_1_zorunlu_devam_etmek").arg("1.6.0"));
    eval("updateNowButton.clicked()");
    EXPECT_FALSE(eval("updateDialog.visible").toBool());
    // One entry means the update was started once, and "plain" means startUpdate() got no
    // argument.
    EXPECT_EQ(m_bridge->property("updateStarts").toStringList(), QStringList {"plain"});
}

TEST_F(ShellScreens, WelcomeSaysWhereThePatientRecordsAreAndThatMissingPagesAreMissing)
{
    ASSERT_TRUE(loadWelcome());
    EXPECT_EQ(eval("recordsStatus.text").toString(), Lang::tr("en", "server_online"));
    EXPECT_TRUE(eval("recordsStatus.visible").toBool());

    // The patient records pages are loaded; a host without one of them says so when asked.
    EXPECT_EQ(eval("cardLoader.status === Loader.Ready && doctorsLoader.item !== null"
                   " && dashboardLoader.status === Loader.Ready")
                  .toBool(),
        true);
    // Takes away the patient card and then the doctors page, so that both ways of opening them
    // have nothing to show.
    eval("patientCardDialog = null");
    eval("doctorsLoader.sourceComponent = null");
    // The function must not be run without a card: calling openCreate() on null would be a script
    // error, which eval() reports as a failure.
    eval("withPatientCard(function(card) { card.openCreate() })");
    EXPECT_TRUE(eval("pageNotice.visible").toBool());
    // Closed in between, so that the second check can't pass on the notice left from the first.
    eval("pageNotice.close()");
    eval("openDoctors()");
    EXPECT_TRUE(eval("pageNotice.visible").toBool());
}

// The shell's "page not available" notice: its button row and button take the dialog's surface
// and readable colours in the dark theme instead of Fusion's light band.
TEST_F(ShellScreens, PageNoticeButtonRowFollowsTheTheme)
{
    ASSERT_TRUE(load("../shell/AppShell.qml", {{"bridge", QVariant::fromValue(m_bridge.get())}}));
    QObject* notice = m_screen->findChild<QObject*>("pageUnavailableNotice");
    ASSERT_NE(notice, nullptr);
    const auto paletteColour = [&](const char* role) {
        QQmlExpression expression(
            qmlContext(notice), notice, QStringLiteral("palette.") + QLatin1String(role));
        return expression.evaluate().value<QColor>();
    };
    const QColor lightText = paletteColour("buttonText");
    m_bridge->setProperty("darkMode", true);
    EXPECT_EQ(paletteColour("window"), QColor("#1e293b")) << "the row under the text is the dialog's surface";
    EXPECT_GE(
        testsupport::contrastRatio(paletteColour("buttonText").rgb(), paletteColour("button").rgb()), 4.5);
    EXPECT_GE(
        testsupport::contrastRatio(paletteColour("buttonText").rgb(), paletteColour("window").rgb()), 4.5);
    m_bridge->setProperty("darkMode", false);
    EXPECT_EQ(paletteColour("buttonText"), lightText) << "the light theme keeps the style's colours";
    EXPECT_EQ(paletteColour("window"), QColor("#ffffff"));
}

// The quick-start dialog closed with Escape leaves the cards as they were:
// the next click on a card opens the dialog again (it was lost).
TEST_F(ShellScreens, WelcomeCardOpensTheDialogAgainAfterEscapeClosedIt)
{
    ASSERT_TRUE(loadWelcome());
    ASSERT_TRUE(showActive());
    QQuickItem* card = nullptr;
    QList<QQuickItem*> items {m_window->contentItem()};
    // Items without a workspaceName property give an empty string and are passed over, so this
    // stops at the first visible item that carries the Splint name.
    while (!items.isEmpty() && !card) {
        QQuickItem* item = items.takeFirst();
        if (item->property("workspaceName").toString() == QLatin1String("Splint") && item->isVisible())
            card = item;
        items << item->childItems();
    }
    ASSERT_NE(card, nullptr);
    const QPoint centre = card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint();
    const auto dialogOpen = [this] { return eval("launchDialog.visible").toBool(); };
    // The first round opens and closes the dialog; the second shows that the card still reacts
    // afterwards. Real clicks and keys are used instead of eval(), so the card's mouse handling
    // and the dialog's own closing take part.
    for (int round = 0; round < 2; ++round) {
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre);
        EXPECT_TRUE(testsupport::processEventsUntil(dialogOpen, 2000)) << "click " << round + 1;
        testsupport::processEventsUntil([] { return false; }, 400); // the opening animation
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        EXPECT_TRUE(testsupport::processEventsUntil([&] { return !dialogOpen(); }, 2000));
        // Lets the closing finish before the next round clicks at the same place.
        testsupport::processEventsUntil([] { return false; }, 400);
    }
}

// Escape in the patient search undoes only the search: the typed text, then
// nothing more; the selected patient stays selected.
TEST_F(ShellScreens, EscapeInTheSearchKeepsTheSelectedPatient)
{
    ASSERT_TRUE(loadWelcome());
    ASSERT_TRUE(showActive());
    eval("selectRegistryPatient({ id: \"p1\", ad: \"Ayse\" }, \"\", \"\")");
    ASSERT_EQ(eval("selectedPatientId").toString(), "p1");
    eval("searchField.forceActiveFocus()");
    // A real key press instead of type(), because it also proves that the field has the keyboard
    // focus. Without that the Escape below would test something else. A single letter starts no
    // search, so no list opens.
    QTest::keyClick(m_window.get(), Qt::Key_A, Qt::ShiftModifier);
    ASSERT_FALSE(eval("searchField.text").toString().isEmpty()) << "the key reached the search";
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    EXPECT_EQ(eval("searchField.text").toString(), "") << "the first Escape clears the search";
    // The field is empty now, so this Escape has nothing left to undo and must not be passed on as
    // a wish to deselect the patient.
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    testsupport::processEventsUntil([] { return false; }, 600); // a deselection would run on a timer
    EXPECT_EQ(eval("selectedPatientId").toString(), "p1") << "Escape in the search dropped the patient";
    EXPECT_FALSE(eval("patientDeselecting").toBool());
}

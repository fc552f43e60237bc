// The QML modules OrtivexTheme and OrtivexLang, driven through a small QML
// probe in a private engine. The language module reads a stand-in bridge from
// the context property "_langBridge" and its table from "translationsData".
#include "shell/ShellQmlRegistration.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSettings>

#include <memory>

namespace {

// The tests steer the language module by writing to this object: QML properties notify on change,
// so bindings that read language or measurementUnit run again. Just one number counts as a valid
// ID whatever the language, and normalizePatientId puts the language in front of the text, so a
// test can see which language was passed.
const QByteArray kBridgeQml = R"(
import QtQuick
QtObject {
    property string language: "en"
    property string measurementUnit: "mm"
    property var translations: ({})
    function isValidPatientId(language, text) { return text === "10000000146" }
    function normalizePatientId(language, text) { return language + ":" + text.trim() }
}
)";

// Holds the three singletons as properties so that C++ can fetch them as objects. boundCancel is a
// live binding, which shows whether a language switch reaches texts already bound and not just new
// calls.
const QByteArray kProbeQml = R"(
import QtQuick
import OrtivexLang 1.0
import OrtivexTheme 1.0
QtObject {
    property QtObject lang: Lang
    property QtObject theme: Theme
    property QtObject colors: Colors
    property string boundCancel: Lang.cancel
}
)";

// GoogleTest builds a new fixture for each test, so every test starts with its own engine, bridge
// and probe.
class QmlModules : public testing::Test {
protected:
    void SetUp() override
    {
        // The steps below depend on their order: registration and the import path come before any
        // QML that imports the modules, and both context properties are set before the probe is
        // created, so bindings evaluated during creation already find them.
        registerShellQmlSingletons(); // the language module imports the bridge module
        m_engine.addImportPath(QStringLiteral("qrc:/qml_ui"));
        m_bridge.reset(create(kBridgeQml));
        // A fatal failure inside SetUp makes GoogleTest skip the test body, which would otherwise
        // use null objects.
        ASSERT_TRUE(m_bridge);
        m_engine.rootContext()->setContextProperty(QStringLiteral("_langBridge"), m_bridge.get());
        // table() is virtual and is called here, not in a constructor, where a derived fixture's
        // override would not be reached yet.
        m_engine.rootContext()->setContextProperty(QStringLiteral("translationsData"), table());
        m_probe.reset(create(kProbeQml));
        ASSERT_TRUE(m_probe);
        m_lang = m_probe->property("lang").value<QObject*>();
        m_theme = m_probe->property("theme").value<QObject*>();
        m_colors = m_probe->property("colors").value<QObject*>();
        ASSERT_TRUE(m_lang && m_theme && m_colors);
    }

    /// The translation table the language module loads: a small one with placeholders.
    virtual QVariantMap table() const
    {
        // Each key isolates one form of placeholder: with and without the unit text, millimetre
        // and centimetre input, a decimal comma, one, zero and a negative number.
        QVariantMap en {{"cancel", "Cancel"},        {"p_len", "{len:12}"},  {"p_lenv", "{lenv:12}"},
                        {"p_lencm", "{lencm:2,5}"},  {"p_len1", "{len:1}"},  {"p_len0", "{len:0}"},
                        {"p_area", "Area ({cm2})"}, {"p_neg", "{lencmv:-1.5}"}};
        // Turkish differs from English in "cancel" alone, and there is no "it" entry; the language
        // switch test relies on that gap.
        QVariantMap tr = en;
        tr.insert(QStringLiteral("cancel"), QStringLiteral("İptal"));
        return {{"en", en}, {"tr", tr}};
    }

    // The caller owns the returned object, which has no parent. A failed creation records the QML
    // errors and returns null; EXPECT_ is used because ASSERT_ works only in functions that return
    // void.
    QObject* create(const QByteArray& qml)
    {
        QQmlComponent component(&m_engine);
        // The URL serves as the base for relative paths and as the name in error messages; the
        // text itself comes from the byte array.
        component.setData(qml, QUrl(QStringLiteral("qrc:/probe/Probe.qml")));
        QObject* object = component.create();
        EXPECT_TRUE(object) << component.errorString().toStdString();
        return object;
    }

    // Q_ARG lists are fixed when compiling, so each argument count needs its own branch. Untyped
    // QML parameters and results are seen from C++ as QVariant, and the count must match the
    // function's, so callers pass an empty QVariant for a value they leave out.
    QVariant call(QObject* target, const char* function, QVariantList args)
    {
        QVariant result;
        bool ok = false;
        switch (args.size()) {
        case 1:
            ok = QMetaObject::invokeMethod(target, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, args[0]));
            break;
        case 2:
            ok = QMetaObject::invokeMethod(target, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, args[0]),
                                           Q_ARG(QVariant, args[1]));
            break;
        case 3:
            ok = QMetaObject::invokeMethod(target, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, args[0]),
                                           Q_ARG(QVariant, args[1]), Q_ARG(QVariant, args[2]));
            break;
        case 4:
            ok = QMetaObject::invokeMethod(target, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, args[0]),
                                           Q_ARG(QVariant, args[1]), Q_ARG(QVariant, args[2]),
                                           Q_ARG(QVariant, args[3]));
            break;
        case 6:
            ok = QMetaObject::invokeMethod(target, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, args[0]),
                                           Q_ARG(QVariant, args[1]), Q_ARG(QVariant, args[2]),
                                           Q_ARG(QVariant, args[3]), Q_ARG(QVariant, args[4]),
                                           Q_ARG(QVariant, args[5]));
            break;
        default:
            // Counts without a branch, such as none or five, leave ok false, so the check below
            // fails and an invalid QVariant is returned.
            break;
        }
        EXPECT_TRUE(ok) << function;
        return result;
    }

    QString text(const char* key) { return call(m_lang, "t", {QString::fromLatin1(key)}).toString(); }
    // name() gives "#rrggbb" without alpha, so translucency has to be checked separately. An
    // absent property would read as an invalid colour, whose name is "#000000".
    QString colour(const char* name) { return m_colors->property(name).value<QColor>().name(); }
    int metric(const char* name)
    {
        // The metrics object is fetched anew on each call, so a value read after a density or
        // scale change is the current one.
        return m_theme->property("metrics").value<QObject*>()->property(name).toInt();
    }

    // Members are destroyed in reverse order, so the probe and the bridge go before the engine
    // they were created in. Keep the engine declared first.
    QQmlEngine m_engine;
    std::unique_ptr<QObject> m_bridge;
    std::unique_ptr<QObject> m_probe;
    // These three are borrowed from the probe's properties and are not deleted here.
    QObject* m_lang = nullptr;
    QObject* m_theme = nullptr;
    QObject* m_colors = nullptr;
};

TEST_F(QmlModules, UnitPlaceholdersFollowTheUnitAndTheLiteralsSeparator)
{
    struct Case {
        const char* key;
        const char* millimetres;
        const char* inches;
    };
    // Inches come from millimetres divided by 25.4: 12 mm gives 0.47, and 2,5 cm is 25 mm and
    // gives 0,98 with the comma kept from the literal. Two decimals are usual, but 1 mm is shown
    // as 0.039, while zero stays at 0.00. For -1.5 cm, -15 / 25.4 gives -0.59.
    const Case cases[] = {
        {"p_len", "12 mm", "0.47 in"},        {"p_lenv", "12", "0.47"},
        {"p_lencm", "2,5 cm", "0,98 in"},     {"p_len1", "1 mm", "0.039 in"},
        {"p_len0", "0 mm", "0.00 in"},        {"p_area", "Area (cm\u00b2)", "Area (in\u00b2)"},
        {"p_neg", "-1.5", "-0.59"},
    };
    const QVariantMap english = table().value(QStringLiteral("en")).toMap();
    for (const char* unit : {"mm", "in"}) {
        // The unit is set twice because the two sides get it differently: QML reads the bridge,
        // while withUnits takes no unit argument and depends on the application setting.
        m_bridge->setProperty("measurementUnit", QString::fromLatin1(unit));
        QSettings().setValue(QStringLiteral("app/measurementUnit"), QString::fromLatin1(unit));
        for (const Case& c : cases) {
            // Wrapping the unit in a QByteArray compares the characters; == on two const char
            // pointers would compare addresses.
            const char* expected = QByteArray(unit) == "in" ? c.inches : c.millimetres;
            EXPECT_EQ(text(c.key), QString::fromUtf8(expected)) << c.key << " in " << unit;
            // The C++ side fills the same text the same way.
            EXPECT_EQ(ortivex::measure::withUnits(english.value(QLatin1String(c.key)).toString()),
                      QString::fromUtf8(expected))
                << c.key << " in " << unit;
        }
    }
    // An unknown key gives an empty text, not the key itself.
    EXPECT_EQ(text("missing_key"), QString());
}

TEST_F(QmlModules, NumbersAndLengthsUseTheLanguageSeparator)
{
    EXPECT_EQ(call(m_lang, "num", {1.5, 1}).toString(), QStringLiteral("1.5"));
    // The empty QVariant stands for decimals not given, so the unit's default applies: one for
    // this millimetre value, two for the inch value below (25.4 mm is 1.00 in).
    EXPECT_EQ(call(m_lang, "lenText", {25.4, QVariant()}).toString(), QStringLiteral("25.4 mm"));
    m_bridge->setProperty("measurementUnit", QStringLiteral("in"));
    EXPECT_EQ(call(m_lang, "lenValue", {25.4, QVariant()}).toString(), QStringLiteral("1.00"));
    EXPECT_EQ(call(m_lang, "lenValue", {25.4, 3}).toString(), QStringLiteral("1.000"));
    // The way back: 2 is taken in the current unit, inches, and 2 * 25.4 = 50.8.
    EXPECT_DOUBLE_EQ(call(m_lang, "lenToMm", {2}).toDouble(), 50.8);

    m_bridge->setProperty("language", QStringLiteral("tr"));
    EXPECT_EQ(m_lang->property("decimalSeparator").toString(), QStringLiteral(","));
    EXPECT_EQ(call(m_lang, "num", {1.5, 1}).toString(), QStringLiteral("1,5"));
    // The unit is still inches from above, so unit and separator are shown to work together.
    EXPECT_EQ(call(m_lang, "lenText", {25.4, 1}).toString(), QStringLiteral("1,00 in"));
    // Italian has no table in this fixture, yet its comma is used: the separator does not depend
    // on translations being present.
    m_bridge->setProperty("language", QStringLiteral("it"));
    EXPECT_EQ(call(m_lang, "num", {1.5, 1}).toString(), QStringLiteral("1,5"));
}

TEST_F(QmlModules, LanguageSwitchReevaluatesBoundTextsAndPatientIdRules)
{
    EXPECT_EQ(m_probe->property("boundCancel").toString(), QStringLiteral("Cancel"));
    EXPECT_EQ(m_lang->property("patientIdKind").toString(), QStringLiteral("free"));
    // In English the ID is free text, so even a number the bridge rejects is not flagged.
    EXPECT_FALSE(call(m_lang, "patientIdShowInvalid", {QStringLiteral("12345678901")}).toBool());

    m_bridge->setProperty("language", QStringLiteral("tr"));
    EXPECT_EQ(m_probe->property("boundCancel").toString(), QStringLiteral("İptal"));
    EXPECT_EQ(m_lang->property("patientIdKind").toString(), QStringLiteral("tc"));
    EXPECT_EQ(m_lang->property("patientIdMaxLength").toInt(), 11);
    EXPECT_FALSE(call(m_lang, "patientIdShowInvalid", {QStringLiteral("1234567890")}).toBool()); // not full length
    // Full length and rejected by the bridge: both are needed. The ten digits above are rejected
    // too but stay unflagged while the entry may still be incomplete.
    EXPECT_TRUE(call(m_lang, "patientIdShowInvalid", {QStringLiteral("12345678901")}).toBool());
    EXPECT_FALSE(call(m_lang, "patientIdShowInvalid", {QStringLiteral("10000000146")}).toBool());
    // The "tr:" prefix proves that the current language reached the bridge, and the lost spaces
    // that the text went through its trim.
    EXPECT_EQ(call(m_lang, "normalizePatientId", {QStringLiteral(" 42 ")}).toString(), QStringLiteral("tr:42"));

    m_bridge->setProperty("language", QStringLiteral("it"));
    EXPECT_EQ(m_lang->property("patientIdMaxLength").toInt(), 16);
    EXPECT_TRUE(m_probe->property("boundCancel").toString().isEmpty()); // no Italian table: empty, never the key
}

/// The same modules over the application's own translation table.
class QmlModulesWithAppTable : public QmlModules {
protected:
    QVariantMap table() const override { return Lang::translationsAsVariantMap(); }
};

TEST_F(QmlModulesWithAppTable, EveryDeclaredTextHasATextInEachLanguage)
{
    QObject* lang = m_lang;
    // The texts are found through the meta-object, so a newly declared string property is checked
    // without being listed here.
    const QMetaObject* meta = lang->metaObject();
    int declared = 0;
    for (const char* language : {"tr", "en", "it"}) {
        m_bridge->setProperty("language", QString::fromLatin1(language));
        // Reset for each language, so the final number is that of one pass and not the sum of
        // three.
        declared = 0;
        // Starting at propertyOffset skips inherited properties such as objectName.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            const QByteArray name = property.name();
            // Names with a leading underscore, values that are not strings, and the two strings
            // that carry a setting instead of a display text are left out.
            if (name.startsWith('_') || property.metaType().id() != QMetaType::QString || name == "decimalSeparator"
                || name == "patientIdKind")
                continue;
            ++declared;
            EXPECT_FALSE(property.read(lang).toString().isEmpty()) << name.constData() << " in " << language;
        }
    }
    // Guards against the filter silently skipping texts. Adding or removing a declared text means
    // changing this number.
    EXPECT_EQ(declared, 364);
}

TEST_F(QmlModules, AccentsColourThePrimaryInBothModes)
{
    EXPECT_EQ(colour("primary"), QStringLiteral("#3b82f6"));
    call(m_theme, "setAccent", {QStringLiteral("teal")});
    EXPECT_EQ(m_theme->property("accent").toString(), QStringLiteral("teal"));
    EXPECT_EQ(colour("primary"), QStringLiteral("#0d9488"));
    EXPECT_EQ(colour("primaryDark"), QStringLiteral("#0f766e"));
    call(m_theme, "setDarkMode", {true});
    EXPECT_TRUE(m_colors->property("darkMode").toBool());
    // Dark mode replaces the teal primary with a lighter shade, while primaryDark is the same in
    // both modes.
    EXPECT_EQ(colour("primary"), QStringLiteral("#2dd4bf"));
    EXPECT_EQ(colour("primaryDark"), QStringLiteral("#0f766e"));
    EXPECT_EQ(colour("background"), QStringLiteral("#0f172a"));
    EXPECT_EQ(call(m_colors, "accentSwatch", {QStringLiteral("rose")}).value<QColor>().name(),
              QStringLiteral("#fb7185"));

    // Unknown names fall back to blue instead of keeping the last accent. "Teal" shows that case
    // matters, and "toString" is a name every JavaScript object inherits, which a plain property
    // lookup would wrongly find.
    for (const char* unknown : {"Teal", "green", "toString"}) {
        call(m_theme, "setAccent", {QString::fromLatin1(unknown)});
        EXPECT_EQ(m_theme->property("accent").toString(), QStringLiteral("blue")) << unknown;
        // Dark mode is still on, so this is the dark shade of blue and not the #3b82f6 seen at the
        // start.
        EXPECT_EQ(colour("primary"), QStringLiteral("#60a5fa")) << unknown;
    }
    call(m_theme, "setDarkMode", {false});
    EXPECT_EQ(colour("background"), QStringLiteral("#f8fafc"));
    // Translucent tokens are black with alpha (QML reads eight digits as #AARRGGBB).
    const QColor overlay = m_colors->property("overlay").value<QColor>();
    // The mask drops the alpha byte, leaving red, green and blue. The alpha 0x66 is 102 of 255, or
    // 40 percent.
    EXPECT_EQ(overlay.rgb() & 0xffffff, 0u);
    EXPECT_EQ(overlay.alpha(), 0x66);
}

TEST_F(QmlModules, ColourHelpersMixFadeAndLighten)
{
    const auto colourOf = [&](const char* function, QVariantList args) {
        return call(m_colors, function, std::move(args)).value<QColor>();
    };
    const QColor faded = colourOf("withAlpha", {QStringLiteral("#3b82f6"), 0.25});
    EXPECT_EQ(faded.name(), QStringLiteral("#3b82f6"));
    // The tolerance is one step of an eight-bit channel, since 0.25 * 255 = 63.75 cannot be held
    // exactly there.
    EXPECT_NEAR(faded.alphaF(), 0.25, 1.0 / 255);
    const QColor mixed = colourOf("mixColors", {QStringLiteral("#000000"), QStringLiteral("#ff0000"), 0.25});
    // The factor is the share of the second colour: 0.25 * 255 is about 64. A factor taken as the
    // first colour's share would give about 191.
    EXPECT_NEAR(mixed.red(), 64, 1);
    EXPECT_EQ(mixed.alpha(), 255);
    // Just the direction is checked, so the exact formula may change.
    EXPECT_GT(colourOf("adjustBrightness", {QStringLiteral("#404040"), 0.5}).lightness(), QColor(0x40, 0x40, 0x40).lightness());
}

TEST_F(QmlModules, DensityScaleAndLayoutHelpers)
{
    EXPECT_EQ(metric("rowPadV"), 13);
    call(m_theme, "setDensity", {QStringLiteral("compact")});
    EXPECT_EQ(metric("rowPadV"), 8);
    EXPECT_EQ(metric("rowPadH"), 10); // the same in both densities
    call(m_theme, "setDensity", {QStringLiteral("Compact")});
    // Names are case-sensitive, and an unknown one returns to "comfy" instead of keeping the
    // compact setting made before.
    EXPECT_EQ(m_theme->property("density").toString(), QStringLiteral("comfy"));
    EXPECT_EQ(metric("fieldH"), 32);

    call(m_theme, "setScale", {200});
    // 200 is above the range and is cut to 130 percent.
    EXPECT_EQ(m_theme->property("uiScale").toInt(), 130);
    EXPECT_EQ(metric("fieldH"), 42); // round(32 * 1.3)
    call(m_theme, "setScale", {QStringLiteral("nan")});
    // Text that is no number resets the scale to 100; it does not keep the earlier 130.
    EXPECT_EQ(m_theme->property("uiScale").toInt(), 100);

    struct Case {
        QVariantList args;
        int expected;
    };
    // The first argument is the width, the rest are values for rising widths. 1300 already reaches
    // the fifth value, so 2000 with three values shows that the last one given is used when the
    // wider ones are absent.
    const Case cases[] = {
        {{800, 1, 2}, 2}, {{500, 1}, 1}, {{2000, 1, 2, 3}, 3}, {{300, 1, 2, 3}, 1}, {{1300, 1, 2, 3, 4, 5}, 5},
    };
    for (Case c : cases) {
        const int width = c.args.first().toInt();
        // Filled up to the width and five values, which sends each case through the six-argument
        // branch of call().
        while (c.args.size() < 6)
            c.args.append(QVariant()); // a value not given
        EXPECT_EQ(call(m_theme, "responsive", c.args).toInt(), c.expected) << width;
    }

    EXPECT_EQ(call(m_theme, "getShadow", {3}).toString(), QString());
    EXPECT_EQ(call(m_theme, "getShadow", {0}).toString(), QString());
    // Levels 0 and 3 give no shadow, level 4 does. Just the start is compared, so the colour after
    // "#" is left open.
    EXPECT_TRUE(call(m_theme, "getShadow", {4}).toString().startsWith(QStringLiteral("0 4px 8px #")));
}

TEST_F(QmlModules, IntroScreenFallsBackToTheEnglishTagline)
{
    QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/qml_ui/windows/IntroScreen.qml")));
    std::unique_ptr<QObject> intro(component.create());
    ASSERT_TRUE(intro) << component.errorString().toStdString();
    auto* tagline = intro->findChild<QObject*>(QStringLiteral("introTaglineText"));
    ASSERT_TRUE(tagline);
    // Nothing has set "introTagline" in the root context, so the built-in English text must
    // appear.
    EXPECT_EQ(tagline->property("text").toString(), QStringLiteral("Digital Prosthesis Designer"));
    EXPECT_EQ(intro->property("introBrandFontFamily").toString(), QStringLiteral("Inter"));

    // A child context keeps the tagline away from objects made in the root context. It is declared
    // before the object that uses it and so outlives it.
    QQmlContext context(m_engine.rootContext());
    context.setContextProperty(QStringLiteral("introTagline"), QStringLiteral("Dijital Protez Tasarımcısı"));
    std::unique_ptr<QObject> localised(component.create(&context));
    ASSERT_TRUE(localised);
    EXPECT_EQ(localised->findChild<QObject*>(QStringLiteral("introTaglineText"))->property("text").toString(),
              QStringLiteral("Dijital Protez Tasarımcısı"));
}

TEST_F(QmlModules, IntroWindowIsAFixedFramelessSplash)
{
    QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/qml_ui/windows/IntroWindowModern.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    // The cast gives null both when creation failed and when the root is no window, so one check
    // covers both.
    ASSERT_TRUE(window) << component.errorString().toStdString();
    EXPECT_EQ(window->size(), QSize(960, 600));
    // Equal minimum and maximum sizes keep the window from being resized.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_TRUE(window->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->isVisible());
    // indexOfSignal gives -1 for an unknown signature. This checks that the signal is declared,
    // not that it is emitted.
    EXPECT_EQ(root->metaObject()->indexOfSignal("introFinished()") >= 0, true);
}

} // namespace

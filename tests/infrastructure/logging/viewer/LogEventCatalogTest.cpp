#include "infrastructure/logging/viewer/LogEventCatalog.h"
#include "infrastructure/logging/viewer/LogRecord.h"

#include "support/ShippedLogEventCatalog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

using namespace infrastructure::logging::viewer;
using testsupport::kShippedLogEventCatalog;
using testsupport::shippedLogEventCatalog;

namespace {

LogRecord record(const char* event, std::vector<std::pair<QString, QString>> fields = {})
{
    LogRecord r;
    r.event = QString::fromUtf8(event);
    r.fields = std::move(fields);
    return r;
}

} // namespace

TEST(LogEventCatalogSeverity, NamesAndRecords)
{
    const LogEventCatalog& c = shippedLogEventCatalog();
    const struct {
        const char* name;
        int level;
    } names[] = {{"WARN", 2}, {"Warning", 2}, {" warning", -1}, {"fatal", 4}, {"notice", -1}, {"", -1},
        {"debug", 0}, {"CRITICAL", 4}};
    for (const auto& n : names)
        EXPECT_EQ(c.severityFromName(QString::fromUtf8(n.name)), n.level) << n.name;

    const struct {
        LogRecord record;
        int level;
    } records[] = {
        {record("heartbeat", {{"level", "bogus"}, {"severity", "error"}}), 3},
        {record("vtk_error", {{"level", "debug"}}), 0},
        {record("mesh_interaction"), 0},
        {record("unclean_shutdown"), 4},
        {record("upload_failed"), 3},
        {record("disk_warning_low"), 2},
        {record("crashpad_ready"), 3},
        {record("GPU_Error_seen"), 3},
        {record("heartbeat"), 1},
    };
    for (const auto& r : records)
        EXPECT_EQ(c.severityOf(r.record), r.level) << r.record.event.toStdString();
}

TEST(LogEventCatalogLabels, LanguagesAndFallbacks)
{
    const LogEventCatalog& c = shippedLogEventCatalog();
    EXPECT_EQ(c.severityLabel(2, "tr"), QStringLiteral("Uyarı"));
    // Italian: severities, categories, the state's names and yes/no, and
    // the events' own texts.
    EXPECT_EQ(c.severityLabel(2, "it"), QStringLiteral("Avviso"));
    EXPECT_EQ(c.categoryLabel("session", "it"), QStringLiteral("Sessione"));
    EXPECT_EQ(c.stateKeyLabel("previousSessionCrashed", "it"), QStringLiteral("Arresto precedente"));
    EXPECT_EQ(c.stateValueText("uploading", QVariant(false), "it"), QStringLiteral("no"));
    EXPECT_EQ(c.stateValueText("previousSessionCrashed", QVariant(true), "it"), QStringLiteral("sì"));
    EXPECT_EQ(c.titleOf(record("tool_changed", {{"tool_type_id", "42"}}), "it"),
        QStringLiteral("Strumento: Allungamento arto"));
    EXPECT_EQ(c.titleOf(record("update_check", {{"result", "network"}}), "it"),
        QStringLiteral("Controllo aggiornamenti: errore di rete"));
    EXPECT_EQ(c.fieldLabel("log_queue_dropped", "count", "it"), QStringLiteral("Record scartati"));
    // A catalogue without an Italian text shows the English one.
    LogEventCatalog withoutItalian;
    ASSERT_TRUE(withoutItalian.loadFromJson(R"({"events":{"e":{"title":{"tr":"T {n}","en":"E {n}"},
        "explain":{"tr":"t","en":"e"},"fields":{"n":{"tr":"say","en":"count"}}}}})"));
    EXPECT_EQ(withoutItalian.titleOf(record("e", {{"n", "3"}}), "it"), QStringLiteral("E 3"));
    EXPECT_EQ(withoutItalian.explainOf("e", "it"), QStringLiteral("e"));
    EXPECT_EQ(withoutItalian.fieldLabel("e", "n", "it"), QStringLiteral("count"));
    EXPECT_EQ(c.severityLabel(7, "en"), QStringLiteral("7"));
    EXPECT_EQ(c.severityColor(3), QStringLiteral("#dc2626"));
    EXPECT_EQ(c.severityColor(7), QStringLiteral("#94a3b8"));
    EXPECT_EQ(c.categoryLabel("workflow", "tr"), QStringLiteral("İş akışı"));
    EXPECT_EQ(c.categoryLabel("nowhere", "tr"), QStringLiteral("nowhere"));
    EXPECT_EQ(c.categoryColor("nowhere"), QStringLiteral("#78716c"));
    EXPECT_EQ(c.fieldLabel("crash_report_pending", "count", "en"), QStringLiteral("Dump count"));
    EXPECT_EQ(c.fieldLabel("log_queue_dropped", "count", "tr"), QStringLiteral("Düşen kayıt"));
    EXPECT_EQ(c.fieldLabel("heartbeat", "count", "en"), QStringLiteral("count"));
    EXPECT_EQ(c.fieldValueLabel("update_check", "result", "network", "tr"), QStringLiteral("ağ hatası"));
    EXPECT_EQ(c.fieldValueLabel("update_check", "result", "weird", "tr"), QStringLiteral("weird"));
    EXPECT_EQ(c.stateKeyLabel("loggedIn", "en"), QStringLiteral("Logged in"));
    EXPECT_EQ(c.stateKeyLabel("noSuchKey", "en"), QStringLiteral("noSuchKey"));

    // An entry without its Turkish text falls back to English for "tr".
    LogEventCatalog partial;
    ASSERT_TRUE(partial.loadFromJson(R"({"categories":{"c":{"en":"Cat","tr":""}},"events":{"e":{}}})"));
    EXPECT_EQ(partial.categoryLabel("c", "tr"), QStringLiteral("Cat"));
    EXPECT_EQ(partial.severityLabel(0, "tr"), QStringLiteral("debug"));
}

TEST(LogEventCatalogTemplate, Placeholders)
{
    const LogEventCatalog& c = shippedLogEventCatalog();
    const LogRecord legacyTool = record("tool_changed", {{"tool", ""}, {"tool_type_id", "15"}});
    const LogRecord bare = record("tool_changed");
    const struct {
        const char* pattern;
        const LogRecord* record;
        bool translate;
        const char* expected;
        bool allResolved;
    } cases[] = {
        {"Tool: {tool|tool_type_id}", &legacyTool, true, "Tool: Sculpt", true},
        {"Tool: {tool|tool_type_id}", &legacyTool, false, "Tool: 15", true},
        {"Tool: {tool|tool_type_id}", &bare, true, "Tool: \u2014", false},
        {"{ missing | event }!", &bare, true, "tool_changed!", true},
        {"{}", &bare, true, "\u2014", false},
        {"a } b", &bare, true, "a } b", true},
        {"x {event} {open", &bare, true, "x tool_changed {open", true},
        {"plain", &bare, true, "plain", true},
        {"", &bare, true, "", true},
    };
    for (const auto& t : cases) {
        bool allResolved = !t.allResolved;
        EXPECT_EQ(c.fillTemplate(QString::fromUtf8(t.pattern), *t.record, "en", t.translate, &allResolved),
            QString::fromUtf8(t.expected))
            << t.pattern;
        EXPECT_EQ(allResolved, t.allResolved) << t.pattern;
    }
}

TEST(LogEventCatalogState, SetWhenResetAndDisplay)
{
    const LogEventCatalog& c = shippedLogEventCatalog();
    LogState state;
    c.applyRecord(state, record("workspace_selected", {{"workspace", "Insoles"}}));
    c.applyRecord(state, record("tool_changed", {{"tool", "crop"}}));
    c.applyRecord(state, record("tool_changed"));
    EXPECT_EQ(state.value("tool").toString(), QStringLiteral("crop"))
        << "an unresolved field keeps the value";
    c.applyRecord(state, record("update_check", {{"result", "available"}, {"server", "2.1"}}));
    EXPECT_TRUE(state.value("online").toBool());
    EXPECT_TRUE(state.value("updateAvailable").toBool());
    c.applyRecord(state, record("update_check", {{"result", "network"}}));
    EXPECT_FALSE(state.value("online").toBool());
    EXPECT_EQ(state.value("latestVersion").toString(), QStringLiteral("2.1"));
    EXPECT_EQ(state.value("updateCheck").toString(), QStringLiteral("network"));
    c.applyRecord(state, record("heartbeat", {{"workspace", "x"}}));
    c.applyRecord(state, record("app_launch", {{"version", "3.0"}}));
    EXPECT_FALSE(state.contains("workspace"));
    EXPECT_FALSE(state.contains("tool"));
    EXPECT_TRUE(state.contains("updateCheck"));
    c.applyRecord(state, record("session_start", {{"version", "3.1"}, {"os", "linux"}, {"arch", "x64"}}));
    EXPECT_EQ(state.keys(), (QStringList {"arch", "os", "version"}));

    // Numbers in a rule are stored as doubles and shown in their shortest form.
    LogState numbers;
    c.applySet(numbers, QJsonObject {{"n", 42.0}, {"list", QJsonArray {1}}}, record("e"));
    EXPECT_EQ(numbers.keys(), QStringList {"n"});
    EXPECT_EQ(c.stateValueText("n", numbers.value("n"), "en"), QStringLiteral("42"));

    EXPECT_EQ(c.stateValueText("tool", QStringLiteral("crop"), "en"), QStringLiteral("Crop"));
    EXPECT_EQ(c.stateValueText("tool", QStringLiteral("6"), "tr"), QStringLiteral("Kırpma"));
    EXPECT_EQ(c.stateValueText("darkMode", QStringLiteral("true"), "tr"), QStringLiteral("evet"));
    EXPECT_EQ(c.stateValueText("loggedIn", false, "en"), QStringLiteral("no"));
    EXPECT_EQ(c.stateValueText("uploadProgress", QStringLiteral("45"), "en"), QStringLiteral("45"));
}

TEST(LogEventCatalogLoad, FailuresKeepTheTablesAndUnloadedFallsBack)
{
    LogEventCatalog unloaded;
    EXPECT_FALSE(unloaded.isLoaded());
    EXPECT_EQ(unloaded.titleOf(record("vtk_error"), "en"), QStringLiteral("vtk_error"));
    EXPECT_EQ(unloaded.severityOf(record("vtk_error")), 3);
    EXPECT_EQ(unloaded.severityOf(record("tool_changed")), 1);
    EXPECT_EQ(unloaded.severityLabel(1, "en"), QStringLiteral("1"));
    LogState state {{"tool", "crop"}};
    unloaded.applyRecord(state, record("session_start"));
    EXPECT_EQ(state.size(), 1);

    LogEventCatalog c;
    QString error;
    ASSERT_TRUE(c.loadFromFile(kShippedLogEventCatalog, &error));
    for (const char* bad : {R"({"events":{}})", R"({"events":[1]})", R"({})", "[]", "{oops"}) {
        error.clear();
        EXPECT_FALSE(c.loadFromJson(bad, &error)) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
    EXPECT_FALSE(c.loadFromJson(R"({"events":{}})", &error));
    EXPECT_EQ(error, QStringLiteral("no events"));
    EXPECT_EQ(
        c.titleOf(record("app_launch", {{"version", "2.0"}}), "en"), QStringLiteral("App launched (2.0)"));
    EXPECT_FALSE(c.loadFromFile(QStringLiteral("/nonexistent/catalog.json"), &error));
    EXPECT_FALSE(error.isEmpty());

    // Without "_default" the built-in default is used; wrong types read as defaults.
    LogEventCatalog minimal;
    ASSERT_TRUE(minimal.loadFromJson(R"({"events":{"e":{"category":3,"severity":"loud","state":[1]}}})"));
    EXPECT_EQ(minimal.definition("e").category, QStringLiteral("system"));
    EXPECT_EQ(minimal.definition("e").severity, 1);
    EXPECT_EQ(minimal.definition("e").flow, QStringLiteral("step"));
    EXPECT_EQ(minimal.titleOf(record("other"), "en"), QStringLiteral("other"));
    EXPECT_EQ(minimal.definition("other").name, QStringLiteral("_default"));
}

TEST(ShippedLogEventCatalog, Content)
{
    const LogEventCatalog& c = shippedLogEventCatalog();
    EXPECT_EQ(c.categoryOrder().size(), 11);
    ASSERT_EQ(c.stateKeyOrder().size(), 30);
    EXPECT_EQ(c.stateKeyOrder().front(), QStringLiteral("version"));
    EXPECT_EQ(c.stateKeyOrder().mid(27), (QStringList {"darkMode", "gpu", "gpuDriver"}));

    EXPECT_EQ(c.titleOf(record("tool_changed", {{"tool_type_id", "6"}}), "en"), QStringLiteral("Tool: Crop"));
    EXPECT_EQ(c.titleOf(record("update_check", {{"result", "network"}}), "tr"),
        QStringLiteral("Güncelleme denetimi: ağ hatası"));
    EXPECT_EQ(c.titleOf(record("session_start", {{"version", "2.4"}, {"os", "linux"}}), "en"),
        QStringLiteral("Session started — Ortivex 2.4 (linux)"));
    EXPECT_EQ(c.definition("mesh_interaction").flow, QStringLiteral("noise"));
    EXPECT_EQ(c.definition("mesh_interaction").severity, 0);
    EXPECT_EQ(c.definition("heartbeat").category, QStringLiteral("system"));
    EXPECT_EQ(c.definition("heartbeat").flow, QStringLiteral("step"));

    // Every event, "_default" included, is titled and explained in the three
    // languages, and every field it declares and every value it names
    // carries a label of its own in each.
    QFile file(kShippedLogEventCatalog);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject events = QJsonDocument::fromJson(file.readAll()).object().value("events").toObject();
    EXPECT_EQ(events.size(), 41);
    for (const QString& name : events.keys()) {
        const LogEventDefinition& def = name == "_default" ? c.defaultEvent() : c.definition(name);
        EXPECT_EQ(def.name, name);
        const auto inEveryLanguage = [](const LogLabels& l) {
            return !l.en.isEmpty() && !l.tr.isEmpty() && !l.it.isEmpty();
        };
        EXPECT_TRUE(inEveryLanguage(def.explain)) << name.toStdString();
        EXPECT_TRUE(inEveryLanguage(def.title)) << name.toStdString();
        for (auto f = def.fields.constBegin(); f != def.fields.constEnd(); ++f) {
            EXPECT_TRUE(inEveryLanguage(f->labels)) << name.toStdString() << " " << f.key().toStdString();
            for (auto v = f->enumLabels.constBegin(); v != f->enumLabels.constEnd(); ++v)
                EXPECT_TRUE(inEveryLanguage(v.value()))
                    << name.toStdString() << " " << f.key().toStdString() << " " << v.key().toStdString();
        }
    }
    const LogFieldDefinition& toolId = c.definition("tool_changed").fields.value("tool_type_id");
    EXPECT_TRUE(toolId.legacy);
    EXPECT_EQ(toolId.enumLabels.size(), 61);
    EXPECT_EQ(toolId.enumLabels.value("60").en, QStringLiteral("Helmet bump region"));
    EXPECT_EQ(c.definition("tool_changed").fields.value("tool").enumLabels.size(), 65);
}

/*
 * Drives the log viewer's controller as its user interface would, with real files in a temporary
 * folder. Most tests start with loadLocalFiles, which replaces the records, builds the sessions
 * and summary and picks a current session; filters then choose the rows that the model shows and
 * exportTo writes. Results and failures reach the user through status(), so many checks compare it
 * with the translated text. Two wipe observers also let the tests see that log buffers and kept
 * texts are overwritten.
 */
#include "infrastructure/logging/viewer/LogViewerController.h"

#include "ViewerLogFixture.h"
#include "core/io/AtomicFileWrite.h"
#include "scene/Lang.h"
#include "support/ScriptedDialogProvider.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

using infrastructure::logging::viewer::LogViewerController;
using viewerfixture::recordLine;

// Every test gets its own empty folder and a new controller, so filters, selection and status do
// not carry over from one test to the next.
class LogViewerControllerTest : public testing::Test {
protected:
    QTemporaryDir dir;
    // Declared after dir, so it is destroyed first, while the folder still exists.
    LogViewerController viewer {nullptr, {}};

    // Writes a file into the test's folder and returns its full path. A failed write is reported
    // as a test failure, but the path is still returned.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(viewerfixture::writeFile(path, bytes));
        return path;
    }
    // Loads a log that gives 12 records in two sessions and one skipped line; the indexes used in
    // the tests below refer to it. It may be called again to test a reload.
    void loadFixture() { viewer.loadLocalFiles({file("day.jsonl", viewerfixture::clinicDayLog())}); }
    // Returns empty bytes for a file that cannot be opened as well as for an empty one, so the
    // tests first assert that the export succeeded.
    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(LogViewerControllerTest, FormatDuration)
{
    // Values are cut and not rounded: 1999 ms is 1.9s and 59999 ms is 59.9s, so no text runs into
    // the next unit early. From one day on the seconds are dropped: 90061000 ms is one day, one
    // hour, one minute and one second, shown as 1d 1h 1m. A negative value means unknown and gives
    // a dash.
    const struct {
        qint64 ms;
        const char* text;
    } cases[] = {{-1, "\u2014"}, {0, "0 ms"}, {999, "999 ms"}, {1000, "1.0s"}, {1999, "1.9s"},
        {59999, "59.9s"}, {60000, "1m 0s"}, {3599999, "59m 59s"}, {3600000, "1h 0m 0s"},
        {86399999, "23h 59m 59s"}, {86400000, "1d 0h 0m"}, {90061000, "1d 1h 1m"}};
    for (const auto& c : cases)
        EXPECT_EQ(viewer.formatDuration(c.ms), QString::fromUtf8(c.text)) << c.ms;
    EXPECT_EQ(viewer.formatTime(-1), QStringLiteral("\u2014"));
    // Time 0 is a real time, unlike -1. It is shown in local time, so the expected text is
    // computed and not written out.
    EXPECT_EQ(viewer.formatTime(0), QDateTime::fromMSecsSinceEpoch(0).toString("yyyy-MM-dd HH:mm:ss"));
}

TEST_F(LogViewerControllerTest, LoadBuildsSummarySessionsAndStatus)
{
    QSignalSpy data(&viewer, &LogViewerController::dataChanged);
    loadFixture();
    // One load gives one signal, however many records it brings.
    EXPECT_EQ(data.count(), 1);
    EXPECT_EQ(viewer.recordCount(), 12);
    EXPECT_EQ(viewer.status(),
        Lang::tr("lv_status_loaded").arg(12).arg(2).arg(1) + QStringLiteral(" \u00B7 ")
            + Lang::tr("lv_status_skipped").arg(1));
    // The first session with errors is the current one.
    EXPECT_EQ(viewer.currentSession(), 1);
    EXPECT_EQ(viewer.selectedIndex(), -1);
    EXPECT_EQ(viewer.sourceNames(), QStringList {"day.jsonl"});

    const QVariantMap s = viewer.summary();
    EXPECT_EQ(s["records"].toInt(), 12);
    EXPECT_EQ(s["sessions"].toInt(), 2);
    // Critical records count as errors too: two vtk_error, one mesh_upload_failed and the critical
    // unclean_shutdown make four.
    EXPECT_EQ(s["errors"].toInt(), 4);
    EXPECT_EQ(s["criticals"].toInt(), 1);
    EXPECT_EQ(s["warnings"].toInt(), 2);
    EXPECT_EQ(s["skipped"].toInt(), 1);
    EXPECT_EQ(s["versions"].toString(), QStringLiteral("2.1, 2.2"));
    EXPECT_EQ(s["oses"].toString(), QStringLiteral("linux"));
    EXPECT_EQ(s["unclean"].toInt(), 1);
    // Errors before warnings: vtk_error (2) leads, then the single errors by name.
    QStringList order;
    // Only the names are compared; the order of the list is what matters here.
    for (const QVariant& p : s["topProblems"].toList())
        order << p.toMap()["event"].toString();
    EXPECT_EQ(order,
        (QStringList {
            "vtk_error", "mesh_upload_failed", "unclean_shutdown", "mesh_interaction", "vtk_warning"}));

    const QVariantMap first = viewer.sessions().at(0).toMap();
    EXPECT_EQ(first["count"].toInt(), 5);
    EXPECT_EQ(first["duration"].toString(), QStringLiteral("5.0s"));
    EXPECT_EQ(first["source"].toString(), QStringLiteral("day.jsonl"));
    // The label ends with the duration and the version; only this end is compared.
    EXPECT_TRUE(first["label"].toString().endsWith(QStringLiteral("5.0s \u00B7 2.1")));
    EXPECT_EQ(viewer.eventNames().first(), QStringLiteral("app_launch"));
}

TEST_F(LogViewerControllerTest, SummaryRanksAtMostSixProblemsErrorsFirst)
{
    // Eight different events compete for six places. The two history events tie at three each and
    // are logged in reverse name order, so that the tie has to be settled by name.
    QByteArray log;
    for (const char* event : {"history_save_skipped", "history_save_conflict"})
        for (int i = 0; i < 3; ++i)
            log += recordLine("2024-05-01T09:00:00Z", event);
    // A single record that must still come first, because severity ranks before count.
    log += recordLine("2024-05-01T09:00:00Z", "vtk_error");
    // The severity field in the line makes these names warnings. With one record each they rank by
    // name behind the history events.
    for (const char* event : {"a_warn", "b_warn", "c_warn", "d_warn", "e_warn"})
        log += recordLine("2024-05-01T09:00:00Z", event, ",\"severity\":\"warning\"");
    viewer.loadLocalFiles({file("p.jsonl", log)});
    const QVariantList top = viewer.summary()["topProblems"].toList();
    ASSERT_EQ(top.size(), 6);
    EXPECT_EQ(top[0].toMap()["event"].toString(), QStringLiteral("vtk_error"));
    EXPECT_EQ(top[1].toMap()["event"].toString(), QStringLiteral("history_save_conflict"));
    EXPECT_EQ(top[2].toMap()["event"].toString(), QStringLiteral("history_save_skipped"));
    EXPECT_EQ(top[2].toMap()["count"].toInt(), 3);
    // After vtk_error and the two history events three places are left, for a_warn, b_warn and
    // c_warn; d_warn and e_warn fall off.
    EXPECT_EQ(top[5].toMap()["event"].toString(), QStringLiteral("c_warn"));
}

TEST_F(LogViewerControllerTest, EmptyAndUntimedLogsSummarise)
{
    // With no sessions the average must not divide by zero; it gives 0 ms, while a missing time
    // range gives a dash.
    viewer.clearAll();
    EXPECT_EQ(viewer.summary()["avgDuration"].toString(), QStringLiteral("0 ms"));
    EXPECT_EQ(viewer.summary()["range"].toString(), QStringLiteral("\u2014"));

    // Two records exist, but neither time can be read. The times show a dash, yet the total is 0
    // ms, not the dash that a negative duration would give.
    viewer.loadLocalFiles(
        {file("untimed.jsonl", recordLine("later", "app_launch") + recordLine("x", "vtk_error"))});
    const QVariantMap s = viewer.summary();
    EXPECT_EQ(s["first"].toString(), QStringLiteral("\u2014"));
    EXPECT_EQ(s["last"].toString(), QStringLiteral("\u2014"));
    EXPECT_EQ(s["range"].toString(), QStringLiteral("\u2014"));
    EXPECT_EQ(s["totalDuration"].toString(), QStringLiteral("0 ms"));
}

TEST_F(LogViewerControllerTest, FiltersNormaliseAndSignalOnlyOnChange)
{
    loadFixture();
    QSignalSpy filter(&viewer, &LogViewerController::filterChanged);
    // The text is trimmed and lower-cased before it is compared with the current one. The second
    // call therefore yields the same "scan-77" and sends no signal.
    viewer.setSearchText(QStringLiteral("  SCAN-77 "));
    EXPECT_EQ(viewer.searchText(), QStringLiteral("scan-77"));
    EXPECT_EQ(filter.count(), 1);
    // A field value found only in the raw line.
    ASSERT_EQ(viewer.recordsModel()->count(), 1);
    // sourceIndex turns a row of the filtered model into the record's index in the store: row 0 is
    // record 7 here.
    EXPECT_EQ(viewer.recordsModel()->sourceIndex(0), 7);
    viewer.setSearchText(QStringLiteral("Scan-77"));
    EXPECT_EQ(filter.count(), 1);

    viewer.setSearchText({});
    // Show noise is off by default: two quiet mesh clicks hidden.
    EXPECT_EQ(viewer.recordsModel()->count(), 10);
    viewer.setShowNoise(true);
    EXPECT_EQ(viewer.recordsModel()->count(), 12);

    // Only sessions 0 and 1 exist. The setter accepts the 3 and simply matches no row; it is the
    // next load that puts the filter back to -1, so that it cannot hide the new records.
    viewer.setSessionFilter(3);
    EXPECT_EQ(viewer.recordsModel()->count(), 0);
    loadFixture(); // a reload resets a session filter beyond the sessions
    EXPECT_EQ(viewer.sessionFilter(), -1);

    viewer.setSelectedIndex(-5);
    EXPECT_EQ(viewer.selectedIndex(), -1);
    // The count is one past the last index and is treated like a negative one: nothing is
    // selected.
    viewer.setSelectedIndex(viewer.recordCount());
    EXPECT_EQ(viewer.selectedIndex(), -1);
    // An empty language falls back to Turkish.
    viewer.setLanguage({});
    EXPECT_EQ(viewer.language(), QStringLiteral("tr"));
}

TEST_F(LogViewerControllerTest, LoadingRulesForSealedAndUnreadableFiles)
{
    loadFixture();
    const int before = viewer.recordCount();
    // Without administrator rights a sealed file (any case of the suffix)
    // loads nothing, and the plain file picked with it is discarded too.
    std::vector<QByteArray> wiped;
    // Collects each file buffer as the controller hands it over; the loop further down checks that
    // what arrives is empty or zeros.
    viewer.wipeObserverForTesting = [&](const QByteArray& bytes) { wiped.push_back(bytes); };
    // The sealed file is not created on disk, so the refusal rests on its name and not on a failed
    // read.
    viewer.loadLocalFiles(
        {file("extra.jsonl", recordLine("2024-05-02T09:00:00Z", "app_launch")), dir.filePath("app_1.ENC")});
    EXPECT_EQ(viewer.status(), Lang::tr("lv_status_enc_needs_admin"));
    EXPECT_EQ(viewer.recordCount(), before);
    // Only the plain file was read, and its buffer is wiped although its records were thrown away.
    ASSERT_EQ(wiped.size(), 1u);

    viewer.loadLocalFiles({dir.filePath("missing/a.jsonl"), dir.filePath("b.log")});
    // The status lists the bare file names, joined with a comma and without their folders. As
    // nothing could be read, the earlier records stay.
    EXPECT_EQ(viewer.status(), Lang::tr("lv_status_read_failed").arg("a.jsonl, b.log"));
    EXPECT_EQ(viewer.recordCount(), before);
    // The log a running program is still writing is sealed as well.
    viewer.loadLocalFiles({dir.filePath("app_2.enc.part")});
    EXPECT_EQ(viewer.status(), Lang::tr("lv_status_enc_needs_admin"));
    EXPECT_EQ(viewer.recordCount(), before);

    // A second set replaces the first; an unreadable file is added to the status.
    viewer.loadLocalFiles(
        {file("one.jsonl", recordLine("2024-05-02T09:00:00Z", "app_launch")), dir.filePath("gone.jsonl")});
    EXPECT_EQ(viewer.recordCount(), 1);
    EXPECT_TRUE(viewer.status().endsWith(Lang::tr("lv_status_read_failed").arg("gone.jsonl")));
    // No session has an error here, so the first one becomes current.
    EXPECT_EQ(viewer.currentSession(), 0);
    // Each buffer read was wiped after parsing.
    for (const QByteArray& bytes : wiped)
        EXPECT_TRUE(bytes.isEmpty() || bytes.count('\0') == bytes.size());

    // The texts kept of the records (each raw line, its lower-cased search
    // text, and every field read from it: time stamp, event, keys and values,
    // session versions) are wiped when a load replaces them and when the
    // viewer is cleared.
    std::vector<QString> wipedTexts;
    // Set only now, so it sees the wipes from here on: loadFixture replaces the one record left
    // from above, and clearAll then drops the 12 new ones.
    viewer.textWipeObserverForTesting = [&](const QString& text) { wipedTexts.push_back(text); };
    loadFixture();
    viewer.clearAll();
    // Per record at least its raw line, search text, time stamp and event.
    EXPECT_GE(wipedTexts.size(), 4u * (1 + 12));
    for (const QString& text : wipedTexts) {
        EXPECT_FALSE(text.isEmpty());
        // The length is kept and each character is zero, so the text was overwritten in place
        // before the observer saw it.
        EXPECT_EQ(text.count(QChar(0)), text.size());
    }
}

// Keeps the open dialog's filter in step with the file names the program produces: a name that no
// pattern matches could not be picked under the first filter. If a new kind of log file is added,
// its name belongs in this list.
TEST(LogViewerOpenDialog, OffersEveryKindOfLogTheProgramWrites)
{
    // Finished and still-written sealed logs, plain logs of older versions,
    // exported records.
    const QStringList names {QStringLiteral("ortivex_events_20261220T101500_0a1b2c3d.enc"),
        QStringLiteral("ortivex_events_20261220T101500_0a1b2c3d.enc.part"),
        QStringLiteral("ortivex_events.log"), QStringLiteral("ortivex_events_20240101T000000.log"),
        QStringLiteral("ortivex-logs-filtered.jsonl")};
    // Each language has its own filter text, so a pattern could be missing in just one of them.
    for (const QString language : {QStringLiteral("tr"), QStringLiteral("en"), QStringLiteral("it")}) {
        // The dialog's first filter, "Logs (*.a *.b)", matched as the file dialog matches it.
        const QString filter = Lang::tr(language, "lv_open_filter").section(QStringLiteral(";;"), 0, 0);
        // Takes the part between the brackets and splits it at spaces, so "Logs (*.a *.b)" gives
        // "*.a" and "*.b".
        const QStringList patterns
            = filter.section(u'(', 1).section(u')', 0, 0).split(u' ', Qt::SkipEmptyParts);
        for (const QString& name : names) {
            // The expression is anchored at both ends, so a pattern ending in .enc does not cover
            // a name ending in .enc.part. One match among the patterns is enough.
            const bool offered = std::any_of(patterns.begin(), patterns.end(), [&](const QString& pattern) {
                return QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern))
                    .match(name)
                    .hasMatch();
            });
            EXPECT_TRUE(offered) << language.toStdString() << ": " << name.toStdString() << " not in "
                                 << filter.toStdString();
        }
    }
}

TEST_F(LogViewerControllerTest, DetailOfKnownUnknownAndLegacyRecords)
{
    loadFixture();
    viewer.setLanguage(QStringLiteral("it"));
    viewer.setSelectedIndex(7); // mesh_upload_failed
    QVariantMap d = viewer.selectedDetail();
    // Fixes the number of entries in the detail map; adding or removing one means changing this
    // number.
    EXPECT_EQ(d.size(), 20);
    EXPECT_TRUE(d["known"].toBool());
    // The explanation follows the viewer's language, which was set after the load, so no reload is
    // needed.
    EXPECT_EQ(d["explain"].toString(), viewer.catalog().explainOf("mesh_upload_failed", "it"));
    EXPECT_TRUE(d["explain"].toString().startsWith(QStringLiteral("Scritto quando il caricamento")));
    const QVariantList fields = d["fields"].toList();
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields[0].toMap()["key"].toString(), QStringLiteral("error_message"));
    EXPECT_EQ(fields[0].toMap()["valueLabel"].toString(), QString());
    // The state of session 1 up to here: the crash flag of unclean_shutdown.
    QStringList stateKeys;
    for (const QVariant& row : d["state"].toList())
        stateKeys << row.toMap()["key"].toString();
    EXPECT_TRUE(stateKeys.contains(QStringLiteral("previousSessionCrashed")));
    EXPECT_FALSE(stateKeys.contains(QStringLiteral("launched"))); // that was session 0

    viewer.setSelectedIndex(10); // not in the catalogue
    d = viewer.selectedDetail();
    EXPECT_FALSE(d["known"].toBool());
    // An event the catalogue does not know still gets a full detail: the flow kind falls back to
    // "step", the marks stay empty and the field's key serves as its label.
    EXPECT_EQ(d["flow"].toString(), QStringLiteral("step"));
    EXPECT_TRUE(d["marks"].toStringList().isEmpty());
    const QVariantMap field = d["fields"].toList().at(0).toMap();
    EXPECT_EQ(field["label"].toString(), QStringLiteral("k"));
    EXPECT_FALSE(field["legacy"].toBool());

    viewer.setSelectedIndex(8); // the bracket-form line
    d = viewer.selectedDetail();
    EXPECT_TRUE(d["legacy"].toBool());
    // For a bracket line the JSON is built from the parsed record and indented, so the field can
    // be found even though the stored line holds no JSON.
    EXPECT_TRUE(d["rawJson"].toString().startsWith(QStringLiteral("{\n")));
    EXPECT_TRUE(d["rawJson"].toString().contains(QStringLiteral("\"text\": \"bad normals\"")));

    viewer.setSelectedIndex(11); // no time
    d = viewer.selectedDetail();
    // The display shows a dash for an unreadable time, while rawTs keeps the text from the file.
    EXPECT_EQ(d["time"].toString(), QStringLiteral("\u2014"));
    EXPECT_EQ(d["rawTs"].toString(), QStringLiteral("not-a-time"));

    viewer.setSelectedIndex(-1);
    EXPECT_TRUE(viewer.selectedDetail().isEmpty());

    QSignalSpy session(&viewer, &LogViewerController::currentSessionChanged);
    // An index past the last session becomes -1 and empties the flow. The second call ends at -1
    // again and so sends no signal, and changing the flow's noise setting does not send this
    // signal either: one in total.
    viewer.setCurrentSession(5);
    EXPECT_EQ(viewer.currentSession(), -1);
    EXPECT_EQ(viewer.flowModel()->count(), 0);
    viewer.setCurrentSession(5);
    viewer.setFlowShowNoise(false);
    EXPECT_EQ(session.count(), 1);
}

TEST_F(LogViewerControllerTest, ExportWritesTheFilteredRows)
{
    // One error, one warning in bracket form and one app_launch record. The values hold a comma
    // and double quotes, the characters that CSV has to protect.
    const QByteArray log = recordLine("2024-05-01T09:00:00Z", "vtk_error", ",\"text\":\"a,b\"")
        + "[2024-05-01 09:00:01] [EVENT: vtk_warning] text=say \"hi\"\n" + recordLine("x", "app_launch");
    viewer.loadLocalFiles({file("e.jsonl", log)});
    // Keeps the warning and the error and drops app_launch, so each export has two rows.
    viewer.setMinSeverity(2);
    const QString csv = dir.filePath("out.csv");
    // The format name is matched without regard to case.
    ASSERT_TRUE(viewer.exportTo(csv, QStringLiteral("CsV")));
    const QStringList lines = QString::fromUtf8(readAll(csv)).split('\n');
    ASSERT_EQ(lines.size(), 4); // header, two rows, the empty text after the last line feed
    EXPECT_EQ(lines[0], QStringLiteral("ts,event,severity,category,session,title,fields"));
    // The session column counts from 1, while the store counts from 0.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("2024-05-01T09:00:00Z,vtk_error,error,error,1,")));
    // A comma in a value puts the whole field in quotes. In the next row the quotes inside are
    // doubled as well: say "hi" becomes say ""hi"".
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(",\"text=a,b\"")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(",\"text=say \"\"hi\"\"\"")));
    EXPECT_TRUE(lines[3].isEmpty());

    const QString jsonl = dir.filePath("out.jsonl");
    ASSERT_TRUE(viewer.exportTo(jsonl, QStringLiteral("json")));
    // The JSON record is written as it was read. The bracket record is converted, with its time
    // text kept as written and its quotes escaped with backslashes.
    EXPECT_EQ(readAll(jsonl),
        recordLine("2024-05-01T09:00:00Z", "vtk_error", ",\"text\":\"a,b\"")
            + "{\"ts\":\"2024-05-01 09:00:01\",\"event\":\"vtk_warning\",\"text\":\"say \\\"hi\\\"\"}\n");

    // A full disk leaves the previous export as it was.
    {
        // Lives only in this block, so the exports after it can write again.
        ortivex::io::testing::ScopedDiskFull full(8);
        EXPECT_FALSE(viewer.exportTo(csv, QStringLiteral("csv")));
    }
    // Still the header, two rows and the empty end: the failed export did not cut the old file
    // short.
    EXPECT_EQ(QString::fromUtf8(readAll(csv)).split('\n').size(), 4);

    // No record is this severe. The export still succeeds, with only the header in the CSV file
    // and nothing in the JSON lines file.
    viewer.setMinSeverity(4);
    ASSERT_TRUE(viewer.exportTo(csv, QStringLiteral("csv")));
    EXPECT_EQ(readAll(csv), QByteArray("ts,event,severity,category,session,title,fields\n"));
    // An empty format name selects JSON lines.
    ASSERT_TRUE(viewer.exportTo(jsonl, QString()));
    EXPECT_TRUE(readAll(jsonl).isEmpty());
}

TEST_F(LogViewerControllerTest, ExportFilteredAsksForThePathAndReports)
{
    loadFixture();
    auto dialogs = std::make_shared<testsupport::ScriptedDialogProvider>();
    // The dialog provider is shared by the whole program, so the earlier one is kept here and put
    // back at the end for the tests that follow.
    auto previous = ortivex::ui::DialogProvider::setInstance(dialogs);
    const QString target = dir.filePath("picked.csv");
    // Each dialog uses up one queued answer; with none left it acts as if the user had cancelled.
    dialogs->fileAnswers.push_back(target);
    viewer.exportFiltered(QStringLiteral("csv"));
    // The number reported is that of the filtered rows and not of all loaded records.
    EXPECT_EQ(
        viewer.status(), Lang::tr("lv_status_exported").arg(viewer.recordsModel()->count()).arg(target));
    ASSERT_FALSE(dialogs->asked.empty());
    // The suggested file name is passed along in the folder argument and ends in the format's
    // suffix.
    EXPECT_TRUE(dialogs->asked.back().folder.endsWith(QStringLiteral("ortivex-logs-filtered.csv")));

    const QString status = viewer.status();
    viewer.exportFiltered(QStringLiteral("jsonl")); // cancelled
    // Cancelling is not a failure, so the earlier message stays.
    EXPECT_EQ(viewer.status(), status);

    // The folder does not exist, so the write fails and the status names the full path.
    dialogs->fileAnswers.push_back(dir.filePath("no/such/folder/x.jsonl"));
    viewer.exportFiltered(QStringLiteral("jsonl"));
    EXPECT_EQ(
        viewer.status(), Lang::tr("lv_status_export_failed").arg(dir.filePath("no/such/folder/x.jsonl")));

    // Several chosen files come back as one text with a line feed between the paths.
    // openLocalFiles has to split it, which gives two sources with one record each.
    dialogs->fileAnswers.push_back(file("a.jsonl", recordLine("2024-05-02T09:00:00Z", "app_launch")) + "\n"
        + file("b.jsonl", recordLine("2024-05-02T10:00:00Z", "app_launch")));
    viewer.openLocalFiles();
    EXPECT_EQ(viewer.recordCount(), 2);
    EXPECT_EQ(viewer.store().sources.size(), 2u);
    ortivex::ui::DialogProvider::setInstance(previous);
}

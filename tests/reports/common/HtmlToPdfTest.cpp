/*
 * Checks the HTML to PDF conversion in two layers. The first tests call the internal helpers
 * directly, with no web engine: the time-out, the watermark and the sweep of old temporaries. The
 * tests on the fixture print real pages through the engine, then look at the PDF with outside
 * tools or make the print fail. A failed print must return false, put its message in the caller's
 * string if there is one, leave an earlier PDF as it was and leave no temporary HTML behind.
 */
#include "reports/common/HtmlToPdf.h"

#include "core/io/AtomicFileWrite.h"
#include "core/session/TrainingSession.h"
#include "scene/Lang.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <vector>

#include <signal.h>

using namespace cranialreport;

namespace {

// ---- pure parts -------------------------------------------------------------

TEST(HtmlToPdfTest, TimeOutGrowsByTenSecondsPerWholeMebibyte)
{
    EXPECT_EQ(internal::pdfTimeoutMs(0), 30000);
    // One byte short of a mebibyte still counts as none, so the time stays at its base of 30000
    // ms.
    EXPECT_EQ(internal::pdfTimeoutMs(1048575), 30000);
    EXPECT_EQ(internal::pdfTimeoutMs(1048576), 40000);
    // 5242880 / 2 = 2621440 bytes hold two whole mebibytes, and the half is dropped: 30000 + 2 *
    // 10000 = 50000.
    EXPECT_EQ(internal::pdfTimeoutMs(1048576 * 5 / 2), 50000);
}

TEST(HtmlToPdfTest, WatermarkGoesBeforeTheLastBodyEndInAnyCaseOrAtTheEnd)
{
    const auto stamp = [](const QString& html) { return internal::stampWatermark(html, "MARK", "sub"); };
    const QString upper = stamp("<HTML><BODY><p>x</p></BODY></HTML>");
    EXPECT_TRUE(upper.endsWith("sub</div></div></BODY></HTML>")) << upper.toStdString();
    EXPECT_TRUE(upper.startsWith("<HTML><BODY><p>x</p><div style=\"position:fixed;"));

    // With two body ends the first is ordinary content: the mark must come after the "b" that
    // follows it.
    const QString twice = stamp("<body>a</body>b</body>");
    EXPECT_TRUE(twice.startsWith("<body>a</body>b<div")) << twice.toStdString();
    EXPECT_TRUE(twice.endsWith("</div></div></body>"));

    const QString fragment = stamp("<p>fragment</p>");
    EXPECT_TRUE(fragment.startsWith("<p>fragment</p><div"));
    EXPECT_TRUE(fragment.endsWith("</div></div>"));

    // Both texts are escaped before they go into the page, the ampersand once: "A<b>&" becomes
    // "A&lt;b&gt;&amp;". The last check can look for "<b>" because "<body>" does not contain it.
    const QString escaped = internal::stampWatermark("<body></body>", "A<b>&", "\"x\"");
    EXPECT_TRUE(escaped.contains(">A&lt;b&gt;&amp;</div>")) << escaped.toStdString();
    EXPECT_TRUE(escaped.contains(">&quot;x&quot;</div>"));
    EXPECT_FALSE(escaped.contains("<b>"));
}

TEST(HtmlToPdfTest, SweepRemovesReportTemporariesOlderThanAnHour)
{
    QTemporaryDir dir;
    const QDateTime now = QDateTime::currentDateTime();
    // Ages count back from the same `now` that the sweep is given, so a slow run cannot push the
    // 59-minute file over the hour.
    const auto make = [&](const QString& name, int minutesOld) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<html></html>");
        file.flush(); // a later flush would stamp the file with the current time again
        EXPECT_TRUE(file.setFileTime(now.addSecs(-60 * minutesOld), QFileDevice::FileModificationTime));
    };
    make("ortivex_report_old111.html", 61);
    make("ortivex_report_new222.html", 59);
    make("other_report_old333.html", 120);
    make("ortivex_report_old444.pdf", 120);

    // Age, prefix and ending must all match. The 61-minute file goes; the 59-minute one is too
    // young, and the two of 120 minutes differ in prefix or ending.
    EXPECT_EQ(internal::sweepStaleReportTemporaries(dir.path(), now), 1);
    const QStringList left = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left,
        QStringList({"ortivex_report_new222.html", "ortivex_report_old444.pdf", "other_report_old333.html"}));
}

// ---- printing through Qt WebEngine -------------------------------------------

QString runTool(const QString& program, const QStringList& arguments)
{
    // A tool that cannot start, or prints nothing, gives an empty string, so the caller's check on
    // the text is what fails.
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

class HtmlToPdfPrintTest : public testing::Test {
protected:
    // Runs once, before the first print of the suite: the engine reads these variables when it
    // starts, so setting them later would have no effect. Flags already set from outside are kept.
    static void SetUpTestSuite()
    {
        // Chromium as root needs its sandbox off; no GPU on the test machines.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    }
    // The training state is shared by the whole process. Resetting it here also covers a test that
    // stopped at a failed ASSERT, so the next one does not print a watermark.
    void TearDown() override { core::session::TrainingSession::setActive(false); }

    static QStringList reportTemporaries()
    {
        return QDir(QDir::tempPath()).entryList({"ortivex_report_*.html"}, QDir::Files);
    }

    QTemporaryDir dir_;
};

// Each block is 250 mm high on a 297 mm page and forces a break after it. The last one does not,
// or a blank third page could follow and the page count of 2 would fail.
const char* const kTwoPages = R"(<!doctype html><html><head><meta charset="utf-8"><style>
@page { size: A4 portrait; margin: 0; }
.page { height: 250mm; page-break-after: always; font: 14pt Arial, sans-serif; }
.page:last-child { page-break-after: auto; }
</style></head><body><div class="page">First page</div><div class="page">Second page</div></body></html>)";

TEST_F(HtmlToPdfPrintTest, TrainingReportPrintsTwoWatermarkedA4Pages)
{
    for (const char* tool : {"pdfinfo", "pdftotext", "pdftoppm"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << "poppler-utils is not installed";
    core::session::TrainingSession::setActive(true);
    const QString pdf = dir_.filePath("report.pdf");
    // A marker value: it shows that a successful print leaves the caller's string alone.
    QString error = "untouched";
    ASSERT_TRUE(writeReportPdf(QString::fromUtf8(kTwoPages), pdf, &error));
    EXPECT_EQ(error, "untouched");
    EXPECT_TRUE(reportTemporaries().isEmpty());

    const QString info = runTool("pdfinfo", {pdf});
    EXPECT_TRUE(QRegularExpression("Pages:\\s+2\\n").match(info).hasMatch()) << info.toStdString();
    // A4 is 595.28 x 841.89 pt; Chromium rounds to its own units.
    const auto size = QRegularExpression("Page size:\\s+([\\d.]+) x ([\\d.]+) pts").match(info);
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    EXPECT_NEAR(size.captured(1).toDouble(), 595.28, 1.0);
    EXPECT_NEAR(size.captured(2).toDouble(), 841.89, 1.0);
    EXPECT_TRUE(runTool("pdftotext", {pdf, "-"}).contains("Second page"));

    // The watermark is rotated (its text comes out letter by letter), so look
    // for its faint red across the middle of every rendered page instead.
    ASSERT_EQ(QProcess::execute("pdftoppm", {"-r", "24", "-png", pdf, dir_.filePath("page")}), 0);
    const QStringList pages = QDir(dir_.path()).entryList({"page*.png"}, QDir::Files, QDir::Name);
    ASSERT_EQ(pages.size(), 2);
    for (const QString& name : pages) {
        const QImage page(dir_.filePath(name));
        // At 24 dpi an A4 page is about 198 x 281 pixels, so the middle half of the rows holds
        // some 27,000. The 200 asked for are under one percent of them.
        int reddish = 0;
        for (int y = page.height() / 4; y < page.height() * 3 / 4; ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QColor c = page.pixelColor(x, y);
                // A light red such as (255, 235, 235) counts: red is 20 above green, and green
                // equals blue. White has no difference between the channels, and black text fails
                // on its red value.
                reddish += (c.red() > 235 && c.red() - c.green() > 12 && std::abs(c.green() - c.blue()) < 8)
                    ? 1
                    : 0;
            }
        EXPECT_GT(reddish, 200) << name.toStdString();
    }
}

TEST_F(HtmlToPdfPrintTest, FailedWriteKeepsTheOldFileAndSaysSo)
{
    const QString pdf = dir_.filePath("report.pdf");
    {
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old report");
    }
    ortivex::io::testing::failWritesAfter(100); // the disk fills up while the PDF is written
    QString error;
    const bool ok = renderHtmlToPdf("<html><body>new</body></html>", pdf, &error);
    // Lifted before the checks, since an ASSERT that returns early would otherwise leave the write
    // failure on for later tests.
    ortivex::io::testing::failWritesAfter(-1);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, ::Lang::tr("report_pdf_err_create").arg(pdf));
    QFile old(pdf);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old report");
    EXPECT_TRUE(reportTemporaries().isEmpty());

    // Into a folder that does not exist, and without anyone to tell.
    EXPECT_FALSE(
        renderHtmlToPdf("<html><body>x</body></html>", dir_.filePath("missing/report.pdf"), nullptr));
    EXPECT_TRUE(reportTemporaries().isEmpty());
}

/// Process ids of the web engine's render processes started for this test process. With the
/// sandbox off they are forked by the engine's renderer zygote (the zygote child of this
/// process without "--no-zygote-sandbox") and keep its command line.
std::vector<qint64> renderProcesses()
{
    const auto parentOf = [](const QString& pid) -> qint64 {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray text = stat.readAll();
        // The process name stands in parentheses and may itself hold spaces or a ")", so the split
        // starts after the last one. "42 (a b) S 7 1" leaves "S 7 1", and field 1 is the parent,
        // 7.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 1 ? fields[1].toLongLong() : -1;
    };
    const auto commandLine = [](const QString& pid) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        return cmdline.open(QIODevice::ReadOnly) ? cmdline.readAll() : QByteArray();
    };
    // Also lists folders that are no process, such as "sys". They have no stat file, so their
    // parent is -1 and they match neither loop. That matters because toLongLong would make them 0,
    // and kill with 0 signals the caller's whole process group.
    const QStringList all = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    const qint64 self = QCoreApplication::applicationPid();
    std::vector<qint64> zygotes, found;
    for (const QString& pid : all) {
        const QByteArray line = commandLine(pid);
        if (parentOf(pid) == self && line.contains("--type=zygote") && !line.contains("--no-zygote-sandbox"))
            zygotes.push_back(pid.toLongLong());
    }
    // A second pass, because the listing may name a child before its zygote: the zygotes must be
    // complete first.
    for (const QString& pid : all)
        if (std::find(zygotes.begin(), zygotes.end(), parentOf(pid)) != zygotes.end())
            found.push_back(pid.toLongLong());
    return found;
}

// A render process that dies mid-print (a crash, the system killing it) ends the wait at
// once with a message of its own; the previous PDF stays and nothing else is touched.
TEST_F(HtmlToPdfPrintTest, ARenderProcessThatDiesEndsThePrintWithAMessage)
{
    const QString pdf = dir_.filePath("report.pdf");
    {
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old report");
    }
    // A page that never finishes loading keeps the print waiting until its render process goes.
    const QString busy = QStringLiteral("<html><body>x<script>for (;;) {}</script></body></html>");
    int kills = 0;
    QTimer killer;
    // The timer fires on this thread while renderHtmlToPdf waits in an event loop. It repeats
    // because the render process may not be there yet at the first tick.
    QObject::connect(&killer, &QTimer::timeout, [&kills] {
        for (const qint64 pid : renderProcesses())
            kills += ::kill(static_cast<pid_t>(pid), SIGKILL) == 0 ? 1 : 0;
    });
    killer.start(500);
    QString error;
    const bool ok = renderHtmlToPdf(busy, pdf, &error);
    // Stopped before the print at the end of the test, whose render process it would kill too.
    killer.stop();
    // Without a kill the print ended for some other reason, and its result says nothing about a
    // dying render process.
    if (kills == 0)
        GTEST_SKIP() << "no render process of this test could be found in /proc";
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, ::Lang::tr("report_pdf_err_engine_stopped"));
    QFile old(pdf);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old report");
    EXPECT_TRUE(reportTemporaries().isEmpty());

    // The engine still prints afterwards.
    EXPECT_TRUE(renderHtmlToPdf("<html><body>again</body></html>", pdf, &error)) << error.toStdString();
}

} // namespace

#include "reports/common/HtmlToPdf.h"

#include "core/io/AtomicFileWrite.h"
#include "core/session/TrainingSession.h"
#include "reports/common/ReportBranding.h"
#include "scene/Lang.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>

#include <memory>

namespace cranialreport {

namespace {

constexpr qint64 kMiB = 1048576;
constexpr qint64 kStaleAfterSeconds = 3600;
const char* const kTemporaryPattern = "ortivex_report_*.html";
const char* const kTemporaryTemplate = "ortivex_report_XXXXXX.html";

/// What one print run saw. Shared with the page's callbacks, which may still
/// arrive while the page is being destroyed after the wait has ended.
struct PrintRun {
    QPointer<QEventLoop> loop;
    bool printStarted = false;
    bool loaded = false;
    bool printed = false;
    bool timedOut = false;
    bool engineStopped = false; ///< the page's render process ended (crash, kill, failed start)
    QByteArray pdf;

    void finish()
    {
        if (loop)
            loop->quit();
    }
};

QPageLayout reportPageLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10.0, 10.0, 10.0, 12.0),
        QPageLayout::Millimeter, QMarginsF(0.0, 0.0, 0.0, 0.0));
}

/// Loads the HTML file into an off-screen page and prints it to PDF bytes,
/// waiting in a local event loop for the first of: a failed load, the end of
/// printing, the time-out.
std::shared_ptr<PrintRun> printHtmlFile(const QString& htmlPath, int timeoutMs)
{
    auto run = std::make_shared<PrintRun>();
    QEventLoop loop;
    run->loop = &loop;

    auto* page = new QWebEnginePage();
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [run, page](bool ok) {
        run->loaded = ok;
        if (!ok) {
            run->finish();
            return;
        }
        if (run->printStarted)
            return;
        run->printStarted = true;
        page->printToPdf(
            [run](const QByteArray& bytes) {
                run->pdf = bytes;
                run->printed = !bytes.isEmpty();
                run->finish();
            },
            reportPageLayout());
    });

    // Without this the wait would last until the time-out: a page whose render process
    // is gone never finishes loading or printing.
    QObject::connect(page, &QWebEnginePage::renderProcessTerminated, page,
        [run](QWebEnginePage::RenderProcessTerminationStatus status, int) {
            if (status == QWebEnginePage::NormalTerminationStatus && run->printed)
                return;
            run->engineStopped = true;
            run->finish();
        });

    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [run] {
        run->timedOut = true;
        run->finish();
    });
    timer.start(timeoutMs);
    page->load(QUrl::fromLocalFile(htmlPath));
    loop.exec();

    run->loop = nullptr;
    delete page;
    return run;
}

bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

} // namespace

namespace internal {

int pdfTimeoutMs(qint64 utf8Bytes)
{
    return static_cast<int>(30000 + 10000 * (std::max<qint64>(0, utf8Bytes) / kMiB));
}

QString stampWatermark(
    const QString& html, const QString& title, const QString& subtitle, Qt::CaseSensitivity bodyCase)
{
    const QString mark = QStringLiteral(
        "<div style=\"position:fixed;left:0;right:0;top:38%;text-align:center;"
        "transform:rotate(-28deg);color:rgba(220,38,38,0.17);z-index:9999;pointer-events:none;"
        "font-family:Arial,Helvetica,sans-serif;\">"
        "<div style=\"font-size:110px;font-weight:800;letter-spacing:8px;\">%1</div>"
        "<div style=\"font-size:26px;font-weight:700;\">%2</div></div>")
                             .arg(htmlEscape(title), htmlEscape(subtitle));
    QString stamped = html;
    const qsizetype bodyEnd = stamped.lastIndexOf(QLatin1String("</body>"), -1, bodyCase);
    if (bodyEnd < 0)
        stamped.append(mark);
    else
        stamped.insert(bodyEnd, mark);
    return stamped;
}

QString stampTrainingWatermark(const QString& html, Qt::CaseSensitivity bodyCase)
{
    return stampWatermark(
        html, ::Lang::tr("training_watermark"), ::Lang::tr("training_watermark_sub"), bodyCase);
}

int sweepStaleReportTemporaries(const QString& folder, const QDateTime& now)
{
    int removed = 0;
    const QFileInfoList files
        = QDir(folder).entryInfoList({QString::fromLatin1(kTemporaryPattern)}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& file : files) {
        if (file.lastModified().secsTo(now) > kStaleAfterSeconds && QFile::remove(file.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

} // namespace internal

bool renderHtmlToPdf(const QString& html, const QString& pdfPath, QString* error)
{
    const QString temporaryFolder = QDir::tempPath();
    internal::sweepStaleReportTemporaries(temporaryFolder, QDateTime::currentDateTime());

    // QTemporaryFile creates the file exclusively and readable by the owner only.
    QTemporaryFile temporary(temporaryFolder + QLatin1Char('/') + QLatin1String(kTemporaryTemplate));
    temporary.setAutoRemove(false);
    if (!temporary.open())
        return fail(error, ::Lang::tr("report_pdf_err_temp_create"));
    const QByteArray utf8 = html.toUtf8();
    const bool written = temporary.write(utf8) == utf8.size() && temporary.flush();
    const QString htmlPath = temporary.fileName();
    temporary.close();
    if (!written) {
        QFile::remove(htmlPath);
        return fail(error, ::Lang::tr("report_pdf_err_temp_write"));
    }

    const int timeoutMs = internal::pdfTimeoutMs(utf8.size());
    const std::shared_ptr<PrintRun> run = printHtmlFile(htmlPath, timeoutMs);
    QFile::remove(htmlPath);

    if (run->timedOut)
        return fail(error, ::Lang::tr("report_pdf_err_timeout").arg(timeoutMs / 1000));
    if (run->engineStopped && !run->printed)
        return fail(error, ::Lang::tr("report_pdf_err_engine_stopped"));
    if (run->loaded && run->printed) {
        // The bytes replace the target in one step: a failed write keeps the old PDF.
        if (ortivex::io::writeFileAtomically(pdfPath, run->pdf))
            return true;
        return fail(error, ::Lang::tr("report_pdf_err_create").arg(pdfPath));
    }
    if (run->loaded)
        return fail(error, ::Lang::tr("report_pdf_err_create").arg(pdfPath));
    return fail(error, ::Lang::tr("report_pdf_err_html_load"));
}

bool writeReportPdf(const QString& html, const QString& pdfPath, QString* error)
{
    if (!core::session::TrainingSession::isActive())
        return renderHtmlToPdf(html, pdfPath, error);
    return renderHtmlToPdf(internal::stampTrainingWatermark(html), pdfPath, error);
}

} // namespace cranialreport

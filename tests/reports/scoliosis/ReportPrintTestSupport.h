#pragma once

// What the scoliosis report tests need to print a PDF and read it back: the
// printer's environment (no sandbox, no GPU) and the poppler tools.

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace scoliosis::print_support {

/// True when pdfinfo, pdftotext and pdftoppm are all on the path.
inline bool popplerToolsInstalled()
{
    for (const char* tool : {"pdfinfo", "pdftotext", "pdftoppm"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return false;
    return true;
}

/// The web engine prints headless here only without its sandbox and GPU.
inline void preparePrinter()
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
}

/// The standard output of `program` run with `arguments` (waits up to a minute).
inline QString runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace scoliosis::print_support

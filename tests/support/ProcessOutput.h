#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

/// Standard output of `program` run with `arguments` (UTF-8), after it ended
/// or after one minute; empty when it could not start. For the command-line
/// readers the print tests check their PDFs with (pdfinfo, pdftotext, pdftoppm).
inline QString processOutput(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace testsupport

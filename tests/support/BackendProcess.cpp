#include "support/BackendProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace testsupport {

BackendProcess::BackendProcess(
    const QString& executable, const QStringList& seeds, const QStringList& extraArguments)
{
    std::vector<QByteArray> args {executable.toLocal8Bit()};
    for (const QString& seed : seeds) {
        args.push_back(QByteArrayLiteral("--seed"));
        args.push_back(seed.toLocal8Bit());
    }
    for (const QString& argument : extraArguments)
        args.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // Its output goes to a file, not a pipe: nobody reads after READY, and a
    // full pipe would stop the server in the middle of a request.
    logPath_ = QDir::temp().filePath(QStringLiteral("ortivex-test-backend-%1.log").arg(::getpid()));
    const int log = ::open(logPath_.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (log < 0) {
        output_ = QStringLiteral("cannot create %1").arg(logPath_);
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(log, STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
        ::close(log);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(log);
    if (pid_ < 0) {
        output_ = QStringLiteral("fork failed");
        return;
    }

    QByteArray text;
    QElapsedTimer clock;
    clock.start();
    QFile file(logPath_);
    while (clock.elapsed() < 10000) {
        if (file.open(QIODevice::ReadOnly)) {
            text = file.readAll();
            file.close();
        }
        if (text.startsWith("READY\n") || text.contains("\nREADY\n"))
            break;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1; // ended before it was ready
            break;
        }
        ::usleep(50000);
    }
    output_ = QString::fromUtf8(text);
    for (const QString& line : output_.split(u'\n')) {
        const auto value = [&line](const char* key) { return line.mid(qsizetype(qstrlen(key)) + 1); };
        if (line.startsWith(QLatin1String("ORTIVEX_BACKEND_URL=")))
            baseUrl_ = value("ORTIVEX_BACKEND_URL");
        else if (line.startsWith(QLatin1String("ORTIVEX_BACKEND_ANON_KEY=")))
            anonKey_ = value("ORTIVEX_BACKEND_ANON_KEY");
        else if (line.startsWith(QLatin1String("ORTIVEX_BACKEND_TLS_URL=")))
            tlsUrl_ = value("ORTIVEX_BACKEND_TLS_URL");
        else if (line.startsWith(QLatin1String("DEMO_ACCOUNT=")) && account_.isEmpty())
            account_ = value("DEMO_ACCOUNT");
        else if (line.startsWith(QLatin1String("DEMO_PASSWORD=")) && password_.isEmpty())
            password_ = value("DEMO_PASSWORD");
        else if (line == QLatin1String("READY"))
            ready_ = !baseUrl_.isEmpty();
    }
}

BackendProcess::~BackendProcess()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        QElapsedTimer clock;
        clock.start();
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (clock.elapsed() > 5000) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            ::usleep(20000);
        }
    }
    if (!logPath_.isEmpty())
        QFile::remove(logPath_);
}

QStringList BackendProcess::demoSeeds(const QString& folder)
{
    const QDir dir(folder);
    QStringList seeds {dir.filePath(QStringLiteral("demo-clinic.json"))};
    for (const QString& name : dir.entryList({QStringLiteral("demo-*.json")}, QDir::Files, QDir::Name))
        if (name != QLatin1String("demo-clinic.json"))
            seeds << dir.filePath(name);
    return seeds;
}

void BackendProcess::pointProgramHere() const
{
    qputenv("ORTIVEX_BACKEND_URL", baseUrl_.toUtf8());
    qputenv("ORTIVEX_BACKEND_ANON_KEY", anonKey_.toUtf8());
}

} // namespace testsupport

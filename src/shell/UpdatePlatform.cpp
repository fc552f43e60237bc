#include "shell/UpdatePlatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtGlobal>

namespace {

#ifdef Q_OS_MACOS
class MacUpdatePlatform : public UpdatePlatform {
public:
    QString applicationsFolder() const override { return QStringLiteral("/Applications"); }
    QString homeFolder() const override { return QDir::homePath(); }
    QString applicationDir() const override { return QCoreApplication::applicationDirPath(); }
    bool mayWrite(const QString&) const override { return true; }
    int run(const QString& program, const QStringList& arguments) override
    {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForStarted() || !process.waitForFinished(-1))
            return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
};
#endif

} // namespace

StandInUpdatePlatform::StandInUpdatePlatform(const QString& root, const QString& home, const QString& appDir)
    : root_(QDir::cleanPath(QFileInfo(root).absoluteFilePath()))
    , home_(home.isEmpty() ? root_ + QStringLiteral("/home")
                           : QDir::cleanPath(QFileInfo(home).absoluteFilePath()))
    , appDir_(appDir.isEmpty() ? QCoreApplication::applicationDirPath() : appDir)
{
}

QString StandInUpdatePlatform::applicationsFolder() const
{
    return root_ + QStringLiteral("/Applications");
}

QString StandInUpdatePlatform::homeFolder() const
{
    return home_;
}

QString StandInUpdatePlatform::applicationDir() const
{
    return appDir_;
}

bool StandInUpdatePlatform::isInside(const QString& path, const QString& folder) const
{
    const QString cleaned = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!cleaned.startsWith(folder + QLatin1Char('/')))
        return false;
    // No link on the way down from the folder: a link could lead anywhere.
    const QStringList parts = cleaned.mid(folder.size() + 1).split(QLatin1Char('/'));
    QString walked = folder;
    for (const QString& part : parts) {
        walked += QLatin1Char('/') + part;
        if (QFileInfo(walked).isSymLink())
            return false;
    }
    return true;
}

bool StandInUpdatePlatform::mayWrite(const QString& path) const
{
    return isInside(path, root_) || isInside(path, home_);
}

int StandInUpdatePlatform::run(const QString& program, const QStringList& arguments)
{
    commands_.append((QStringList {program} + arguments).join(QLatin1Char(' ')));
    return 0;
}

QString updaterBesideApplication(const QString& appDir)
{
    for (const QString& candidate :
        {appDir + QStringLiteral("/OrtivexUpdater"), appDir + QStringLiteral("/../OrtivexUpdater")}) {
        const QFileInfo info(candidate);
        if (info.exists())
            return info.absoluteFilePath();
    }
    return {};
}

std::unique_ptr<UpdatePlatform> makeNativeUpdatePlatform()
{
#ifdef Q_OS_MACOS
    return std::make_unique<MacUpdatePlatform>();
#else
    return std::make_unique<StandInUpdatePlatform>(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/update-stand-in"));
#endif
}

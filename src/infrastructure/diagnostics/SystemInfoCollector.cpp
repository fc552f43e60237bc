#include "infrastructure/diagnostics/SystemInfoCollector.h"

#include <QFile>
#include <QSysInfo>
#include <QTextStream>

namespace infrastructure::diagnostics {

std::map<std::string, std::string> SystemInfoCollector::collect()
{
    std::map<std::string, std::string> info;
    info["cpu"] = QSysInfo::currentCpuArchitecture().toStdString();
    info["os_build"] = QSysInfo::prettyProductName().toStdString();
    if (const auto ram = totalRamMb(QStringLiteral("/proc/meminfo")))
        info["ram_mb"] = std::to_string(*ram);
    return info;
}

std::optional<std::uint64_t> SystemInfoCollector::totalRamMb(const QString& meminfoPath)
{
    QFile file(meminfoPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    QTextStream in(&file);
    QString line;
    while (in.readLineInto(&line)) {
        if (!line.startsWith(QLatin1String("MemTotal:")))
            continue;
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() < 2)
            return std::nullopt;
        bool ok = false;
        const qulonglong kilobytes = parts.at(1).toULongLong(&ok, 10);
        if (!ok)
            return std::nullopt;
        return static_cast<std::uint64_t>(kilobytes / 1024);
    }
    return std::nullopt;
}

} // namespace infrastructure::diagnostics

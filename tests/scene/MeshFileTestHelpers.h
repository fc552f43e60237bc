#pragma once

// Small helpers shared by the mesh file tests: a process-wide bus for the
// test's lifetime, an event recorder, and writers of raw test files.

#include "core/EventBus.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace meshfiletest {

/// Installs a fresh process bus; removes it again at the end of the scope.
struct ProcessBus {
    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    ProcessBus() { EventBus::SetInstance(bus); }
    ~ProcessBus() { EventBus::SetInstance(nullptr); }
};

/// Records every event of type E published on a bus.
template <typename E>
struct Recorder {
    std::vector<E> events;
    explicit Recorder(EventBus& bus)
    {
        bus.subscribe<E>([this](E& e) { events.push_back(e); });
    }
};

/// A folder for the test's files inside the test binary's private temp folder.
inline QString scratchDir(const QString& name = QStringLiteral("meshfiles"))
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QLatin1Char('/') + name;
    QDir().mkpath(dir);
    return dir;
}

inline std::string writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    file.close();
    return path.toStdString();
}

inline void appendFloats(QByteArray& out, std::initializer_list<float> values)
{
    for (float v : values)
        out.append(reinterpret_cast<const char*>(&v), 4);
}

/// A binary STL of the given triangles (9 floats each) whose header claims
/// `claimedCount` triangles (the real count when negative).
inline QByteArray binaryStl(const std::vector<std::array<float, 9>>& triangles, std::int64_t claimedCount = -1)
{
    QByteArray out(80, ' ');
    const auto count = static_cast<std::uint32_t>(claimedCount < 0 ? std::int64_t(triangles.size()) : claimedCount);
    out.append(reinterpret_cast<const char*>(&count), 4);
    for (const auto& t : triangles) {
        appendFloats(out, {0.f, 0.f, 1.f});
        for (float v : t)
            out.append(reinterpret_cast<const char*>(&v), 4);
        out.append(2, '\0');
    }
    return out;
}

/// `n` small triangles in a row, 10 mm wide each (a plausible millimetre size
/// once there are a few of them).
inline std::vector<std::array<float, 9>> triangleRow(int n)
{
    std::vector<std::array<float, 9>> row;
    for (int i = 0; i < n; ++i) {
        const float x = 10.f * float(i);
        row.push_back({x, 0, 0, x + 10, 0, 0, x, 40, 0});
    }
    return row;
}

} // namespace meshfiletest

#pragma once

#include <QLatin1String>
#include <QSettings>
#include <QString>

namespace testsupport {

/// Shows lengths in `unit` ("mm" or "in", the stored measurement unit) for
/// the scope's lifetime and puts millimetres back when it ends, so a test in
/// inches leaves the next one in the default unit.
class DisplayUnitScope {
public:
    explicit DisplayUnitScope(const char* unit)
    {
        QSettings().setValue(QStringLiteral("app/measurementUnit"), QLatin1String(unit));
    }
    ~DisplayUnitScope() { QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("mm")); }
    DisplayUnitScope(const DisplayUnitScope&) = delete;
    DisplayUnitScope& operator=(const DisplayUnitScope&) = delete;
};

} // namespace testsupport

#pragma once

#include "infrastructure/logging/viewer/LogEventCatalog.h"

#include <gtest/gtest.h>

namespace testsupport {

inline const QString kShippedLogEventCatalog = QStringLiteral(":/src/resources/log_event_catalog.json");

/// The catalogue the program ships, loaded once per test binary; a load
/// failure fails the test that first asks for it.
inline const infrastructure::logging::viewer::LogEventCatalog& shippedLogEventCatalog()
{
    static const infrastructure::logging::viewer::LogEventCatalog catalog = [] {
        infrastructure::logging::viewer::LogEventCatalog c;
        QString error;
        EXPECT_TRUE(c.loadFromFile(kShippedLogEventCatalog, &error)) << error.toStdString();
        return c;
    }();
    return catalog;
}

} // namespace testsupport

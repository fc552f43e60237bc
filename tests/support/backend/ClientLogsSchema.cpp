#include "ClientLogsSchema.h"

#include "TestBackend.h"

namespace testbackend {

void installClientLogsSchema(TestBackend& backend)
{
    backend.addBucket(QStringLiteral("client-logs"));
    backend.allowAnonymousUploads(QStringLiteral("client-logs"));
    backend.addTable(TableSpec {QStringLiteral("client_logs"), {}, {}, {}});
    backend.addTable(TableSpec {QStringLiteral("user_events"), {QStringLiteral("client_event_id")}, {},
        TestBackend::ownedBy(QStringLiteral("user_id"))});
}

} // namespace testbackend

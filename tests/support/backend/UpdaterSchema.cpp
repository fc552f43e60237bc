#include "UpdaterSchema.h"

#include "AccessRules.h"
#include "TestBackend.h"

namespace testbackend {

void installUpdaterSchema(TestBackend& backend)
{
    // Release packages: downloaded by "anyone", published by the platform administrators.
    backend.addBucket(QStringLiteral("releases"), true);
    backend.setBucketRules(
        QStringLiteral("releases"), rules::anyoneObject(), rules::platformAdminObject(backend), true);
}

} // namespace testbackend

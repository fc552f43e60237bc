#include "UpdaterSchema.h"

#include "TestBackend.h"

namespace testbackend {

void installUpdaterSchema(TestBackend& backend)
{
    backend.addBucket(QStringLiteral("releases"), true);
}

} // namespace testbackend

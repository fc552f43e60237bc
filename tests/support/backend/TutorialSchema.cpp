#include "TutorialSchema.h"

#include "AccessRules.h"
#include "TestBackend.h"

namespace testbackend {

void installTutorialSchema(TestBackend& backend)
{
    // The tours' media: read by every signed-in user, kept by the platform administrators.
    backend.addBucket(QStringLiteral("tutorial-media"), false);
    backend.setBucketRules(
        QStringLiteral("tutorial-media"), rules::signedInObject(), rules::platformAdminObject(backend));
}

QString tutorialDemoSeedPath()
{
    return QStringLiteral(ORTIVEX_TEST_BACKEND_DATA "/demo-tutorial.json");
}

} // namespace testbackend

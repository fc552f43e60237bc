#include "TutorialSchema.h"

#include "TestBackend.h"

namespace testbackend {

void installTutorialSchema(TestBackend& backend)
{
    backend.addBucket(QStringLiteral("tutorial-media"), false);
}

QString tutorialDemoSeedPath()
{
    return QStringLiteral(ORTIVEX_TEST_BACKEND_DATA "/demo-tutorial.json");
}

} // namespace testbackend

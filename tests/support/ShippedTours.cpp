#include "support/ShippedTours.h"

#include "resources/Resources.h"
#include "tutorial/TutorialProgress.h"

#include <QDir>

namespace testsupport {

void skipShippedTours(const QStringList& except)
{
    ortivex::initResources();
    ortivex::tutorial::QSettingsTutorialRepository repository(
        QStringLiteral("Ortivex"), QStringLiteral("Tutorial"));
    const QStringList flows = QDir(QStringLiteral(":/src/resources/tutorial"))
                                  .entryList({QStringLiteral("*-flow.json")}, QDir::Files);
    for (const QString& file : flows) {
        if (except.contains(file.chopped(5)))
            continue;
        ortivex::tutorial::TutorialProgress progress;
        progress.flowId = file.chopped(5).toStdString();
        progress.status = ortivex::tutorial::TutorialStatus::Skipped;
        repository.saveProgress(progress);
    }
    repository.flushPending();
}

} // namespace testsupport

#pragma once

#include <QStringList>

namespace testsupport {

/// Marks every guided tour shipped under ":/src/resources/tutorial/" as
/// skipped in the tutorial progress store (organisation "Ortivex", application
/// "Tutorial") of the current settings location. A workspace opened afterwards
/// then starts no tour of its own, so its overlay does not cover the panels a
/// test drives. Tests that exercise a tour run their own orchestrator or name
/// its flow in `except` (file names without ".json"), whose stored progress
/// is left untouched. Main thread; call after the test's settings location
/// is in place.
void skipShippedTours(const QStringList& except = {});

} // namespace testsupport

#pragma once

#include <QString>

namespace testbackend {

class TestBackend;

/// Declares the storage the guided tours read: the private bucket
/// "tutorial-media" with "manifest.json" and the media it lists, served to
/// signed-in users under /storage/v1/object/authenticated/tutorial-media/,
/// written by platform administrators only.
void installTutorialSchema(TestBackend& backend);

/// The demo seed of the tutorial media (demo-tutorial.json: the manifest, a
/// still, a clip's frame strip and a sample mesh), for tests that read it.
QString tutorialDemoSeedPath();

} // namespace testbackend

/*
 * Defines one connector method that connects nothing and ignores its arguments.
 */
#include "infrastructure/connections/UiBackendConnectors.h"

namespace infrastructure::splint {

void SplintUiBackendConnector::wireFingerRotationSelectionFlow(WorkspaceTemplate*, GlobalContext*, QObject*) {}

} // namespace infrastructure::splint

#include "infrastructure/connections/UiBackendConnectors.h"

namespace infrastructure::hsd {

void HsdUiBackendConnector::wireHinge(WorkspaceTemplate*, GlobalContext*, QObject*) {}
void HsdUiBackendConnector::wireHole(WorkspaceTemplate*, GlobalContext*, QObject*) {}
void HsdUiBackendConnector::wireLid(WorkspaceTemplate*, GlobalContext*, QObject*) {}
void HsdUiBackendConnector::wireFlatten(WorkspaceTemplate*, GlobalContext*, QObject*) {}
void HsdUiBackendConnector::wireCranial(WorkspaceTemplate*, GlobalContext*, QObject*) {}
void HsdUiBackendConnector::wireProductTools(WorkspaceTemplate*, GlobalContext*, QObject*) {}
void HsdUiBackendConnector::wireBridges(WorkspaceTemplate*, GlobalContext*, QObject*) {}

} // namespace infrastructure::hsd

namespace infrastructure::splint {

void SplintUiBackendConnector::wireFingerRotationSelectionFlow(WorkspaceTemplate*, GlobalContext*, QObject*) {}

} // namespace infrastructure::splint

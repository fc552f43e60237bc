#include "shell/UpdateManager.h"

UpdateManager::UpdateManager(QObject* parent)
    : QObject(parent)
{
}

void UpdateManager::enforceRegistryConsistency() {}

void UpdateManager::registerScheduledTask() {}

void UpdateManager::installClickToRunShortcuts() {}

void UpdateManager::checkOnLaunch() {}

/*
 * Connects the managers to the registry before the shell receives it; a null registry leaves the
 * shell untouched.
 */
#include "app/PatientRegistrySetup.h"

#include "domain/QmlPatientRegistry.h"
#include "shell/AppShellWindow.h"

#include <QPointer>

namespace application {

void installPatientRegistry(AppShellWindow& shell, QmlPatientRegistry* registry,
    domain::PatientsManager* patients, UserManager* users, AuthManager* auth)
{
    if (!registry)
        return;
    registry->setUserManager(users);
    registry->setAuthManager(auth);
    registry->setPatientsManager(patients);
    shell.setPatientRegistry(registry);
    // The weak pointer makes a selection after the registry's destruction do nothing.
    QPointer<QmlPatientRegistry> target(registry);
    shell.setPatientSelector([target](const QString& patientId) {
        if (target)
            target->ensureCurrentPatient(patientId);
    });
}

} // namespace application

// The app hands the shell its patient registry: opening a workspace for a
// patient makes that patient the registry's and the patients manager's
// current one; training cases and the developer id leave it alone.
#include "app/PatientRegistrySetup.h"

#include "core/EventBus.h"
#include "domain/PatientsManagerImpl.h"
#include "domain/QmlPatientRegistry.h"
#include "shell/AppShellWindow.h"

#include <gtest/gtest.h>

TEST(PatientRegistrySetup, OpeningAWorkspaceSelectsItsPatient)
{
    EventBus bus;
    auto patients = domain::createPatientsManager(&bus, nullptr, nullptr);
    QmlPatientRegistry registry;
    AppShellWindow shell;
    application::installPatientRegistry(shell, &registry, patients.get(), nullptr);

    struct Case {
        const char* patientId;
        const char* variant;
        const char* current; // afterwards
    };
    const Case cases[] = {
        {"p1", "", "p1"},
        {"p2", "training", "p1"},
        {"dev", "", "p1"},
        {"p2", "3d", "p2"},
        {"", "", "p2"},
    };
    for (const Case& c : cases) {
        // An unknown workspace creates nothing: only the patient step runs.
        shell.onOpenWidgetWorkspace(QStringLiteral("No such workspace"), c.patientId, c.variant);
        EXPECT_EQ(registry.currentPatient().value("id").toString(), c.current)
            << c.patientId << " " << c.variant;
        EXPECT_EQ(patients->getCurrentPatientId(), c.current);
    }
}

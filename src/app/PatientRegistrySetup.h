#pragma once

class AppShellWindow;
class AuthManager;
class QmlPatientRegistry;
class UserManager;
namespace domain {
class PatientsManager;
}

namespace application {

/// Connects the patient registry to the user manager, the authentication
/// client (which renews an expired token; may be null) and the patients
/// manager and hands it to the shell window: registered as the QML singleton
/// "PatientRegistry" when the shell page loads, and told about the patient of
/// every workspace the shell opens (the shell's patient selector).
/// Call before AppShellWindow::initializeShell. Pointers are not owned.
void installPatientRegistry(AppShellWindow& shell, QmlPatientRegistry* registry,
    domain::PatientsManager* patients, UserManager* users, AuthManager* auth = nullptr);

} // namespace application

#pragma once

class UserManager;

namespace application {

/// Fills the services the cranial report dialogs (ui) take from the areas
/// above them: the report file pseudonymisation, the background
/// maximum-circumference scan and the registry prefill (the patient
/// registry's current patient and the signed-in clinic's name; empty while
/// `users` is null); also the helmet clinical report's PDF writer and
/// anonymisation switch for the helmet connector. `users` may be null and
/// must outlive the installed services.
void installCranialReportServices(UserManager* users);

} // namespace application

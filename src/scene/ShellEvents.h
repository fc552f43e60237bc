#pragma once

#include <string>

/// The user signed out in the shell. The user manager forgets the user, the
/// application returns to the welcome page and the event log records it.
struct LogoutRequestedEvent {};

/// Published when the current patient changes (by the shell when it opens a
/// workspace, and by the patients manager).
struct CurrentPatientChangedEvent {
    /// The new patient's id: "training" in a training case, empty for none.
    std::string patientId;
};

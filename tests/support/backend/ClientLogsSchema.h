#pragma once

namespace testbackend {

class TestBackend;

/// Declares what the program's client logging writes to, with the rules the
/// backend's policies have:
/// - bucket "client-logs": sealed log files as <device>/<yyyy-MM-dd>/<file>,
///   created by the anonymous role (uploads work before sign-in), never
///   replaced (an existing object answers 400 "Duplicate");
/// - client_logs (device_id, launch_id, app_version, platform, severity,
///   event_type, client_ts, user_id, data): diagnostics rows, written by
///   every caller, the anonymous role included;
/// - user_events (user_id, session_id, event_type, client_event_id,
///   timestamp, data): telemetry rows, written by a signed-in user for
///   themself only; client_event_id is unique, so a row that arrives twice
///   is refused the second time.
void installClientLogsSchema(TestBackend& backend);

} // namespace testbackend

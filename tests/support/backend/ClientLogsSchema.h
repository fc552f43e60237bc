#pragma once

namespace testbackend {

class TestBackend;

/// Declares what the program's client logging writes to, with their rules
/// (AccessRules.h):
/// - bucket "client-logs": sealed log files as <device>/<yyyy-MM-dd>/<file>,
///   uploaded by signed-in users into a device folder that no other clinic's
///   user wrote into, never replaced (an existing object answers 400
///   "Duplicate", a PUT or upsert 403); each object keeps its writer, listed
///   as "owner"; read and listed by platform administrators only;
/// - client_logs (device_id, launch_id, app_version, platform, severity,
///   event_type, client_ts, user_id, tenant_id, data): diagnostics rows,
///   written by a signed-in user for themself (user_id theirs or none) and
///   given the writer's clinic; read by that clinic's active members; never
///   changed or deleted through the API;
/// - user_events (user_id, session_id, event_type, client_event_id,
///   timestamp, data): telemetry rows, written by a signed-in user for
///   themself only; client_event_id is unique, so a row that arrives twice
///   is refused the second time.
void installClientLogsSchema(TestBackend& backend);

} // namespace testbackend

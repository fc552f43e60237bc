#pragma once

namespace testbackend {

class TestBackend;

/// Declares what platform administrators use to read client logs back:
/// - platform_admins (user_id): the users who are platform administrators;
///   a signed-in user sees only their own row; the list is seeded, nobody
///   writes it through the API;
/// - log_private_keys (private_key): the recipient key pair's secret half as
///   64 hexadecimal digits (the first row counts); no caller can read it
///   through the tables;
/// - rpc/platform_yoneticisi_mi: true for a platform administrator, else false;
/// - rpc/log_ozel_anahtari: the secret key as a JSON string, for
///   administrators only (403 "42501" for others, 400 "P0002" when no key
///   is set).
/// Expired tokens are refused by the engine before a procedure runs.
void installLogAdminSchema(TestBackend& backend);

} // namespace testbackend

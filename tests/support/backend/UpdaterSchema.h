#pragma once

namespace testbackend {

class TestBackend;

/// What the updater reads besides the release table (app_versions, declared
/// with the clinic tables): the public bucket "releases", from which release
/// packages are downloaded as
/// <base>/storage/v1/object/public/releases/<file>, without key or bearer;
/// published (created, never replaced) by platform administrators only.
void installUpdaterSchema(TestBackend& backend);

} // namespace testbackend

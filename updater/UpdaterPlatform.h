#pragma once

// What the updater asks of the machine, in one place: its arguments, the
// folder of its executable, the processor, the default install place, the
// private temporary folder, and the tools the swap script and the bundle
// opener use. On macOS these are the system's own places and tools; on other
// systems the same questions are answered by small stand-ins (a bundle is a
// folder with Contents/Info.plist and Contents/MacOS/Ortivex; the script's
// tools are the sub-commands of "ortivex-update-tools" beside the updater).
//
// Threading: the overrides are set by tests before any work starts and only
// read afterwards; every function may run on any thread.

#include "core/update/ReleaseSignature.h"

#include <QString>
#include <QStringList>

#include <optional>

class QNetworkRequest;

namespace updater {

/// Values tests put in place of the process's own. Unset: the process's value.
struct PlatformOverrides {
    std::optional<QStringList> arguments; ///< program name first, as QCoreApplication gives them
    std::optional<QString> executableDir; ///< folder of the updater's executable
    std::optional<QString> cpuArchitecture; ///< as QSysInfo::currentCpuArchitecture names it
    std::optional<QString> toolsPath; ///< the stand-in tools script (not on macOS)
};
PlatformOverrides& platformOverrides();

QStringList updaterArguments();
QString updaterExecutableDir();
QString machineArchitecture();

/// "/Applications" on macOS; elsewhere a per-user folder (the user's data
/// location + "/OrtivexLabs/Applications"), so that an updater run outside a
/// bundle never creates folders at the file-system root.
QString applicationsFolder();
/// applicationsFolder() + "/Ortivex.app".
QString canonicalAppPath();

/// The folder for the package, the extraction folder, the swap script and its
/// status file. macOS: the per-user temporary location. Elsewhere the shared
/// temporary folder is open to every account, so a folder of this user inside
/// it ("ortivex-update-<uid>", mode 0700) is used; it is refused (empty result)
/// when it is a link or belongs to someone else, or cannot be made private.
QString privateTempFolder();

/// The stand-in tools script; empty on macOS, where the system tools are used.
QString standInTools();

/// Starts the bundle's application detached ("open <bundle>" on macOS). Returns
/// whether the start succeeded.
bool openBundle(const QString& bundlePath);

/// The tests' build only: appends `line` to the file ORTIVEX_UPDATER_TEST_RECORD
/// names (when set), so a test in another process can follow the run's
/// phases; the shipped build records nothing.
void recordTestPhase(const QString& line);
/// The tests' build with ORTIVEX_UPDATER_TEST_RECORD set: whether the updater
/// closes itself after a failed download (its window would wait for the user).
bool closesAfterFailureForTests();

/// The release keys packages and release rows must be signed with: the
/// built-in ones (ORTIVEX_RELEASE_PUBLIC_KEYS); the tests' build trusts the
/// tests' key in their place.
signedrelease::PublicKeys trustedReleaseKeys();

/// A test build trusts the certificates of the PEM file named by
/// ORTIVEX_UPDATER_TEST_CA_FILE besides the system store; the shipped updater
/// changes nothing here.
void applyTestTrust(QNetworkRequest& request);

} // namespace updater

#pragma once

// The swap script: the bash program that replaces the installed bundle after
// the updater has handed over, and the helpers around it (quoting, finding the
// new bundle and the package root, reading its status word). Pure functions of
// their inputs and the file system; reentrant.

#include <QString>

/// `text` in single quotes, each ' written as '\'' : bash reads back exactly
/// `text`, whatever it holds (blanks, $, quotes, line feeds).
QString shellQuote(const QString& text);

/// What the script's variable block holds.
struct SwapScriptValues {
    QString updaterName = QStringLiteral("OrtivexUpdater");
    QString srcApp; ///< the new bundle in the unpacked package
    QString dstApp; ///< the bundle to replace or create
    QString legacyApp; ///< a copy to remove after success; empty when none
    QString srcRoot; ///< the package root, removed by the script on every exit
    QString expectVer; ///< the release's version; empty: not checked. Compared with the bundle's
                       ///< by numeric triple ("v1.6", "1.6+build" and "1.6.0" are one version);
                       ///< a bundle without a version is refused
    QString expectArch; ///< the machine's architecture; empty: not checked
    /// The running program's process id (programPid()), the only process the
    /// script waits for and ends, and only while its command is the program's
    /// ("Ortivex"); 0: none, nothing is ended.
    qint64 appPid = 0;
    bool autoMode = false;
    int minIdleSeconds = 300; ///< inactivity needed before an automatic swap
    int maxWaitSeconds = 21600; ///< how long an automatic run waits for it
    QString statusFile;
    QString canonicalApp;
    /// The stand-in tools script that answers for the macOS tools; empty: the
    /// system's PlistBuddy, lipo, file, ioreg, xattr and open.
    QString standInTools;
};

/// The whole script: "#!/bin/bash", "set +e", the variable block, the body.
QString swapScriptText(const SwapScriptValues& values);

/// True when a file or folder name is a bundle's: it ends with ".app", in any case.
bool isBundleName(const QString& name);

/// The new bundle under `packageRoot`: the root itself when it is a bundle
/// folder, else the first bundle among its sub-folders or their sub-folders
/// (visible folders, by name without regard to case, each entry searched
/// before the next). Empty when none within two levels.
QString findNewBundle(const QString& packageRoot);

/// The extraction folder's single top-level folder when it is alone there
/// (hidden entries and "__MACOSX" left out), else the extraction folder.
QString findPackageRoot(const QString& extractFolder);

enum class SwapOutcome { Pending, Succeeded, Deferred, Failed };

/// The status file's content, trimmed: "ok" succeeded, "defer" deferred (the
/// script postponed the swap to a later check: nothing was installed), a text
/// that begins with "fail" failed, anything else (empty included) is pending.
SwapOutcome swapOutcomeFromStatus(const QString& content);

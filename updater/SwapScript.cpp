/*
 * Builds the bash script that swaps the installed bundle and supplies the helpers used before and
 * after it runs. findPackageRoot() and findNewBundle() locate what goes into SwapScriptValues,
 * swapScriptText() turns those values into quoted assignments ahead of a fixed body, and
 * swapOutcomeFromStatus() reads the word the body leaves in the status file. The body copies the
 * new bundle beside the live one and checks version and architecture there; only then does it end
 * the program and rename the bundles. It keeps the old bundle until the new one is in place and,
 * where a relaunch is due, has opened.
 */
#include "SwapScript.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

QFileInfoList visibleFolders(const QString& path)
{
    // Hidden folders are left out because QDir::Hidden is not given. The fixed sort order makes
    // findNewBundle() pick the same bundle each time when a package holds several.
    return QDir(path).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

// A bash array holding one tool's command: the system tool, or the stand-in
// script with the tool's sub-command.
QString toolLine(const char* variable, const QString& standIn, const char* macTool, const char* subCommand)
{
    const QString command = standIn.isEmpty() || !subCommand
        ? shellQuote(QString::fromLatin1(macTool))
        : shellQuote(standIn) + u' ' + shellQuote(QString::fromLatin1(subCommand));
    // Both places are filled by one arg() call, so a path that itself contains "%1" or "%2" is not
    // substituted again.
    return QStringLiteral("%1=(%2)").arg(QLatin1String(variable), command);
}

// Everything the script does; the variable block above it holds every value
// that comes from outside, quoted. The body itself expands variables only in
// double quotes and never evaluates text.
const char* const kBody = R"BODY(
LOG="${TMPDIR:-/tmp}/ortivex_update.log"
SELF="$0"
[ -n "$STATUS" ] || STATUS="${TMPDIR:-/tmp}/ortivex_update.status"
[ -n "$CANONICAL_APP" ] || CANONICAL_APP="/Applications/Ortivex.app"
NEW_APP=""
WAS_RUNNING=0
RELAUNCH=0
GOT_VER=""
GOT_ARCHS=""
waited=0

log() { echo "[$(date '+%Y-%m-%d %H:%M:%S')] $*" >> "$LOG" 2>/dev/null; }
cleanup() {
    [ -n "$NEW_APP" ] && rm -rf "$NEW_APP" 2>/dev/null
    [ -n "$SRC_ROOT" ] && rm -rf "$SRC_ROOT" 2>/dev/null
    rm -f "$SELF" 2>/dev/null
}
fail() { log "$*"; echo "fail" > "$STATUS"; cleanup; exit 1; }
# Only the program's process the updater was handed counts, never another
# process of that name (of this user or, run as root, of any other), and only
# while it still runs the program (a process id is reused once it has ended).
app_running() {
    [ "$APP_PID" -gt 0 ] 2>/dev/null && kill -0 "$APP_PID" 2>/dev/null || return 1
    case "$(basename -- "$(ps -p "$APP_PID" -o comm= 2>/dev/null)")" in
        Ortivex|QOrtivexApp) return 0 ;;
        *) return 1 ;;
    esac
}
# Waits up to $1 seconds for the handed process to end.
wait_for_exit() {
    local n=$(($1 * 4))
    while [ "$n" -gt 0 ] && app_running; do sleep 0.25; n=$((n - 1)); done
}
# A version as its numeric triple "major.minor.patch": one leading v/V dropped,
# anything from the first + or - cut, missing parts 0, leading zeros dropped.
# A text that is no version is printed unchanged.
version_triple() {
    local rest="$1" a b c
    rest="${rest#[vV]}"
    rest="${rest%%[+-]*}"
    if [[ ! "$rest" =~ ^[0-9]{1,9}(\.[0-9]{1,9}){0,2}$ ]]; then
        printf '%s\n' "$1"
        return
    fi
    IFS=. read -r a b c <<< "$rest"
    echo "$((10#$a)).$((10#${b:-0})).$((10#${c:-0}))"
}
idle_sec() {
    local ns
    ns="$("${IOREG[@]}" -c IOHIDSystem 2>/dev/null | grep HIDIdleTime | head -n 1 | awk '{print $NF}')"
    case "$ns" in
        ''|*[!0-9]*) echo 0 ;;
        *) awk -v ns="$ns" 'BEGIN { printf "%d\n", ns / 1000000000 + 0.5 }' ;;
    esac
}

case "$DST_APP" in
    */AppTranslocation/*)
        log "dst is Gatekeeper translocation — installing to $CANONICAL_APP"
        DST_APP="$CANONICAL_APP" ;;
esac
DST_PARENT="$(dirname "$DST_APP")"
NEW_APP="${DST_APP}.new"
OLD_APP="${DST_APP}.old"
log "=== macOS update ${EXPECT_VER}: dst=$DST_APP legacy=${LEGACY_APP:-none} auto=$AUTO ==="

# The automatic updater quits once this script has started: wait for it.
if [ "$AUTO" = "1" ]; then
    i=0
    while [ "$i" -lt 30 ]; do
        pgrep -x "$UPDATER_NAME" >/dev/null 2>&1 || break
        sleep 1
        i=$((i + 1))
    done
fi

# Stage beside the live bundle while the application may still run: the slow
# copy costs no downtime.
mkdir -p "$DST_PARENT" || fail "mkdir parent failed ($DST_PARENT)"
rm -rf "$NEW_APP" "$OLD_APP"
if command -v "${DITTO[0]}" >/dev/null 2>&1; then
    "${DITTO[@]}" "$SRC_APP" "$NEW_APP"
else
    cp -R "$SRC_APP" "$NEW_APP"
fi
copied=$?
if [ "$copied" -ne 0 ] || [ ! -x "$NEW_APP/Contents/MacOS/Ortivex" ]; then
    fail "stage copy failed or no executable in new bundle — live app untouched"
fi

if [ -n "$EXPECT_VER" ]; then
    GOT_VER="$("${PLISTBUDDY[@]}" -c "Print :CFBundleShortVersionString" "$NEW_APP/Contents/Info.plist" 2>/dev/null)"
    # A package that does not say its version is not the release it claims to be.
    [ -n "$GOT_VER" ] || fail "the package holds no version (expected $EXPECT_VER) — abort"
    if [ "$(version_triple "$GOT_VER")" != "$(version_triple "$EXPECT_VER")" ]; then
        fail "version mismatch: expected $EXPECT_VER, package holds $GOT_VER — abort"
    fi
fi

# Before anything destructive. A tool that reports nothing is no mismatch.
if [ -n "$EXPECT_ARCH" ]; then
    GOT_ARCHS="$("${LIPO[@]}" -archs "$NEW_APP/Contents/MacOS/Ortivex" 2>/dev/null)"
    [ -n "$GOT_ARCHS" ] || GOT_ARCHS="$("${FILE_TOOL[@]}" -b "$NEW_APP/Contents/MacOS/Ortivex" 2>/dev/null)"
    if [ -z "$GOT_ARCHS" ]; then
        log "architecture undetectable - continuing"
    elif [[ "$GOT_ARCHS" == *"$EXPECT_ARCH"* ]]; then
        :
    elif [[ "$EXPECT_ARCH" == *arm* ]] && [[ "$GOT_ARCHS" == *x86_64* || "$GOT_ARCHS" == *i386* ]]; then
        :
    else
        fail "architecture mismatch: need $EXPECT_ARCH, package is $GOT_ARCHS - abort"
    fi
fi

if app_running; then WAS_RUNNING=1; else WAS_RUNNING=0; fi
if [ "$WAS_RUNNING" = "1" ] || [ "$AUTO" != "1" ]; then RELAUNCH=1; else RELAUNCH=0; fi

# Never take the application from a user who is working with it.
if [ "$AUTO" = "1" ] && [ "$WAS_RUNNING" = "1" ]; then
    waited=0
    while [ "$waited" -lt "$MAX_WAIT" ]; do
        [ "$(idle_sec)" -ge "$MIN_IDLE" ] && break
        sleep 30
        waited=$((waited + 30))
    done
    if [ "$(idle_sec)" -lt "$MIN_IDLE" ]; then
        log "user active for ${MAX_WAIT}s — deferring to the next check"
        echo "defer" > "$STATUS"
        cleanup
        exit 0
    fi
fi

if app_running; then
    # Started from the program, the program quits by itself: give it the time.
    [ "$AUTO" = "1" ] || wait_for_exit 20
    if app_running; then
        kill -TERM "$APP_PID" >/dev/null 2>&1
        wait_for_exit 15
    fi
    if app_running; then
        fail "app would not quit — abort, live app untouched"
    fi
fi

if [ -d "$DST_APP" ]; then
    if ! mv "$DST_APP" "$OLD_APP"; then
        [ "$RELAUNCH" = "1" ] && "${OPEN[@]}" "$DST_APP" >/dev/null 2>&1
        fail "mv live->old failed"
    fi
fi
if ! mv "$NEW_APP" "$DST_APP"; then
    log "mv new->live failed — restoring old"
    [ -d "$OLD_APP" ] && mv "$OLD_APP" "$DST_APP"
    [ "$RELAUNCH" = "1" ] && [ -d "$DST_APP" ] && "${OPEN[@]}" "$DST_APP" >/dev/null 2>&1
    fail "mv new->live failed"
fi

"${XATTR[@]}" -dr com.apple.quarantine "$DST_APP" >/dev/null 2>&1

# A bundle that will not launch is worse than the old one.
if [ "$RELAUNCH" = "1" ]; then
    if ! "${OPEN[@]}" "$DST_APP" >/dev/null 2>&1; then
        log "open failed — rolling back"
        rm -rf "$DST_APP"
        if [ -d "$OLD_APP" ]; then
            mv "$OLD_APP" "$DST_APP"
            "${OPEN[@]}" "$DST_APP" >/dev/null 2>&1
        fi
        fail "open failed — rolled back"
    fi
fi

if [ -n "$LEGACY_APP" ] && [ "$LEGACY_APP" != "$DST_APP" ] && [ -d "$LEGACY_APP" ]; then
    rm -rf "$LEGACY_APP" && log "removed version-stamped bundle $LEGACY_APP"
fi

log "swap ok -> $DST_APP ($EXPECT_VER)"
rm -rf "$OLD_APP" 2>/dev/null
echo "ok" > "$STATUS"
cleanup
exit 0
)BODY";

} // namespace

QString shellQuote(const QString& text)
{
    QString quoted = text;
    // Inside single quotes bash has no escape, so the quote is closed, an escaped ' is added and a
    // new quote is opened: it's becomes 'it'\''s'. An empty text gives '', which keeps the
    // assignment valid.
    quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return u'\'' + quoted + u'\'';
}

// Values reach the script only as assignments, so the body never has to be edited for a given
// update. It treats them by its own rules: versions are compared as triples, where "v1.06+7" and
// "1.6" both become 1.6.0, and a machine that expects arm also accepts a package holding only
// x86_64 or i386, but not the reverse. An automatic run checks for inactivity every 30 seconds, so
// the default limit of 21600 allows 720 waits before it writes "defer".
QString swapScriptText(const SwapScriptValues& v)
{
    // Every text goes through shellQuote(); the numbers and the 0/1 flag are formatted here and
    // need no quotes. The names have to match those the body reads. Empty values have a meaning
    // there: no LEGACY_APP removes nothing extra, no EXPECT_VER or EXPECT_ARCH skips that check,
    // and an empty STATUS or CANONICAL_APP is replaced by a default path. SRC_ROOT is deleted with
    // rm -rf when the script finishes, so it must name a folder that belongs to the package alone.
    const QStringList block {
        QStringLiteral("UPDATER_NAME=") + shellQuote(v.updaterName),
        QStringLiteral("SRC_APP=") + shellQuote(v.srcApp),
        QStringLiteral("DST_APP=") + shellQuote(v.dstApp),
        QStringLiteral("LEGACY_APP=") + shellQuote(v.legacyApp),
        QStringLiteral("SRC_ROOT=") + shellQuote(v.srcRoot),
        QStringLiteral("EXPECT_VER=") + shellQuote(v.expectVer),
        QStringLiteral("EXPECT_ARCH=") + shellQuote(v.expectArch),
        QStringLiteral("APP_PID=%1").arg(v.appPid),
        QStringLiteral("AUTO=") + (v.autoMode ? u'1' : u'0'),
        QStringLiteral("MIN_IDLE=%1").arg(v.minIdleSeconds),
        QStringLiteral("MAX_WAIT=%1").arg(v.maxWaitSeconds),
        QStringLiteral("STATUS=") + shellQuote(v.statusFile),
        QStringLiteral("CANONICAL_APP=") + shellQuote(v.canonicalApp),
        // The tools of the body; "ditto" is always the system's (cp -R when absent).
        toolLine("PLISTBUDDY", v.standInTools, "/usr/libexec/PlistBuddy", "plistbuddy"),
        toolLine("DITTO", v.standInTools, "ditto", nullptr),
        toolLine("LIPO", v.standInTools, "lipo", "lipo"),
        toolLine("FILE_TOOL", v.standInTools, "file", "file"),
        toolLine("IOREG", v.standInTools, "ioreg", "ioreg"),
        toolLine("XATTR", v.standInTools, "xattr", "xattr"),
        toolLine("OPEN", v.standInTools, "open", "open"),
    };
    // The assignments have to precede the body, which tests STATUS and CANONICAL_APP in its first
    // lines. "set +e" lets the script run on after a failing command: the body checks the results
    // that matter and restores the old bundle itself, whereas stopping at the first error could
    // leave it between the two renames.
    return QStringLiteral("#!/bin/bash\nset +e\n") + block.join(u'\n') + u'\n' + QString::fromUtf8(kBody);
}

bool isBundleName(const QString& name)
{
    return name.endsWith(QLatin1String(".app"), Qt::CaseInsensitive);
}

QString findNewBundle(const QString& packageRoot)
{
    // Covers the case where findPackageRoot() has returned the bundle itself, because the .app was
    // the only folder in the archive.
    const QFileInfo root(packageRoot);
    if (isBundleName(root.fileName()) && root.isDir())
        return root.absoluteFilePath();
    for (const QFileInfo& entry : visibleFolders(packageRoot)) {
        if (isBundleName(entry.fileName()))
            return packageRoot + u'/' + entry.fileName();
        // Goes into one folder before looking at the next: with A/X.app and B.app under the root,
        // A/X.app is found first. Nothing deeper than this level is searched.
        for (const QFileInfo& inner : visibleFolders(entry.absoluteFilePath())) {
            if (isBundleName(inner.fileName()))
                return inner.absoluteFilePath();
        }
    }
    return {};
}

QString findPackageRoot(const QString& extractFolder)
{
    const QDir top(extractFolder);
    QStringList folders = top.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Archives made on macOS may carry this side folder; counted, it would make a package with one
    // real folder look like two.
    folders.removeAll(QStringLiteral("__MACOSX"));
    const bool noFiles = top.entryList(QDir::Files).isEmpty();
    // With "Ortivex-1.6" and "__MACOSX" the result is the Ortivex-1.6 folder. One visible file
    // beside it, or a second folder, makes the extraction folder itself the root, so that nothing
    // at the top level is missed.
    if (folders.size() == 1 && noFiles)
        return extractFolder + u'/' + folders.first();
    return extractFolder;
}

SwapOutcome swapOutcomeFromStatus(const QString& content)
{
    // The script writes the word with echo, which adds a line feed.
    const QString word = content.trimmed();
    if (word == QLatin1String("ok"))
        return SwapOutcome::Succeeded;
    if (word == QLatin1String("defer"))
        return SwapOutcome::Deferred;
    // Matched by prefix, unlike the two words above, so "fail" followed by further text is still a
    // failure.
    if (word.startsWith(QLatin1String("fail")))
        return SwapOutcome::Failed;
    // An empty text lands here as well, so a caller reading before the script has finished sees a
    // swap still under way. A script that ended without writing a word looks the same.
    return SwapOutcome::Pending;
}

/*
 * Walks a storage bucket of sealed logs over HTTP, decrypts the files it finds and reports the
 * outcome through signals. A download run goes from beginRun to fetchPrivateKey, then nextListing
 * expands the prefix queue into a file queue, and processNextFile fetches the files one at a time
 * and hands them to submitDecrypt. A memory run fills the file queue itself and enters nextListing
 * with no prefixes. Both end in finishRun, which moves the run generation on so that late replies
 * and decryption results no longer match. Browsing and the administrator check work outside runs,
 * with generations of their own, but browsing shares the uploader map that submitDecrypt reads.
 */
#include "infrastructure/logging/ClientLogAdminService.h"

#include "infrastructure/backend/BackendRequest.h"
#include "core/io/AtomicFileWrite.h"
#include "infrastructure/logging/LogAdminCodes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <utility>

namespace infrastructure::logging {

namespace {

const QString kLogBucket = QStringLiteral("client-logs");
const QString kSealedSuffix = QStringLiteral(".enc");
// Listings ask for this many entries at a time, and a page that yields this many leads to a
// request for the next one. A folder with 2300 logs is read at offsets 0, 1000 and 2000.
constexpr int kListPageSize = 1000;
constexpr int kAdminTransferTimeoutMs = 60000;
constexpr int kDecryptPoolExpiryMs = 30000;
constexpr int kMaxDays = 366;
constexpr qint64 kMaxLogFileBytes = 256LL * 1024 * 1024;

// match() also accepts a hit in the middle of a text, so each pattern passed here has to carry its
// own ^ and $ anchors.
bool matchesWhole(const QRegularExpression& pattern, const QString& text)
{
    return pattern.match(text).hasMatch();
}

// Sorting by name gives the pages a fixed order; without it, entries could repeat or go missing
// between two offsets.
QByteArray listBody(const QString& prefix, int offset)
{
    const QJsonObject body {{QStringLiteral("prefix"), prefix}, {QStringLiteral("limit"), kListPageSize},
        {QStringLiteral("offset"), offset},
        {QStringLiteral("sortBy"),
            QJsonObject {{QStringLiteral("column"), QStringLiteral("name")},
                {QStringLiteral("order"), QStringLiteral("asc")}}}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// Gives 0 when no HTTP answer arrived, for example after a refused connection. classifyError then
// has only the body to go by and ends at the network code.
int httpStatus(QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

/// The detail that goes with a failed reply's code: its error text for
/// "network", nothing for the codes that explain themselves.
QString failureDetail(const QString& code, QNetworkReply* reply)
{
    return code == logadmin::network ? backendrequest::failureText(reply) : QString();
}

void wipeBytes(QByteArray& bytes)
{
    // detach first, so a copy shared with the reply's buffer is not left behind unwiped
    bytes.detach();
    secureWipe(bytes.data(), static_cast<std::size_t>(bytes.size()));
    bytes.clear();
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

ClientLogAdminService::ClientLogAdminService(Config config, QObject* parent, QNetworkAccessManager* network)
    : QObject(parent)
    , m_config(std::move(config))
    , m_network(network ? network : new backendrequest::BackendNetwork(this))
{
    // One thread decrypts the files in the order they were submitted, so results also come back in
    // that order.
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(kDecryptPoolExpiryMs);
    // Registers the type by its full name so that Result can travel through queued signal
    // connections.
    qRegisterMetaType<Result>("infrastructure::logging::ClientLogAdminService::Result");
}

// The wait has to come before the wipe, because a running task reads m_privateKey through this
// object. Results already posted to the object are discarded with it.
ClientLogAdminService::~ClientLogAdminService()
{
    m_pool.waitForDone(-1);
    wipeKey();
}

QString ClientLogAdminService::currentToken() const
{
    return m_config.accessTokenProvider ? m_config.accessTokenProvider() : QString();
}

// The path is appended to baseUrl as it stands, so it must begin with a slash.
QNetworkRequest ClientLogAdminService::makeRequest(const QString& path, const QString& token) const
{
    QNetworkRequest request(QUrl(m_config.baseUrl + path));
    request.setRawHeader("apikey", m_config.apiKey);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setTransferTimeout(kAdminTransferTimeoutMs);
    return request;
}

// For requests of a run only: it sends the token taken in beginRun and tracks the reply so that
// finishRun can abort it. Browsing and the administrator check build their requests themselves and
// are not aborted this way.
QNetworkReply* ClientLogAdminService::postJson(const QString& path, const QByteArray& body)
{
    QNetworkRequest request = makeRequest(path, m_runToken);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply* reply = m_network->post(request, body);
    m_trackedReplies.append(reply);
    return reply;
}

// The order of the tests decides when several apply: a 403 whose body says "JWT expired" is an
// expired session, not a missing right. Database error codes in the body count whatever the
// status, so a 400 with P0002 means that the key is missing. What matches nothing, status 0
// included, is reported as a network failure.
QString ClientLogAdminService::classifyError(int status, const QByteArray& body)
{
    if (status == 401 || body.contains("JWT expired") || body.contains("PGRST301")
        || body.contains("PGRST303"))
        return logadmin::sessionExpired;
    if (status == 403 || body.contains("42501") || body.contains("yetkisiz"))
        return logadmin::notAdmin;
    if (body.contains("anahtar_yok") || body.contains("P0002"))
        return logadmin::keyMissing;
    return logadmin::network;
}

// ---- administrator check, key, browsing ----

void ClientLogAdminService::checkAdmin()
{
    // Taking a new generation makes the reply of an earlier check stale, so only the latest check
    // answers.
    const std::uint64_t generation = ++m_adminGeneration;
    const QString token = currentToken();
    if (token.isEmpty()) {
        // Emitted before checkAdmin returns, so receivers must be connected before the call.
        Q_EMIT adminChecked(false);
        return;
    }
    QNetworkRequest request = makeRequest(QStringLiteral("/rest/v1/rpc/platform_yoneticisi_mi"), token);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply* reply = m_network->post(request, QByteArrayLiteral("{}"));
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation] {
        reply->deleteLater();
        if (generation != m_adminGeneration)
            return;
        // Only the bare JSON value true counts. A failed request also gives false, so the receiver
        // cannot tell an outage from a missing right.
        const bool isAdmin = reply->error() == QNetworkReply::NoError && reply->readAll().trimmed() == "true";
        Q_EMIT adminChecked(isAdmin);
    });
}

// Runs the continuation only once the key is in m_privateKey; a failure ends the run through
// failRun instead. If the run has ended in the meantime, neither happens.
void ClientLogAdminService::fetchPrivateKey(std::function<void()> continuation)
{
    const std::uint64_t generation = m_runGeneration;
    QNetworkReply* reply
        = postJson(QStringLiteral("/rest/v1/rpc/log_ozel_anahtari"), QByteArrayLiteral("{}"));
    connect(reply, &QNetworkReply::finished, this,
        [this, reply, generation, continuation = std::move(continuation)] {
            reply->deleteLater();
            if (generation != m_runGeneration)
                return;
            QByteArray body = reply->readAll();
            if (reply->error() != QNetworkReply::NoError) {
                const QString code = classifyError(httpStatus(reply), body);
                wipeBytes(body);
                failRun(code, failureDetail(code, reply));
                return;
            }
            // Only a JSON string of 64 hexadecimal digits, blanks around it allowed.
            qsizetype begin = 0;
            // The loops narrow begin and end to the text without surrounding blanks. A 67-byte
            // body that ends in a newline gives begin 0 and end 66.
            qsizetype end = body.size();
            while (begin < end && isBlank(body.at(begin)))
                ++begin;
            while (end > begin && isBlank(body.at(end - 1)))
                --end;
            const char* text = body.constData() + begin;
            // 66 is the 64 digits plus two quotes. The length is tested first, so text[65] is read
            // only when it exists.
            m_keyLoaded = end - begin == 66 && text[0] == '"' && text[65] == '"'
                && parseHexKey(text + 1, 64, m_privateKey);
            wipeBytes(body);
            if (!m_keyLoaded) {
                // A parse that stopped halfway may have written part of the key, so the buffer is
                // cleared here too.
                wipeKey();
                failRun(logadmin::badKey, QString());
                return;
            }
            continuation();
        });
}

// Must not run while a decryption task is pending, since tasks read the key in place. It does no
// harm when no key is loaded.
void ClientLogAdminService::wipeKey()
{
    secureWipe(m_privateKey.data(), m_privateKey.size());
    m_keyLoaded = false;
}

// A body that is not a JSON array gives an empty list, which callers treat like an empty folder.
QList<ClientLogAdminService::ListEntry> ClientLogAdminService::parseListEntries(const QByteArray& body)
{
    QList<ListEntry> entries;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isArray())
        return entries;
    for (const QJsonValue value : document.array()) {
        const QJsonObject object = value.toObject();
        ListEntry entry;
        entry.name = object.value(QLatin1String("name")).toString();
        if (entry.name.isEmpty() || entry.name == QLatin1String(".emptyFolderPlaceholder"))
            continue;
        const QJsonValue id = object.value(QLatin1String("id"));
        // Folders are told from files by their id: an entry with a null or absent id is a folder.
        entry.isFolder = id.isNull() || id.isUndefined();
        const QJsonValue size
            = object.value(QLatin1String("metadata")).toObject().value(QLatin1String("size"));
        // A size that is absent or not a number becomes -1, which keeps it apart from an empty
        // file of 0 bytes.
        entry.size = size.isDouble() ? static_cast<qint64>(size.toDouble()) : -1;
        entry.owner = object.value(QLatin1String("owner")).toString();
        entries.append(entry);
    }
    return entries;
}

// Refusals are emitted before the call returns. A new browse does not supersede an earlier one, so
// receivers have to match answers by prefix; only abort drops those under way.
void ClientLogAdminService::browse(const QString& prefix)
{
    if (!isValidBrowsePrefix(prefix)) {
        Q_EMIT browseFailed(prefix, logadmin::folder, prefix);
        return;
    }
    if (currentToken().isEmpty()) {
        Q_EMIT browseFailed(prefix, logadmin::notSignedIn, QString());
        return;
    }
    // The shared list collects the entries across the chain of page replies and goes away with the
    // last handler.
    browsePage(prefix, 0, std::make_shared<QList<ListEntry>>());
}

void ClientLogAdminService::browsePage(
    const QString& prefix, int offset, std::shared_ptr<QList<ListEntry>> entries)
{
    const std::uint64_t generation = m_browseGeneration;
    // The token is read again for each page, whereas a run keeps one token from start to end.
    QNetworkRequest request
        = makeRequest(QStringLiteral("/storage/v1/object/list/") + kLogBucket, currentToken());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply* reply = m_network->post(request, listBody(prefix, offset));
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation, prefix, offset, entries] {
        reply->deleteLater();
        if (generation != m_browseGeneration)
            return;
        const QByteArray body = reply->readAll();
        if (reply->error() != QNetworkReply::NoError) {
            const QString code = classifyError(httpStatus(reply), body);
            Q_EMIT browseFailed(prefix, code, failureDetail(code, reply));
            return;
        }
        const QList<ListEntry> page = parseListEntries(body);
        for (const ListEntry& e : page) {
            // Keyed by the full object path, so that a later run can look up the uploader in
            // submitDecrypt, even a memory run that does no listing itself.
            if (!e.isFolder)
                m_owners.insert(prefix + e.name, e.owner);
        }
        *entries += page;
        if (page.size() >= kListPageSize) {
            browsePage(prefix, offset + kListPageSize, entries);
            return;
        }
        // Nothing is emitted until the last page is in. The uploader stays out of the maps and is
        // kept in m_owners only.
        QVariantList out;
        out.reserve(entries->size());
        for (const ListEntry& e : *entries)
            out.append(QVariantMap {{QStringLiteral("name"), e.name},
                {QStringLiteral("isFolder"), e.isFolder}, {QStringLiteral("size"), e.size}});
        Q_EMIT browsed(prefix, out);
    });
}

void ClientLogAdminService::abort()
{
    // Outstanding browses and checks get no answer after this, since their handlers return on the
    // old number. Their requests still run to completion.
    ++m_browseGeneration;
    ++m_adminGeneration;
    if (m_runActive) {
        // finishRun reports the end by signal and wipes the key, so the wipe below is for the idle
        // case.
        failRun(logadmin::aborted, QString());
        return;
    }
    wipeKey();
}

// ---- validators ----

bool ClientLogAdminService::isValidDeviceId(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9-]{1,128}$"));
    return matchesWhole(pattern, text);
}

bool ClientLogAdminService::isValidDateName(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    // The pattern fixes the shape and QDate the calendar: 2024-02-30 fits the pattern but is no
    // date.
    return matchesWhole(pattern, text) && QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid();
}

bool ClientLogAdminService::isValidLogFileName(const QString& text)
{
    // The first character may not be a dot, which rules out hidden names. A name such as a..b.enc
    // fits the pattern and is refused by the test for two dots.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]{0,200}\\.enc$"));
    return matchesWhole(pattern, text) && !text.contains(QLatin1String(".."));
}

bool ClientLogAdminService::isValidObjectPath(const QString& path)
{
    // Splitting must give exactly three parts, as in dev1/2024-05-01/app.enc, so a further slash
    // makes the path invalid.
    const QStringList parts = path.split(u'/');
    return parts.size() == 3 && isValidDeviceId(parts[0]) && isValidDateName(parts[1])
        && isValidLogFileName(parts[2]);
}

bool ClientLogAdminService::isValidBrowsePrefix(const QString& prefix)
{
    if (prefix.isEmpty())
        return true;
    // The closing slash is required because entry names are appended straight to the prefix.
    // "dev1/" is chopped to one part and "dev1/2024-05-01/" to two; "/" leaves one empty part,
    // which is no device id.
    if (!prefix.endsWith(u'/'))
        return false;
    const QStringList parts = prefix.chopped(1).split(u'/');
    if (parts.size() == 1)
        return isValidDeviceId(parts[0]);
    return parts.size() == 2 && isValidDeviceId(parts[0]) && isValidDateName(parts[1]);
}

// Unsuitable characters are dropped rather than refused: "ab_12 c" becomes "ab12c". If nothing
// remains, the filter is empty and admits each valid device.
QString ClientLogAdminService::normalizeDeviceFilter(const QString& text)
{
    QString out;
    for (const QChar c : text.trimmed()) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-')
            out += c;
        if (out.size() == 128)
            break;
    }
    return out;
}

QStringList ClientLogAdminService::selectDates(const QStringList& names, int days, const QDate& runDate)
{
    // The run date itself counts as one of the days: 3 days up to 2024-05-10 start at 2024-05-08.
    // Zero or fewer days leave just the run date.
    const QDate first = days > 0 ? runDate.addDays(-(std::min(days, kMaxDays) - 1)) : runDate;
    QStringList kept;
    for (const QString& name : names) {
        if (!isValidDateName(name))
            continue;
        const QDate date = QDate::fromString(name, QStringLiteral("yyyy-MM-dd"));
        if (date >= first && date <= runDate)
            kept.append(name);
    }
    // For names of the form yyyy-MM-dd, text order is also date order.
    kept.sort(Qt::CaseSensitive);
    return kept;
}

// Checking the object path first keeps its parts from leading out of the folder. For
// d1/2024-05-01/app.enc the four characters of the suffix are cut and the result ends in
// d1/2024-05-01/app.jsonl.
QString ClientLogAdminService::targetPathFor(const QString& folder, const QString& objectPath)
{
    if (folder.isEmpty() || !isValidObjectPath(objectPath))
        return {};
    const QStringList parts = objectPath.split(u'/');
    const QString name = parts[2].chopped(kSealedSuffix.size()) + QStringLiteral(".jsonl");
    return QDir(folder).filePath(parts[0] + u'/' + parts[1] + u'/' + name);
}

// ---- runs ----

bool ClientLogAdminService::download(const QString& deviceFilter, int days, const QString& folder)
{
    if (m_runActive)
        return false;
    m_deviceFilter = normalizeDeviceFilter(deviceFilter);
    m_days = std::clamp(days, 1, kMaxDays);
    // beginRun has already reported the failure by signal. True means that the call was accepted,
    // not that the run succeeded.
    if (!beginRun(folder, false))
        return true;
    // The folder is created before the key is requested, so an unusable folder ends the run
    // without the key being fetched.
    if (!folder.isEmpty() && QDir().mkpath(folder)) {
        fetchPrivateKey([this] {
            // The empty prefix is the bucket's root, from which the listing works down to devices,
            // dates and files.
            m_prefixQueue.append(QString());
            nextListing();
        });
        return true;
    }
    failRun(logadmin::folder, folder);
    return true;
}

bool ClientLogAdminService::fetchToMemory(const QStringList& remotePaths, const QStringList& localFiles)
{
    if (m_runActive)
        return false;
    m_deviceFilter.clear();
    m_days = 1;
    if (!beginRun(QString(), true))
        return true;
    for (const QString& path : remotePaths) {
        // Invalid and repeated object paths are left out silently: they count neither in total nor
        // in failed.
        if (isValidObjectPath(path) && !m_fileQueue.contains(path))
            m_fileQueue.append(path);
    }
    for (const QString& path : localFiles) {
        if (!path.isEmpty())
            m_fileQueue.append(QStringLiteral("file:") + path);
    }
    // With nothing to read the run succeeds with zero counts, and no key is requested.
    if (m_fileQueue.isEmpty())
        finishRun(true);
    else
        fetchPrivateKey([this] { nextListing(); });
    return true;
}

bool ClientLogAdminService::beginRun(const QString& folder, bool memory)
{
    ++m_runGeneration;
    m_runActive = true;
    // Set before the token test, because finishRun picks the signal to emit by this flag.
    m_memoryMode = memory;
    m_result = Result {};
    m_result.folder = folder;
    m_runFolder = folder;
    // Fixed once per run, so a run that passes midnight UTC keeps the same range of days for its
    // devices.
    m_runDate = QDateTime::currentDateTimeUtc().date();
    m_prefixQueue.clear();
    m_fileQueue.clear();
    m_listing.clear();
    m_downloadInFlight = false;
    m_nextFileIndex = 0;
    m_pendingDecrypts = 0;
    m_runToken = currentToken();
    if (m_runToken.isEmpty()) {
        failRun(logadmin::notSignedIn, QString());
        return false;
    }
    return true;
}

// Callers must return right after it: the run is over and its signal emitted by then.
void ClientLogAdminService::failRun(const QString& code, const QString& detail)
{
    m_result.code = code;
    m_result.detail = detail;
    finishRun(false);
}

void ClientLogAdminService::finishRun(bool ok)
{
    // Has to come before the aborts below. Aborting a reply emits its finished signal at once, and
    // the handler must already see a different generation, or it would treat the abort as a failed
    // request of the live run.
    ++m_runGeneration;
    // Emptying the member first keeps handlers that run during the aborts from touching the list
    // being walked. Replies already deleted show up as null pointers.
    const QList<QPointer<QNetworkReply>> replies = std::exchange(m_trackedReplies, {});
    for (const QPointer<QNetworkReply>& reply : replies) {
        if (reply && reply->isRunning())
            reply->abort();
    }
    // Decryption tasks read the key in place: wipe it only once they are done.
    m_pool.waitForDone(-1);
    wipeKey();
    m_runToken.clear();
    // The state is reset before the signal goes out, so a directly connected receiver may start
    // the next run from its slot.
    m_runActive = false;
    m_downloadInFlight = false;
    m_pendingDecrypts = 0;
    m_fileQueue.clear();
    m_prefixQueue.clear();
    m_result.ok = ok;
    if (m_memoryMode) {
        m_memoryMode = false;
        Q_EMIT memoryFetchFinished(m_result);
    } else {
        Q_EMIT finished(m_result);
    }
}

void ClientLogAdminService::nextListing()
{
    if (m_prefixQueue.isEmpty()) {
        // The total is known only once no prefix is left to expand, so progress starts here and
        // not during listing.
        m_result.total = static_cast<int>(m_fileQueue.size());
        Q_EMIT progress(0, m_result.total);
        if (m_fileQueue.isEmpty())
            finishRun(true);
        else
            processNextFile();
        return;
    }
    m_listing.clear();
    // Taking from the front while replies append at the back goes level by level: first the
    // devices, then their dates, then the files.
    listRunPage(m_prefixQueue.takeFirst(), 0);
}

void ClientLogAdminService::listRunPage(const QString& prefix, int offset)
{
    const std::uint64_t generation = m_runGeneration;
    QNetworkReply* reply
        = postJson(QStringLiteral("/storage/v1/object/list/") + kLogBucket, listBody(prefix, offset));
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation, prefix, offset] {
        reply->deleteLater();
        if (generation == m_runGeneration)
            onRunListReply(reply, prefix, offset);
    });
}

void ClientLogAdminService::onRunListReply(QNetworkReply* reply, const QString& prefix, int offset)
{
    const QByteArray body = reply->readAll();
    // A failed listing ends the run, as the file list would be incomplete; a single failed file is
    // merely counted.
    if (reply->error() != QNetworkReply::NoError) {
        const QString code = classifyError(httpStatus(reply), body);
        failRun(code, failureDetail(code, reply));
        return;
    }
    const QList<ListEntry> page = parseListEntries(body);
    for (const ListEntry& e : page) {
        if (!e.isFolder)
            m_owners.insert(prefix + e.name, e.owner);
    }
    m_listing += page;
    if (page.size() >= kListPageSize) {
        listRunPage(prefix, offset + kListPageSize);
        return;
    }
    // The number of slashes gives the level: "" is the root with devices, "d1/" holds dates and
    // "d1/2024-05-01/" holds files.
    switch (prefix.count(u'/')) {
    case 0:
        for (const ListEntry& entry : std::as_const(m_listing)) {
            if (entry.isFolder && isValidDeviceId(entry.name)
                && (m_deviceFilter.isEmpty() || entry.name.startsWith(m_deviceFilter)))
                m_prefixQueue.append(entry.name + u'/');
        }
        break;
    case 1: {
        QStringList names;
        for (const ListEntry& entry : std::as_const(m_listing)) {
            if (entry.isFolder)
                names.append(entry.name);
        }
        // selectDates also drops folder names that are no dates, so only valid dates enter the
        // prefix.
        for (const QString& date : selectDates(names, m_days, m_runDate))
            m_prefixQueue.append(prefix + date + u'/');
        break;
    }
    case 2:
        for (const ListEntry& entry : std::as_const(m_listing)) {
            // Only the suffix is tested here. A name that targetPathFor refuses is counted as
            // failed in submitDecrypt.
            if (!entry.isFolder && entry.name.endsWith(kSealedSuffix))
                m_fileQueue.append(prefix + entry.name);
        }
        break;
    default:
        break;
    }
    nextListing();
}

void ClientLogAdminService::countFailedFile()
{
    ++m_result.failed;
    Q_EMIT progress(m_result.decrypted + m_result.failed, m_result.total);
}

// Starts at most one download and returns; onFileReply calls it again. Local files need no reply
// and are handled within the loop. The run flag is tested on each pass because a receiver of
// progress may abort the run.
void ClientLogAdminService::processNextFile()
{
    while (m_runActive && !m_downloadInFlight) {
        if (m_nextFileIndex >= m_fileQueue.size()) {
            // With decryptions still pending, the last onDecryptDone finishes the run instead.
            if (m_pendingDecrypts <= 0)
                finishRun(true);
            return;
        }
        const QString entry = m_fileQueue.at(m_nextFileIndex++);
        if (entry.startsWith(QLatin1String("file:"))) {
            const QString path = entry.mid(5);
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                submitDecrypt(file.readAll(), path, false);
            else
                countFailedFile();
            continue;
        }
        // The slash is exempt from encoding so that the path keeps its device, date and file
        // segments.
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(entry, "/"));
        QNetworkRequest fileRequest
            = makeRequest(QStringLiteral("/storage/v1/object/") + kLogBucket + u'/' + encoded, m_runToken);
        // A sealed log file is larger than a JSON answer may be.
        fileRequest.setAttribute(backendrequest::kAnswerLimitAttribute, kMaxLogFileBytes);
        QNetworkReply* reply = m_network->get(fileRequest);
        m_trackedReplies.append(reply);
        m_downloadInFlight = true;
        const std::uint64_t generation = m_runGeneration;
        connect(reply, &QNetworkReply::finished, this, [this, reply, generation, entry] {
            reply->deleteLater();
            if (generation == m_runGeneration)
                onFileReply(reply, entry);
        });
    }
}

void ClientLogAdminService::onFileReply(QNetworkReply* reply, const QString& objectPath)
{
    // Cleared first, since processNextFile does nothing while a download is marked as in flight.
    m_downloadInFlight = false;
    const QByteArray body = reply->readAll();
    if (reply->error() != QNetworkReply::NoError) {
        const QString code = classifyError(httpStatus(reply), body);
        // These two concern the run's token and would hit the remaining files as well, so the run
        // stops. Other errors cost just this file.
        if (code == logadmin::sessionExpired || code == logadmin::notAdmin) {
            failRun(code, QString());
            return;
        }
        countFailedFile();
    } else {
        submitDecrypt(body, objectPath, true);
    }
    // The next download starts while the pool is still decrypting this file.
    processNextFile();
}

void ClientLogAdminService::submitDecrypt(const QByteArray& bytes, const QString& source, bool remote)
{
    // A storage object counts as the device's only when a signed-in user
    // uploaded it into the device's folder: the listing names that user.
    const int foreign = remote && m_owners.value(source).isEmpty() ? noteForeign : 0;
    QString target;
    // A memory run has no target, and its local sources would not pass as object paths.
    if (!m_memoryMode) {
        target = targetPathFor(m_runFolder, source);
        if (target.isEmpty()) {
            countFailedFile();
            return;
        }
    }
    ++m_pendingDecrypts;
    const std::uint64_t generation = m_runGeneration;
    // Copied for the task, because m_memoryMode belongs to the service's thread and may not be
    // read from the pool.
    const bool memory = m_memoryMode;
    m_pool.start([this, bytes, target, source, generation, memory, foreign] {
        DecryptOutcome outcome
            = memory ? decryptToMemory(bytes, m_privateKey) : decryptToFile(bytes, m_privateKey, target);
        outcome.notes |= foreign;
        // Takes the result back to the service's thread, so the counters and the signals need no
        // lock.
        QMetaObject::invokeMethod(
            this,
            [this, generation, source, outcome = std::move(outcome)]() mutable {
                onDecryptDone(generation, source, std::move(outcome));
            },
            Qt::QueuedConnection);
    });
}

// Runs on the pool thread and therefore uses only its arguments. The plaintext goes to the file
// and is not part of the outcome.
ClientLogAdminService::DecryptOutcome ClientLogAdminService::decryptToFile(
    const QByteArray& bytes, const LogKey& key, const QString& target)
{
    DecryptOutcome outcome;
    SealedLogReadResult read = readSealedLog(bytes.constData(), static_cast<std::size_t>(bytes.size()), key);
    if (read.ok && QDir().mkpath(QFileInfo(target).absolutePath())) {
        const std::string& plaintext = read.plaintext;
        // A short write makes the callback return false, so the file counts as failed rather than
        // being left incomplete.
        outcome.ok = ortivex::io::writeFileAtomically(target, [&plaintext](QIODevice& device) {
            return device.write(plaintext.data(), static_cast<qint64>(plaintext.size()))
                == static_cast<qint64>(plaintext.size());
        }).ok;
        outcome.truncatedTail = read.truncated;
        outcome.notes = notesOf(read);
    }
    secureWipe(read.plaintext);
    return outcome;
}

// The bits add up: a cut file without an end marker gives 1 + 2 = 3. submitDecrypt adds 8 for an
// unknown uploader, which makes 11.
int ClientLogAdminService::notesOf(const SealedLogReadResult& read)
{
    return (read.truncated ? noteCut : 0) | (read.hasEndMarker ? 0 : noteNotKnownWhole)
        | (read.trailingBytes > 0 ? noteTrailingBytes : 0);
}

ClientLogAdminService::DecryptOutcome ClientLogAdminService::decryptToMemory(
    const QByteArray& bytes, const LogKey& key)
{
    DecryptOutcome outcome;
    SealedLogReadResult read = readSealedLog(bytes.constData(), static_cast<std::size_t>(bytes.size()), key);
    if (read.ok) {
        outcome.ok = true;
        outcome.truncatedTail = read.truncated;
        outcome.notes = notesOf(read);
        // Makes a deep copy, so wiping the source string below does not touch the bytes that are
        // handed on.
        outcome.plaintext = QByteArray(read.plaintext.data(), static_cast<qsizetype>(read.plaintext.size()));
    }
    secureWipe(read.plaintext);
    return outcome;
}

void ClientLogAdminService::onDecryptDone(
    std::uint64_t generation, const QString& source, DecryptOutcome outcome)
{
    // A result of an ended run must not reach the counters: finishRun has set the pending count to
    // 0, and a new run may already be using it.
    if (generation != m_runGeneration) {
        wipeBytes(outcome.plaintext);
        return;
    }
    --m_pendingDecrypts;
    if (outcome.ok) {
        ++m_result.decrypted;
        // A file can raise several of these counts at once, so they do not add up to decrypted.
        if (outcome.truncatedTail)
            ++m_result.truncated;
        m_result.notKnownWhole += (outcome.notes & noteNotKnownWhole) ? 1 : 0;
        m_result.trailingBytes += (outcome.notes & noteTrailingBytes) ? 1 : 0;
        m_result.foreign += (outcome.notes & noteForeign) ? 1 : 0;
        if (m_memoryMode)
            Q_EMIT memoryLogReady(source, outcome.plaintext, outcome.truncatedTail, outcome.notes);
    } else {
        ++m_result.failed;
    }
    Q_EMIT progress(m_result.decrypted + m_result.failed, m_result.total);
    // The run ends here only if nothing is queued, downloading or being decrypted. The run flag is
    // read again because a receiver of the signals above may have aborted the run.
    if (m_runActive && !m_downloadInFlight && m_pendingDecrypts <= 0 && m_nextFileIndex >= m_fileQueue.size())
        finishRun(true);
}

} // namespace infrastructure::logging

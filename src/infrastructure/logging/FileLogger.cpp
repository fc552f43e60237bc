#include "infrastructure/logging/FileLogger.h"

#include "core/logging/LogManager.h"
#include "ortivex/Version.h"

#include <QRandomGenerator>
#include <QSysInfo>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

namespace infrastructure::logging {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kChunkLines = 8;
constexpr std::chrono::milliseconds kChunkInterval {250};
using sealed::kFinishedSuffix;
using sealed::kPartSuffix;

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size()
        && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::tm utcNow(std::chrono::system_clock::time_point at)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    std::tm utc {};
    gmtime_r(&seconds, &utc);
    return utc;
}

// "2025-03-14T08:15:02.045Z"
std::string utcTimestamp()
{
    const auto at = std::chrono::system_clock::now();
    const std::tm utc = utcNow(at);
    const auto ms
        = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count() % 1000;
    char text[40];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(ms));
    return text;
}

void appendMember(std::string& line, const std::string& name, const std::string& value)
{
    secureReserve(line, line.size() + 6);
    if (line.size() > 1)
        line += ',';
    line += '"';
    FileLogger::appendEscaped(line, name);
    secureReserve(line, line.size() + 3);
    line += "\":\"";
    FileLogger::appendEscaped(line, value);
    line += '"';
}

} // namespace

FileLogger::FileLogger(const std::string& path)
    : FileLogger(path, recipientPublicKey())
{
}

FileLogger::FileLogger(const std::string& path, const LogKey& recipientKey, Clock clock)
    : m_recipientKey(recipientKey)
    , m_clock(std::move(clock))
{
    const fs::path notional(path);
    m_directory = notional.has_parent_path() ? notional.parent_path().string() : std::string(".");
    m_prefix = notional.stem().string();
    const TimePoint at = now();
    m_lastFlush = at;
    m_fileOpened = at;
    {
        std::lock_guard lock(m_mutex);
        pruneOldFiles();
        openNewFile(at);
        writeSessionStart(at);
    }
    if (!m_clock) {
        try {
            m_flushThread = std::thread([this] { sealQuietLines(); });
        } catch (const std::system_error&) {
            // Without the thread quiet lines wait for the next entry.
        }
    }
}

FileLogger::~FileLogger()
{
    core::logging::LogManager::instance().unregisterLogger(this);
    {
        std::lock_guard lock(m_mutex);
        m_stopFlushing = true;
    }
    m_linesBuffered.notify_all();
    if (m_flushThread.joinable())
        m_flushThread.join();
    std::lock_guard lock(m_mutex);
    if (m_linesInFile > 0) {
        finalizeCurrentFile(now());
    } else {
        // A file holding nothing but its session start line is not kept.
        secureWipe(m_buffer);
        m_bufferedLines = 0;
        m_writer.close();
        if (!m_currentPath.empty()) {
            std::error_code ignored;
            fs::remove(m_currentPath, ignored);
            m_currentPath.clear();
        }
    }
    m_fileFinalized = nullptr;
}

FileLogger::TimePoint FileLogger::now() const
{
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

std::string FileLogger::jsonEscape(const std::string& text)
{
    std::string out;
    appendEscaped(out, text);
    return out;
}

void FileLogger::appendEscaped(std::string& out, const std::string& text)
{
    const auto escapedLength = [](unsigned char byte) -> std::size_t {
        if (byte == '"' || byte == '\\' || byte == '\b' || byte == '\t' || byte == '\n' || byte == '\f'
            || byte == '\r')
            return 2;
        return byte < 0x20 ? 6 : 1;
    };
    // Room first (the old storage wiped when it moves), then plain appends.
    std::size_t needed = out.size();
    for (const char c : text)
        needed += escapedLength(static_cast<unsigned char>(c));
    secureReserve(out, needed + 8);
    static constexpr char kHex[] = "0123456789abcdef";
    std::size_t plainFrom = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (escapedLength(byte) == 1)
            continue;
        out.append(text, plainFrom, i - plainFrom);
        plainFrom = i + 1;
        switch (byte) {
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        }
    }
    out.append(text, plainFrom, std::string::npos);
}

void FileLogger::log(const std::string& event, const std::map<std::string, std::string>& fields)
{
    std::function<void()> finalisedCallback;
    {
        std::lock_guard lock(m_mutex);
        const TimePoint at = now();
        if (!m_writer.isOpen() && at - m_fileOpened < kRotateAge)
            return;

        std::string line = "{";
        appendMember(line, "ts", utcTimestamp());
        appendMember(line, "event", event);
        for (const auto& [name, value] : fields) { // std::map: ascending byte order
            if (name != "ts" && name != "event")
                appendMember(line, name, value);
        }
        line += '}';
        appendLine(line, at);
        secureWipe(line);
        ++m_linesInFile;

        if (m_writer.bytesWritten() + m_buffer.size() >= kRotateBytes || at - m_fileOpened >= kRotateAge) {
            bool finalised = false;
            rotate(at, finalised);
            if (finalised)
                finalisedCallback = m_fileFinalized;
        }
    }
    if (finalisedCallback)
        finalisedCallback();
}

void FileLogger::appendLine(std::string& line, TimePoint at)
{
    if (!m_writer.isOpen())
        return;
    secureReserve(m_buffer, m_buffer.size() + line.size() + 1);
    m_buffer += line;
    m_buffer += '\n';
    ++m_bufferedLines;
    if (m_bufferedLines >= kChunkLines || at - m_lastFlush >= kChunkInterval)
        flushChunk(at);
    else if (m_flushThreadIdle)
        m_linesBuffered.notify_one();
}

void FileLogger::sealQuietLines()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopFlushing) {
        if (m_bufferedLines == 0) {
            // Woken by the next buffered line only: while lines keep coming
            // the thread wakes once per chunk interval, not once per chunk.
            m_flushThreadIdle = true;
            m_linesBuffered.wait(lock);
            m_flushThreadIdle = false;
        } else if (const TimePoint at = now(); at - m_lastFlush >= kChunkInterval) {
            flushChunk(at);
        } else {
            m_linesBuffered.wait_until(lock, m_lastFlush + kChunkInterval);
        }
    }
}

void FileLogger::flushChunk(TimePoint at)
{
    // A failed write closes the writer; the entries that follow are dropped
    // until the next rotation.
    if (!m_buffer.empty() && m_writer.isOpen())
        m_writer.writeChunk(m_buffer.data(), m_buffer.size());
    secureWipe(m_buffer);
    m_bufferedLines = 0;
    m_lastFlush = at;
}

bool FileLogger::finalizeCurrentFile(TimePoint at)
{
    flushChunk(at);
    m_writer.close();
    if (m_currentPath.empty())
        return false;
    const std::string part = std::move(m_currentPath);
    m_currentPath.clear();
    std::error_code error;
    if (!fs::exists(part, error))
        return false;
    const std::string finished = part.substr(0, part.size() - (sizeof kPartSuffix - 1)) + kFinishedSuffix;
    fs::rename(part, finished, error);
    return !error;
}

void FileLogger::pruneOldFiles()
{
    struct Finished {
        std::string name;
        std::uint64_t size = 0;
    };
    std::vector<Finished> files;
    std::uint64_t total = 0;
    const std::string start = m_prefix + "_";
    std::error_code error;
    fs::directory_iterator it(m_directory, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code entryError;
        if (!it->is_regular_file(entryError))
            continue;
        const std::string name = it->path().filename().string();
        if (name.size() <= start.size() + (sizeof kFinishedSuffix - 1)
            || name.compare(0, start.size(), start) != 0 || !endsWith(name, kFinishedSuffix))
            continue;
        const std::uintmax_t size = it->file_size(entryError);
        files.push_back({name, entryError ? 0 : static_cast<std::uint64_t>(size)});
        total += files.back().size;
    }
    if (files.size() <= kMaxFinishedFiles && total <= kMaxFinishedBytes)
        return;
    std::sort(files.begin(), files.end(), [](const Finished& a, const Finished& b) {
        return a.name != b.name ? a.name < b.name : a.size < b.size;
    });
    std::size_t remaining = files.size();
    for (const Finished& file : files) {
        if (remaining <= kMaxFinishedFiles && total <= kMaxFinishedBytes)
            break;
        std::error_code ignored;
        fs::remove(fs::path(m_directory) / file.name, ignored);
        total -= file.size;
        --remaining;
    }
}

void FileLogger::openNewFile(TimePoint at)
{
    m_fileOpened = at;
    m_lastFlush = at;
    m_bufferedLines = 0;
    m_linesInFile = 0;
    const std::tm utc = utcNow(std::chrono::system_clock::now());
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &utc);
    char random[16];
    std::snprintf(
        random, sizeof random, "%08x", static_cast<unsigned>(QRandomGenerator::global()->generate()));
    m_currentPath = (fs::path(m_directory) / (m_prefix + "_" + stamp + "_" + random + kPartSuffix)).string();
    m_writer.open(m_currentPath, m_recipientKey);
}

void FileLogger::writeSessionStart(TimePoint at)
{
    std::string line = "{";
    appendMember(line, "ts", utcTimestamp());
    appendMember(line, "event", "session_start");
    appendMember(line, "version", ORTIVEX_VERSION_STRING);
    appendMember(line, "os", QSysInfo::prettyProductName().toStdString());
    appendMember(line, "arch", QSysInfo::currentCpuArchitecture().toStdString());
    line += '}';
    appendLine(line, at);
    secureWipe(line);
}

void FileLogger::rotate(TimePoint at, bool& finalised)
{
    finalised = finalizeCurrentFile(at);
    pruneOldFiles();
    openNewFile(at);
    writeSessionStart(at);
}

bool FileLogger::rotateIfOlderThan(std::int64_t ms)
{
    std::lock_guard lock(m_mutex);
    const TimePoint at = now();
    if (m_linesInFile == 0 || !m_writer.isOpen() || at - m_fileOpened < std::chrono::milliseconds(ms))
        return false;
    bool finalised = false;
    rotate(at, finalised);
    return finalised;
}

std::string FileLogger::currentFilePath() const
{
    std::lock_guard lock(m_mutex);
    return m_currentPath;
}

void FileLogger::setFileFinalizedCallback(std::function<void()> callback)
{
    std::lock_guard lock(m_mutex);
    m_fileFinalized = std::move(callback);
}

} // namespace infrastructure::logging

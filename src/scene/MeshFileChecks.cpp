#include "scene/MeshFileChecks.h"

#include <vtksys/SystemTools.hxx>

#include <QFile>
#include <QString>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace meshio {

namespace {

/// The file's bytes, memory-mapped when possible.
class FileBytes {
public:
    explicit FileBytes(const std::string& path) : m_file(QString::fromStdString(path))
    {
        if (!m_file.open(QIODevice::ReadOnly))
            return;
        m_ok = true;
        if (m_file.size() == 0)
            return;
        if (const uchar* mapped = m_file.map(0, m_file.size())) {
            m_data = std::string_view(reinterpret_cast<const char*>(mapped), std::size_t(m_file.size()));
        } else {
            m_copy = m_file.readAll();
            m_data = std::string_view(m_copy.constData(), std::size_t(m_copy.size()));
        }
    }
    bool ok() const { return m_ok; }
    std::string_view data() const { return m_data; }

private:
    QFile m_file;
    QByteArray m_copy;
    std::string_view m_data;
    bool m_ok = false;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

/// One corner token "v", "v/vt", "v//vn" or "v/vt/vn" against the counts.
bool cornerInRange(std::string_view token, const std::int64_t counts[3])
{
    int slot = 0;
    std::size_t start = 0;
    while (slot < 3) {
        const std::size_t slash = token.find('/', start);
        const std::string_view part = token.substr(start, slash == std::string_view::npos ? token.npos : slash - start);
        if (!part.empty()) {
            std::int64_t index = 0;
            const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), index);
            if (ec == std::errc::result_out_of_range)
                return false;
            if (ec == std::errc() && end == part.data() + part.size()) {
                if (index == 0 || index > counts[slot] || -index > counts[slot])
                    return false;
            }
        }
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
        ++slot;
    }
    return true;
}

/// Checks the corner tokens of one element line (after its keyword). A
/// trailing "\" continues the line; `pos` moves over continuation lines.
bool elementLineInRange(std::string_view data, std::size_t& pos, const std::int64_t counts[3])
{
    while (pos < data.size()) {
        while (pos < data.size() && isBlank(data[pos]))
            ++pos;
        if (pos >= data.size() || data[pos] == '\n')
            return true;
        const std::size_t start = pos;
        while (pos < data.size() && !isBlank(data[pos]) && data[pos] != '\n')
            ++pos;
        const std::string_view token = data.substr(start, pos - start);
        if (token == "\\") {
            while (pos < data.size() && data[pos] != '\n')
                ++pos;
            if (pos < data.size())
                ++pos; // the element continues on the next line
            continue;
        }
        if (!cornerInRange(token, counts))
            return false;
    }
    return true;
}

/// False when one of the (first three) coordinates of a "v" line is a number
/// that is not finite. `pos` is not moved.
bool coordinatesFinite(std::string_view data, std::size_t pos)
{
    for (int k = 0; k < 3; ++k) {
        while (pos < data.size() && isBlank(data[pos]))
            ++pos;
        const std::size_t start = pos;
        while (pos < data.size() && !isBlank(data[pos]) && data[pos] != '\n')
            ++pos;
        if (pos == start)
            return true;
        double value = 0.0;
        const char* first = data.data() + start;
        const char* last = data.data() + pos;
        if (*first == '+' && last - first > 1)
            ++first;
        const auto [end, ec] = std::from_chars(first, last, value);
        if (ec == std::errc::result_out_of_range || (ec == std::errc() && end == last && !std::isfinite(value)))
            return false;
    }
    return true;
}

} // namespace

bool binaryStlIsComplete(const std::string& path)
{
    FileBytes bytes(path);
    if (!bytes.ok())
        return false;
    if (vtksys::SystemTools::DetectFileType(path.c_str()) == vtksys::SystemTools::FileTypeText)
        return true;
    const std::string_view data = bytes.data();
    if (data.size() < 84)
        return false;
    const auto* b = reinterpret_cast<const unsigned char*>(data.data()) + 80;
    const std::uint64_t count = std::uint64_t(b[0]) | (std::uint64_t(b[1]) << 8) | (std::uint64_t(b[2]) << 16)
                                | (std::uint64_t(b[3]) << 24);
    return 84 + 50 * count <= data.size();
}

ObjCheck checkObjFile(const std::string& path)
{
    FileBytes bytes(path);
    if (!bytes.ok())
        return ObjCheck::Damaged;
    const std::string_view data = bytes.data();
    std::int64_t counts[3] = {0, 0, 0}; // v, vt, vn defined so far
    std::size_t pos = 0;
    while (pos < data.size()) {
        while (pos < data.size() && isBlank(data[pos]))
            ++pos;
        const std::size_t start = pos;
        while (pos < data.size() && !isBlank(data[pos]) && data[pos] != '\n')
            ++pos;
        const std::string_view keyword = data.substr(start, pos - start);
        if (keyword == "v") {
            ++counts[0];
            if (!coordinatesFinite(data, pos))
                return ObjCheck::NonFinite;
        } else if (keyword == "vt") {
            ++counts[1];
        } else if (keyword == "vn") {
            ++counts[2];
        } else if ((keyword == "f" || keyword == "l" || keyword == "p") && !elementLineInRange(data, pos, counts)) {
            return ObjCheck::Damaged;
        }
        while (pos < data.size() && data[pos] != '\n')
            ++pos;
        ++pos;
    }
    return ObjCheck::Ok;
}

} // namespace meshio

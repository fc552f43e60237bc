#include "scene/MeshFileChecks.h"

#include "scene/MeshFileBytes.h"

#include <vtksys/SystemTools.hxx>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string_view>

namespace meshio {

namespace {

constexpr std::size_t kHeaderBytes = 84;
constexpr std::size_t kRecordBytes = 50;

/// Whole-word, case-insensitive occurrences of "endfacet" in a text STL.
std::int64_t countEndFacets(std::string_view text)
{
    constexpr std::string_view word = "endfacet";
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::int64_t count = 0;
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
        if ((text[i] | 0x20) != 'e' || (i > 0 && !isSpace(text[i - 1])))
            continue;
        std::size_t k = 1;
        while (k < word.size() && (text[i + k] | 0x20) == word[k])
            ++k;
        if (k == word.size() && (i + k == text.size() || isSpace(text[i + k]))) {
            ++count;
            i += k - 1;
        }
    }
    return count;
}

} // namespace

StlFile::StlFile(const std::string& path)
{
    text_ = vtksys::SystemTools::DetectFileType(path.c_str()) == vtksys::SystemTools::FileTypeText;
    if (text_) {
        FileBytes bytes(path);
        opened_ = bytes.ok();
        if (opened_)
            facets_ = countEndFacets(bytes.data());
        return;
    }
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0 || info.st_size < 0) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        return;
    }
    opened_ = true;
    size_ = static_cast<std::size_t>(info.st_size);
    // vtkSTLReader reads 48 bytes per facet and then the attribute, until the data ends.
    facets_ = size_ >= kHeaderBytes ? std::int64_t((size_ - kHeaderBytes + 2) / kRecordBytes) : 0;
    unsigned char count[4];
    if (size_ >= kHeaderBytes && readAt(count, sizeof count, 80))
        announced_ = std::int64_t(std::uint64_t(count[0]) | (std::uint64_t(count[1]) << 8)
            | (std::uint64_t(count[2]) << 16) | (std::uint64_t(count[3]) << 24));
}

StlFile::~StlFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool StlFile::readAt(unsigned char* into, std::size_t bytes, std::size_t offset) const
{
    if (fd_ < 0)
        return false;
    while (bytes > 0) {
        const ssize_t got = ::pread(fd_, into, bytes, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        into += got;
        offset += std::size_t(got);
        bytes -= std::size_t(got);
    }
    return true;
}

bool StlFile::complete() const
{
    if (!opened_)
        return false;
    if (text_)
        return true;
    return announced_ >= 0 && kHeaderBytes + kRecordBytes * std::uint64_t(announced_) <= size_;
}

} // namespace meshio

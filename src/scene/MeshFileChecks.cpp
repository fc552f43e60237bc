#include "scene/MeshFileChecks.h"

#include "scene/MeshFileBytes.h"

#include <vtksys/SystemTools.hxx>

#include <cstdint>
#include <string_view>

namespace meshio {

namespace {

bool isTextStl(const std::string& path)
{
    return vtksys::SystemTools::DetectFileType(path.c_str()) == vtksys::SystemTools::FileTypeText;
}

/// The facet count of a binary STL's header; the data holds at least 84 bytes.
std::uint64_t headerFacetCount(std::string_view data)
{
    const auto* b = reinterpret_cast<const unsigned char*>(data.data()) + 80;
    return std::uint64_t(b[0]) | (std::uint64_t(b[1]) << 8) | (std::uint64_t(b[2]) << 16)
           | (std::uint64_t(b[3]) << 24);
}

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

bool binaryStlIsComplete(const std::string& path)
{
    FileBytes bytes(path);
    if (!bytes.ok())
        return false;
    if (isTextStl(path))
        return true;
    const std::string_view data = bytes.data();
    return data.size() >= 84 && 84 + 50 * headerFacetCount(data) <= data.size();
}

std::int64_t stlFacetCount(const std::string& path)
{
    FileBytes bytes(path);
    if (!bytes.ok())
        return -1;
    const std::string_view data = bytes.data();
    if (isTextStl(path))
        return countEndFacets(data);
    // vtkSTLReader reads 48 bytes per facet and then the attribute, until the data ends.
    return data.size() >= 84 ? std::int64_t((data.size() - 84 + 2) / 50) : 0;
}

std::int64_t stlHeaderFacetCount(const std::string& path)
{
    FileBytes bytes(path);
    if (!bytes.ok() || isTextStl(path) || bytes.data().size() < 84)
        return -1;
    return std::int64_t(headerFacetCount(bytes.data()));
}

} // namespace meshio

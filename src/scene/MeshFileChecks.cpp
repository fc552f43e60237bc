#include "scene/MeshFileChecks.h"

#include "scene/MeshFileBytes.h"

#include <vtksys/SystemTools.hxx>

#include <cstdint>
#include <string_view>

namespace meshio {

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

} // namespace meshio

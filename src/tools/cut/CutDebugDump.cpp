#include "tools/cut/CutDebugDump.h"

#include "core/io/AtomicFileWrite.h"
#include "scene/MeshFileWriters.h"

#include <vtkPolyData.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace cutdump {

std::string directory(const char* variable)
{
    const char* value = std::getenv(variable);
    return value ? std::string(value) : std::string();
}

void write(vtkPolyData* polyData, const std::string& path)
{
    if (!polyData)
        return;
    // Skip a missing directory quietly rather than let the writer complain.
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::path(path).parent_path(), error))
        return;
    // The dump is only a debugging aid: a failure is not reported, but an
    // earlier dump of the same name stays whole.
    const meshio::MeshBytes file = meshio::vtpBytes(polyData);
    if (file.ok())
        ortivex::io::writeFileAtomically(QString::fromStdString(path), file.bytes);
}

} // namespace cutdump

#include "tools/cut/CutDebugDump.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkXMLPolyDataWriter.h>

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
    auto writer = vtkSmartPointer<vtkXMLPolyDataWriter>::New();
    writer->SetInputData(polyData);
    writer->SetFileName(path.c_str());
    // The dump is only a debugging aid: the result is not used.
    writer->Write();
}

} // namespace cutdump

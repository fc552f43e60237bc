#pragma once

#include <string>

class vtkPolyData;

/// Opt-in debug dumps of the cut services. A dump is written only when its
/// environment variable names a directory; the value is used unchanged, and a
/// writer failure (missing directory, full disk) is ignored.
namespace cutdump {

/// The value of `variable`, or an empty string when it is unset or empty.
std::string directory(const char* variable);
/// Writes `polyData` as a VTK XML polydata file; failures are ignored.
void write(vtkPolyData* polyData, const std::string& path);

} // namespace cutdump

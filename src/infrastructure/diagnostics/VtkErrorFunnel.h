#pragma once

#include <vtkOutputWindow.h>

#include <chrono>
#include <functional>
#include <string>

namespace infrastructure::diagnostics {

/// VTK's output window replaced by the program's log: VTK errors become
/// "vtk_error" records and warnings "vtk_warning" records (field "text"),
/// instead of console text or pop-up windows. Other display operations keep
/// vtkOutputWindow's behaviour.
///
/// A process-wide repeat filter keeps the log readable: a text (cut to its
/// first 300 bytes) is logged once, and again only when 60 s or more have
/// passed since it was last logged. Errors and warnings share the filter.
///
/// Threading: VTK may report from worker threads; the filter is one
/// mutex-guarded hash map and the log manager is thread-safe.
class VtkErrorFunnel : public vtkOutputWindow {
public:
    static VtkErrorFunnel* New();
    vtkTypeMacro(VtkErrorFunnel, vtkOutputWindow)

    void DisplayErrorText(const char* text) override;
    void DisplayWarningText(const char* text) override;

protected:
    VtkErrorFunnel() = default;
    ~VtkErrorFunnel() override = default;

private:
    VtkErrorFunnel(const VtkErrorFunnel&) = delete;
    void operator=(const VtkErrorFunnel&) = delete;
};

/// Makes a new funnel VTK's output window; VTK owns it from then on.
void installVtkErrorFunnel();

/// Passes one VTK message through the repeat filter and logs it under
/// `recordName` when admitted. Null or empty texts are ignored.
void logVtkMessage(const char* recordName, const char* text);

namespace detail {

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

/// Replaces the filter's clock (empty restores std::chrono::steady_clock::now).
void setRepeatFilterClock(SteadyClock clock);
/// Forgets every remembered text.
void clearRepeatFilter();

} // namespace detail

} // namespace infrastructure::diagnostics

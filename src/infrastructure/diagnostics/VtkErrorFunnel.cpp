#include "infrastructure/diagnostics/VtkErrorFunnel.h"

#include "core/logging/LogManager.h"

#include <vtkObjectFactory.h>

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace infrastructure::diagnostics {

namespace {

constexpr std::size_t kMaxTextBytes = 300;
constexpr auto kRepeatWindow = std::chrono::seconds(60);

struct RepeatFilter {
    std::mutex mutex;
    std::unordered_map<std::size_t, std::chrono::steady_clock::time_point> lastLogged;
    detail::SteadyClock clock;

    std::chrono::steady_clock::time_point now() const
    {
        return clock ? clock() : std::chrono::steady_clock::now();
    }

    /// True when the text's hash was not remembered (and is remembered now).
    bool admit(const std::string& text)
    {
        std::lock_guard lock(mutex);
        const auto current = now();
        std::erase_if(lastLogged, [&](const auto& entry) { return current - entry.second >= kRepeatWindow; });
        return lastLogged.try_emplace(std::hash<std::string>{}(text), current).second;
    }
};

RepeatFilter& repeatFilter()
{
    static RepeatFilter filter;
    return filter;
}

} // namespace

vtkStandardNewMacro(VtkErrorFunnel);

void VtkErrorFunnel::DisplayErrorText(const char* text)
{
    logVtkMessage("vtk_error", text);
}

void VtkErrorFunnel::DisplayWarningText(const char* text)
{
    logVtkMessage("vtk_warning", text);
}

void installVtkErrorFunnel()
{
    VtkErrorFunnel* funnel = VtkErrorFunnel::New();
    vtkOutputWindow::SetInstance(funnel);
    funnel->Delete();
}

void logVtkMessage(const char* recordName, const char* text)
{
    if (!text || !*text)
        return;
    const std::string cut(text, std::min(std::strlen(text), kMaxTextBytes));
    if (!repeatFilter().admit(cut))
        return;
    core::logging::LogManager::instance().log(recordName, {{"text", cut}});
}

namespace detail {

void setRepeatFilterClock(SteadyClock clock)
{
    std::lock_guard lock(repeatFilter().mutex);
    repeatFilter().clock = std::move(clock);
}

void clearRepeatFilter()
{
    std::lock_guard lock(repeatFilter().mutex);
    repeatFilter().lastLogged.clear();
}

} // namespace detail

} // namespace infrastructure::diagnostics

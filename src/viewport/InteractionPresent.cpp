/*
 * Paces interactive rendering through one process-wide timestamp, so throttled requests for
 * different windows share the same interval. A fast phase additionally parks the renderer's pass
 * until endFast puts it back. Clearing hasLast_ is how the other paths let the next throttled
 * request through at once.
 */
#include "viewport/InteractionPresent.h"

#include <cerrno>
#include <cstdlib>

#include <vtkRenderPass.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

namespace ortivex {

namespace {

constexpr int kDefaultMinMs = 16;

long long& intervalStorage()
{
    // Initialized on first use, so later changes to the environment variable have no effect.
    static long long interval = InteractionPresent::envMinMs();
    return interval;
}

} // namespace

InteractionPresent& InteractionPresent::instance()
{
    static InteractionPresent present;
    return present;
}

int InteractionPresent::envMinMs()
{
    const char* text = std::getenv("ORTIVEX_INTERACT_MIN_MS");
    if (!text)
        return kDefaultMinMs;
    char* end = nullptr;
    // strtol sets errno on overflow but never resets it, so a stale ERANGE would reject a good
    // value.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    const bool consumedDigits = end != text;
    if (!consumedDigits || errno == ERANGE || value < 1 || value > 9999)
        return kDefaultMinMs;
    return static_cast<int>(value);
}

long long InteractionPresent::minIntervalMs() { return intervalStorage(); }

void InteractionPresent::beginFast(vtkRenderer* renderer)
{
    // A second start would find the pass already removed and overwrite savedPass_ with null,
    // losing the pass to restore.
    if (fast_)
        return;
    fast_ = true;
    savedPass_ = nullptr;
    renderer_ = renderer;
    if (!renderer)
        return;
    savedPass_ = renderer->GetPass();
    if (savedPass_)
        renderer->SetPass(nullptr);
}

void InteractionPresent::endFast(vtkRenderer* renderer, vtkRenderWindow* window)
{
    if (fast_) {
        fast_ = false;
        vtkRenderer* target = renderer ? renderer : renderer_;
        if (target && savedPass_)
            target->SetPass(savedPass_);
        hasLast_ = false;
        savedPass_ = nullptr;
        renderer_ = nullptr;
    }
    if (window)
        window->Render();
}

bool InteractionPresent::presentFast(vtkRenderWindow* window, vtkRenderer* renderer)
{
    if (!window)
        return false;
    if (!fast_ && renderer)
        beginFast(renderer);
    return throttle(window);
}

bool InteractionPresent::presentThrottled(vtkRenderWindow* window)
{
    if (!window)
        return false;
    return throttle(window);
}

void InteractionPresent::presentNow(vtkRenderWindow* window)
{
    if (!window)
        return;
    hasLast_ = false;
    window->Render();
}

bool InteractionPresent::throttle(vtkRenderWindow* window)
{
    const auto now = std::chrono::steady_clock::now();
    const auto interval = std::chrono::milliseconds(intervalStorage());
    // With 16 ms, a frame at 0 drops a request at 10 and renders one at 17. Dropped requests leave
    // lastPresent_ alone, so a steady stream cannot postpone the next frame.
    if (hasLast_ && now - lastPresent_ < interval)
        return false;
    // Stamped before rendering, so the time Render takes counts towards the interval.
    lastPresent_ = now;
    hasLast_ = true;
    window->Render();
    return true;
}

} // namespace ortivex

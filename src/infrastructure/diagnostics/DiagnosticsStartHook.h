#pragma once

namespace infrastructure::diagnostics {

/// Called by the program entry right after standard output is set to line
/// buffering, before the application manager exists. Installs nothing in this
/// build; it is the one place where early crash or trace handlers would go.
void runStartHook();

} // namespace infrastructure::diagnostics

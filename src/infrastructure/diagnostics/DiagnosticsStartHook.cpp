#include "infrastructure/diagnostics/DiagnosticsStartHook.h"

namespace infrastructure::diagnostics {

void runStartHook() {}

} // namespace infrastructure::diagnostics

#pragma once
// Fixture of the include_direction check: core may not include app.
#include "app/Top.h"
#include "core/Upward.h"

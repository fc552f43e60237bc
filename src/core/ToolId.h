#pragma once

#include "core/ToolType.h"

/// The integer id under which the tool container files a tool. The same
/// number space is used by SetActiveToolEvent, ActiveToolChangedEvent,
/// ToolManager and ToolType (which adds viewport sub-modes such as 4,
/// 9, 14, 38 and 40 that have no tool in the container). 0 means no tool.
using ToolId = int;

// Tool ids are the ToolType values: write toolId(ToolType::Smoothing).

/// Support tools have their own id space.
namespace SupportToolIds {
enum : int {
    CropSpline = 0,
};
} // namespace SupportToolIds

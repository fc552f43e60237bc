#pragma once

/// An auxiliary object that is not a tool but is owned and looked up like one
/// by the `ToolContainer` (support id 0: the crop loop's `CropSpline`).
class ISupportTool {
public:
    virtual ~ISupportTool() = default;
};

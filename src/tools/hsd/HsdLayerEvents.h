#pragma once

/// The scene's helmet layers (or the scan they are built on) changed; views
/// of the helmet layers refresh on it.
struct HsdLayersChangedEvent { };

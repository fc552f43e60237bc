#pragma once

/// The leg edge curl tool's answer to a press: whether a handle was grabbed.
struct LegEdgeHandleGrabbedEvent { bool grabbed = false; };

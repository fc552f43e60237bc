#pragma once

#include <string>

/// A telemetry row reached the backend's events table; `attempt` 0 is the
/// first send, 1 and 2 the retries.
struct LogDispatchSucceededEvent {
    std::string eventType;
    int attempt = 0;
};

/// A telemetry row was not delivered (after its last retry, or not retried).
struct LogDispatchFailedEvent {
    std::string eventType;
    int attempt = 0;
    int httpStatus = 0; ///< 0 when there was no HTTP answer
    std::string error; ///< the network layer's error text
};

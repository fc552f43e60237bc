#pragma once

#include <cstdint>
#include <functional>
#include <string>

class EventBus;
class UserManager;

/// Turns the sign-in outcome on the bus into two callbacks for the shell.
///
/// Subscribes, session-long, UserLoggedInEvent (calls onLoginSucceeded with the
/// signed-in user's e-mail when the user manager reports a signed-in user) and
/// LoginFailedEvent (calls onLoginFailed with the event's message); the
/// destructor ends both subscriptions. Threading: main thread.
class AuthFlowGate {
public:
    AuthFlowGate(EventBus* bus, UserManager* users, std::function<void(const std::string&)> onLoginSucceeded,
                 std::function<void(const std::string&)> onLoginFailed);
    ~AuthFlowGate();
    AuthFlowGate(const AuthFlowGate&) = delete;
    AuthFlowGate& operator=(const AuthFlowGate&) = delete;

private:
    EventBus* m_bus = nullptr;
    UserManager* m_users = nullptr;
    std::function<void(const std::string&)> m_onLoginSucceeded;
    std::function<void(const std::string&)> m_onLoginFailed;
    std::uint64_t m_loggedInSubscription = 0;
    std::uint64_t m_failedSubscription = 0;
};

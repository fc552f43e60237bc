#pragma once

#include <memory>
#include <string>

class User;

/// A session was established (sign-in or restored session). `user` is never null.
struct UserLoggedInEvent {
    std::shared_ptr<User> user;
};

/// A sign-in ended without a session; `message` is the text to show (UTF-8).
struct LoginFailedEvent {
    std::string message;
};

/// The server refused to renew the session (it was revoked or ended there):
/// the client has signed out; `message` (UTF-8) tells the user why.
struct SessionEndedEvent {
    std::string message;
};

/// A session restore ended without a session (a successful restore is
/// announced by UserLoggedInEvent alone).
struct SessionRestoreFinishedEvent {
    bool restored = false;
};

/// The background refresh renewed the access token of the signed-in user
/// (both fields UTF-8); the user manager swaps the token of its user.
struct AuthTokenRefreshedEvent {
    std::string userId;
    std::string accessToken;
};

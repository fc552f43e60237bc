#pragma once

#include <QString>

#include <string>
#include <vector>

/// Why a job or a kernel gives no result, in the form a handler shows it:
/// the translation key of the reason, the figures that fill its %1, %2, ...
/// in order, and a line for the log. A kernel fills it and never looks the
/// text up; its handler does, in the user's language (userReasonText).
struct UserReason {
    std::string key; ///< empty: there is no reason
    std::vector<std::string> figures;
    std::string detail; ///< for the log: the reason as the kernel knows it

    bool empty() const { return key.empty(); }
};

/// The reason's text in the interface language: the key's text with its
/// figures filled in; empty for no reason. Any thread (Lang::tr).
QString userReasonText(const UserReason& reason);

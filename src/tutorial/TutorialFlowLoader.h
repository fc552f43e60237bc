#pragma once

#include "tutorial/TutorialFlow.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <string>

namespace ortivex::tutorial {

/// Reads tutorial flow and FAQ documents (JSON) into records.
///
/// A name such as "rur-flow" or "hsd-faq" is found at
/// ":/src/resources/tutorial/<name>.json" unless a path resolver maps it
/// elsewhere. Flow defaults cascade from the flow's "defaults" to each
/// chapter's "defaults" to each step, key by key inside objects; arrays are
/// replaced, never combined. Enumeration names are compared exactly.
///
/// Failure: never throws. A failed flow keeps only its flowId (the requested
/// name) and has no chapters; a failed FAQ has an empty workspaceKey and no
/// entries; lastError() tells why (empty after a successful load). One bad
/// FAQ entry, or a repeated FAQ id, rejects the whole FAQ.
///
/// Threading: one thread at a time per instance; nothing is cached.
class TutorialFlowLoader {
public:
    using PathResolver = std::function<QString(const std::string& name)>;

    TutorialFlowLoader() = default;

    /// An empty function restores the resource path rule.
    void setPathResolver(PathResolver resolver) { pathResolver_ = std::move(resolver); }

    TutorialFlow loadFlow(const std::string& name);
    TutorialFaq loadFaq(const std::string& name);

    /// The parsers behind the loads; `name` is the flow's fallback flowId.
    TutorialFlow parseFlow(const QByteArray& bytes, const std::string& name);
    TutorialFaq parseFaq(const QByteArray& bytes);

    const QString& lastError() const { return lastError_; }

private:
    /// Clears the last error and reads the named document; false (error set) when it cannot be opened.
    bool readDocument(const std::string& name, QByteArray& bytes);

    PathResolver pathResolver_;
    QString lastError_;
};

} // namespace ortivex::tutorial

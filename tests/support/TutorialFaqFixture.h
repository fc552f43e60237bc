#pragma once

#include "tutorial/FaqSearchIndex.h"
#include "tutorial/TutorialFlowLoader.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <string>

namespace testsupport {

/// A small workspace FAQ, "test-faq", written to a temporary folder:
/// - "crop-how": "How do I crop the scan?", tag crop, links chapter "tools" of "ue-flow";
/// - "rough-edges": "Why are the edges rough?" (crop only in the answer), tags Crop and
///   smoothing, links chapter "gone" of "ue-flow" and points at the widget "faqTarget";
/// - "export-where": "Where does the scan export go?", tags export and files, media "faq.still";
/// - "undo": "Can I undo?", no tags, no link and no target.
/// `translate` knows their texts and the tool names "tool_crop" (Crop) and
/// "tool_export" (Export); like the program's lookup it gives other keys back.
struct TutorialFaqFixture {
    static constexpr const char* kKey = "test-faq";

    TutorialFaqFixture()
    {
        QFile file(dir.filePath(QStringLiteral("test-faq.json")));
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(R"({"workspaceKey": "UE", "entries": [
  {"id": "crop-how", "questionKey": "faq.crop.q", "answerKey": "faq.crop.a", "tags": ["crop"],
   "tutorial": {"flowId": "ue-flow", "chapterId": "tools"}},
  {"id": "rough-edges", "questionKey": "faq.rough.q", "answerKey": "faq.rough.a",
   "tags": ["Crop", "smoothing"], "selector": "faqTarget",
   "tutorial": {"flowId": "ue-flow", "chapterId": "gone"}},
  {"id": "export-where", "questionKey": "faq.export.q", "answerKey": "faq.export.a",
   "tags": ["export", "files"], "media": "faq.still"},
  {"id": "undo", "questionKey": "faq.undo.q", "answerKey": "faq.undo.a"}
]})");
    }

    /// Reads "<name>.json" from the fixture's folder.
    ortivex::tutorial::TutorialFlowLoader::PathResolver pathResolver() const
    {
        const QString folder = dir.path();
        return [folder](const std::string& name) {
            return folder + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".json");
        };
    }

    ortivex::tutorial::TutorialTextResolver translate() const
    {
        auto map = texts;
        return [map](const std::string& key) {
            auto it = map->find(key);
            return it == map->end() ? QString::fromStdString(key) : it->second;
        };
    }

    QTemporaryDir dir;
    std::shared_ptr<std::map<std::string, QString>> texts
        = std::make_shared<std::map<std::string, QString>>(std::map<std::string, QString> {
            {"faq.crop.q", "How do I **crop** the scan?"},
            {"faq.crop.a", "Drag the **cut** line, then press {ui:tool_crop} before the export."},
            {"faq.rough.q", "Why are the edges rough?"},
            {"faq.rough.a", "Smooth them after you crop."},
            {"faq.export.q", "Where does the scan export go?"},
            {"faq.export.a", "Into the patient folder."},
            {"faq.undo.q", "Can I undo?"},
            {"faq.undo.a", "Yes."},
            {"tool_crop", "Crop"},
            {"tool_export", "Export"},
        });
};

} // namespace testsupport

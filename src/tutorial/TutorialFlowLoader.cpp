#include "tutorial/TutorialFlowLoader.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <limits>
#include <unordered_set>

namespace ortivex::tutorial {

namespace {

std::string flowText(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString().toStdString() : std::string();
}

int flowInt(const QJsonObject& o, const char* key, int fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble())
        return fallback;
    const double d = v.toDouble();
    if (std::floor(d) != d || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
        return fallback;
    return static_cast<int>(d);
}

bool flowBool(const QJsonObject& o, const char* key, bool fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() ? v.toBool() : fallback;
}

QJsonObject flowObject(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isObject() ? v.toObject() : QJsonObject();
}

QJsonArray flowArray(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isArray() ? v.toArray() : QJsonArray();
}

/// Every element as text; elements that are not strings read as empty texts.
std::vector<std::string> allTexts(const QJsonArray& a)
{
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(a.size()));
    for (const QJsonValue& v : a)
        out.push_back(v.isString() ? v.toString().toStdString() : std::string());
    return out;
}

/// The non-empty strings of an array value, or of a single string value.
std::vector<std::string> nonEmptyTexts(const QJsonValue& v)
{
    std::vector<std::string> out;
    if (v.isString()) {
        if (!v.toString().isEmpty())
            out.push_back(v.toString().toStdString());
    } else if (v.isArray()) {
        for (const QJsonValue& e : v.toArray()) {
            if (e.isString() && !e.toString().isEmpty())
                out.push_back(e.toString().toStdString());
        }
    }
    return out;
}

/// Fills the keys of `target` missing from it with those of `defaults`;
/// objects present on both sides merge recursively, everything else in
/// `target` wins (arrays are never combined).
QJsonObject mergeDefaults(QJsonObject target, const QJsonObject& defaults)
{
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        auto own = target.find(it.key());
        if (own == target.end())
            target.insert(it.key(), it.value());
        else if (own.value().isObject() && it.value().isObject())
            own.value() = mergeDefaults(own.value().toObject(), it.value().toObject());
    }
    return target;
}

AnimationKind animationKindOf(const std::string& name)
{
    static const std::pair<const char*, AnimationKind> kinds[]
        = {{"None", AnimationKind::None}, {"Cursor", AnimationKind::Cursor},
            {"MiniDemo", AnimationKind::MiniDemo}, {"FadeIn", AnimationKind::FadeIn},
            {"FadeOut", AnimationKind::FadeOut}, {"ConfettiCelebrate", AnimationKind::ConfettiCelebrate}};
    for (const auto& [text, kind] : kinds) {
        if (name == text)
            return kind;
    }
    return AnimationKind::Cursor;
}

GestureKind gestureKindOf(const std::string& name)
{
    static const std::pair<const char*, GestureKind> kinds[]
        = {{"None", GestureKind::None}, {"Hover", GestureKind::Hover}, {"Click", GestureKind::Click},
            {"DoubleClick", GestureKind::DoubleClick}, {"Drag", GestureKind::Drag},
            {"Scroll", GestureKind::Scroll}};
    for (const auto& [text, kind] : kinds) {
        if (name == text)
            return kind;
    }
    return GestureKind::None;
}

StepTarget readTarget(const QJsonObject& o)
{
    StepTarget t;
    const QJsonValue selector = o.value(QLatin1String("selector"));
    if (selector.isString()) {
        t.selector = selector.toString().toStdString();
    } else if (selector.isArray()) {
        std::vector<std::string> names = nonEmptyTexts(selector);
        if (!names.empty()) {
            t.selector = names.front();
            t.fallbackSelectors.assign(names.begin() + 1, names.end());
        }
    }
    const std::string shape = flowText(o, "shape");
    t.shape = shape == "Rect" ? TargetShape::Rect
        : shape == "Circle"   ? TargetShape::Circle
                              : TargetShape::RoundedRect;
    t.paddingPx = flowInt(o, "paddingPx", 8);
    t.clickThrough = flowBool(o, "clickThrough", false);
    t.alsoClickThrough = nonEmptyTexts(o.value(QLatin1String("alsoClickThrough")));
    return t;
}

TutorialStep readStep(const QJsonObject& o, const std::string& chapterId, int index)
{
    TutorialStep s;
    s.id = flowText(o, "id");
    s.chapterId = chapterId;
    s.index = index;
    s.titleKey = flowText(o, "titleKey");
    s.descriptionKey = flowText(o, "descriptionKey");
    s.ctaKey = flowText(o, "ctaKey");
    s.target = readTarget(flowObject(o, "target"));

    const QJsonObject animation = flowObject(o, "animation");
    s.animation.kind = animationKindOf(flowText(animation, "kind"));
    s.animation.assetId = flowText(animation, "assetId");
    s.animation.loopCount = flowInt(animation, "loopCount", 1);
    s.animation.durationMs = flowInt(animation, "durationMs", 1200);

    const QJsonObject gesture = flowObject(o, "gesture");
    s.gesture.kind = gestureKindOf(flowText(gesture, "kind"));
    s.gesture.fromSelector = flowText(gesture, "fromSelector");
    s.gesture.toSelector = flowText(gesture, "toSelector");
    s.gesture.durationMs = flowInt(gesture, "durationMs", 900);
    const QJsonValue easing = gesture.value(QLatin1String("easing"));
    s.gesture.easing = easing.isDouble() ? easing.toDouble() : 0.0;

    const QJsonObject condition = flowObject(o, "condition");
    s.condition.preconditionEvents = allTexts(flowArray(condition, "preconditionEvents"));
    s.condition.completionEvents = allTexts(flowArray(condition, "completionEvents"));
    s.condition.autoAdvanceOnCompletion = flowBool(condition, "autoAdvanceOnCompletion", true);

    s.skippable = flowBool(o, "skippable", true);
    s.showBackButton = flowBool(o, "showBackButton", true);
    if (std::string v = flowText(o, "miniDemoId"); !v.empty())
        s.miniDemoId = std::move(v);
    if (std::string v = flowText(o, "media"); !v.empty())
        s.media = std::move(v);
    return s;
}

} // namespace

bool TutorialFlowLoader::readDocument(const std::string& name, QByteArray& bytes)
{
    lastError_.clear();
    const QString path = pathResolver_ ? pathResolver_(name)
                                       : QStringLiteral(":/src/resources/tutorial/")
            + QString::fromStdString(name) + QStringLiteral(".json");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        lastError_ = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    bytes = file.readAll();
    return true;
}

TutorialFlow TutorialFlowLoader::loadFlow(const std::string& name)
{
    QByteArray bytes;
    if (!readDocument(name, bytes)) {
        TutorialFlow failed;
        failed.flowId = name;
        return failed;
    }
    return parseFlow(bytes, name);
}

TutorialFaq TutorialFlowLoader::loadFaq(const std::string& name)
{
    QByteArray bytes;
    if (!readDocument(name, bytes))
        return {};
    return parseFaq(bytes);
}

TutorialFlow TutorialFlowLoader::parseFlow(const QByteArray& bytes, const std::string& name)
{
    lastError_.clear();
    TutorialFlow flow;
    flow.flowId = name;
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        lastError_
            = QStringLiteral("JSON parse error at offset %1: %2").arg(error.offset).arg(error.errorString());
        return flow;
    }
    if (!doc.isObject()) {
        lastError_ = QStringLiteral("flow root is not an object");
        return flow;
    }
    const QJsonObject root = doc.object();
    if (std::string id = flowText(root, "flowId"); !id.empty())
        flow.flowId = std::move(id);
    flow.titleKey = flowText(root, "titleKey");
    const QJsonObject flowDefaults = flowObject(root, "defaults");

    const QJsonArray chapters = flowArray(root, "chapters");
    flow.chapters.reserve(static_cast<std::size_t>(chapters.size()));
    for (const QJsonValue& chapterValue : chapters) {
        const QJsonObject c = chapterValue.toObject();
        TutorialChapter chapter;
        chapter.id = flowText(c, "id");
        chapter.titleKey = flowText(c, "titleKey");
        chapter.workspaceKey = flowText(c, "workspaceKey");
        chapter.workflowStepKey = flowText(c, "workflowStepKey");
        chapter.optional = flowBool(c, "optional", false);
        const QJsonObject chapterDefaults = mergeDefaults(flowObject(c, "defaults"), flowDefaults);
        const QJsonArray steps = flowArray(c, "steps");
        chapter.steps.reserve(static_cast<std::size_t>(steps.size()));
        int index = 0;
        for (const QJsonValue& stepValue : steps)
            chapter.steps.push_back(
                readStep(mergeDefaults(stepValue.toObject(), chapterDefaults), chapter.id, index++));
        flow.chapters.push_back(std::move(chapter));
    }
    return flow;
}

TutorialFaq TutorialFlowLoader::parseFaq(const QByteArray& bytes)
{
    lastError_.clear();
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        lastError_ = QStringLiteral("faq json: %1").arg(error.errorString());
        return {};
    }
    if (!doc.isObject()) {
        lastError_ = QStringLiteral("faq json: root is not an object");
        return {};
    }
    const QJsonObject root = doc.object();
    TutorialFaq faq;
    faq.workspaceKey = flowText(root, "workspaceKey");
    if (faq.workspaceKey.empty()) {
        lastError_ = QStringLiteral("faq json: workspaceKey missing");
        return {};
    }
    const QJsonArray entries = flowArray(root, "entries");
    faq.entries.reserve(static_cast<std::size_t>(entries.size()));
    std::unordered_set<std::string> seen;
    for (const QJsonValue& entryValue : entries) {
        const QJsonObject e = entryValue.toObject();
        TutorialFaqEntry entry;
        entry.id = flowText(e, "id");
        entry.questionKey = flowText(e, "questionKey");
        entry.answerKey = flowText(e, "answerKey");
        entry.media = flowText(e, "media");
        entry.selector = flowText(e, "selector");
        entry.tags = allTexts(flowArray(e, "tags"));
        const QJsonObject link = flowObject(e, "tutorial");
        entry.tutorialFlowId = flowText(link, "flowId");
        entry.tutorialChapterId = flowText(link, "chapterId");
        if (entry.id.empty() || entry.questionKey.empty() || entry.answerKey.empty()) {
            lastError_ = QStringLiteral("faq entry missing id/questionKey/answerKey");
            return {};
        }
        if (!seen.insert(entry.id).second) {
            lastError_ = QStringLiteral("duplicate faq id %1").arg(QString::fromStdString(entry.id));
            return {};
        }
        faq.entries.push_back(std::move(entry));
    }
    return faq;
}

} // namespace ortivex::tutorial

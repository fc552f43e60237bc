/*
 * Looks up interface texts by key and language, and keeps Qt's own texts and locale in step with
 * the interface language. A lookup normalises the language, notes the key in the recorders alive
 * on the thread, reads the table built on first use and fills in the units; a key without a text
 * comes back as itself. Qt's dialog buttons reach the same table through a translator that must
 * stay in front of Qt's catalogue. The remaining functions format text: placeholders, percent
 * signs and upper case.
 */
#include "scene/Lang.h"
#include "scene/LangKeyRecorder.h"

#include "resources/Resources.h"
#include "scene/MeasurementUnits.h"
#include "scene/SettingsStore.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QTranslator>
#include <QWidget>

#include <cstring>
#include <map>

namespace Lang {

namespace {

const QString kTurkish = QStringLiteral("tr");
const QString kEnglish = QStringLiteral("en");
const QString kResourcePath = QStringLiteral(":/src/resources/translations.json");

// Supplies Qt's standard dialog-button texts from the translation table.
class QtStandardTextTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(
        const char* context, const char* sourceText, const char* disambiguation, int n) const override;
    // No catalogue is loaded into this translator, so the inherited answer would be true although
    // translate() does supply texts.
    bool isEmpty() const override { return false; }
};

/// Qt's own catalogue of the current language (the file dialog's "Look in",
/// "File name", its columns…) and the table's button texts, searched first.
/// Both are children of the application, so they go with it (a process may
/// make another one, as the program tests do). Main thread only.
QPointer<QTranslator> qtCatalogue;
QPointer<QTranslator> standardTexts;
QPointer<QCoreApplication> qtCatalogueApplication; ///< the application installQtCatalogue last served
QString qtCatalogueLanguage; ///< and the language it served it

/// Loads Qt's catalogue for `language` (none for English, Qt's own texts)
/// from Qt's translations folder, replacing the previous one; the button
/// texts of the table stay in front of it. A missing catalogue leaves Qt's
/// English texts.
void installQtCatalogue(const QString& language)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || (app == qtCatalogueApplication && language == qtCatalogueLanguage))
        return;
    // Remembered before the load is tried, so a missing catalogue is not searched for again until
    // the language or application changes. The QPointer turns null with its application, so a new
    // one at the same address is not mistaken for it.
    qtCatalogueApplication = app;
    qtCatalogueLanguage = language;
    if (qtCatalogue) {
        QCoreApplication::removeTranslator(qtCatalogue);
        delete qtCatalogue.data();
    }
    if (language != kEnglish) {
        auto* catalogue = new QTranslator(app);
        if (catalogue->load(
                QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(catalogue);
            qtCatalogue = catalogue;
        } else {
            delete catalogue;
        }
    }
    // The translator installed last is asked first.
    if (standardTexts) {
        QCoreApplication::removeTranslator(standardTexts);
        QCoreApplication::installTranslator(standardTexts);
    }
}

const char* standardTextKey(const char* sourceText)
{
    struct Entry {
        const char* source;
        const char* key;
    };
    static constexpr Entry kEntries[] = {
        {"OK", "common_ok"},
        {"&Yes", "common_yes"},
        {"&No", "common_no"},
        {"Cancel", "common_cancel"},
        {"Close", "common_close"},
        {"Save", "common_save"},
        {"Discard", "common_discard"},
        {"Retry", "common_retry"},
        {"Apply", "common_apply"},
        {"Reset", "common_reset"},
    };
    for (const Entry& entry : kEntries) {
        // The match is exact, mnemonic included: "&Yes" finds common_yes, "Yes" finds nothing.
        if (std::strcmp(entry.source, sourceText) == 0)
            return entry.key;
    }
    return nullptr;
}

QString QtStandardTextTranslator::translate(
    const char* context, const char* sourceText, const char* /*disambiguation*/, int /*n*/) const
{
    // A null string tells Qt that this translator has no answer, so it goes on to the next one and
    // finally to the source text.
    if (!context || !sourceText || std::strcmp(context, "QPlatformTheme") != 0)
        return {};
    const char* key = standardTextKey(sourceText);
    if (!key)
        return {};
    const QString text = Lang::tr(key);
    // The key itself means no language has a text: let Qt keep its own.
    if (text == QLatin1String(key))
        return {};
    return text;
}

bool isLatin1(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

QByteArray readResource()
{
    ortivex::initResources();
    QFile file(kResourcePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

namespace detail {

TranslationTable TranslationTable::fromJson(const QByteArray& json)
{
    const QJsonObject completed = withFallbacks(QJsonDocument::fromJson(json).object());
    TranslationTable table;
    for (auto lang = completed.constBegin(); lang != completed.constEnd(); ++lang) {
        const QJsonObject entries = lang.value().toObject();
        QHash<QByteArray, QString>& texts = table.texts[lang.key()];
        texts.reserve(entries.size());
        for (auto entry = entries.constBegin(); entry != entries.constEnd(); ++entry) {
            const QString text = entry.value().toString();
            // toLatin1() cannot represent other characters, so two different keys could end up the
            // same. Empty texts are dropped, which makes them count as missing in text().
            if (!text.isEmpty() && isLatin1(entry.key()))
                texts.insert(entry.key().toLatin1(), text);
        }
    }
    table.asVariantMap = completed.toVariantMap();
    return table;
}

// The language is matched exactly, so callers normalise it first. The key must not be null, since
// its length is measured here.
QString TranslationTable::text(const QString& normalizedLanguage, const char* key) const
{
    const auto language = texts.constFind(normalizedLanguage);
    if (language == texts.constEnd())
        return {};
    // A raw view of the caller's bytes: no copy for the lookup.
    const auto entry = language->constFind(QByteArray::fromRawData(key, qsizetype(std::strlen(key))));
    return entry == language->constEnd() ? QString() : *entry;
}

const TranslationTable& translations()
{
    static const TranslationTable table = TranslationTable::fromJson(readResource());
    return table;
}

} // namespace detail

namespace {
/// The innermost recorder alive on this thread.
thread_local KeyRecorder* t_recorder = nullptr;
} // namespace

KeyRecorder::KeyRecorder()
    : m_outer(t_recorder)
{
    // Recorders form a stack per thread through m_outer. They must be destroyed in reverse order
    // on the thread that made them, or t_recorder would point to the wrong one.
    t_recorder = this;
}

KeyRecorder::~KeyRecorder()
{
    t_recorder = m_outer;
}

QString tr(const QString& language, const char* key)
{
    if (!key)
        return {};
    // The key goes to the outer recorders as well as the innermost, and before the lookup, so keys
    // without a text are recorded too.
    for (KeyRecorder* recorder = t_recorder; recorder; recorder = recorder->m_outer)
        recorder->m_keys.insert(QByteArray(key));
    const QString text = detail::translations().text(normalizeLanguage(language), key);
    if (text.isEmpty())
        return QString::fromUtf8(key);
    // Units are filled in at each call, not when the table is built, so the shared table need not
    // change with the unit.
    return ortivex::measure::withUnits(text);
}

QString tr(const char* key)
{
    return tr(currentLanguage(), key);
}

QString trForCount(const QString& language, const char* key, qint64 n)
{
    if (key && n == 1) {
        // For "item" and n = 1 this probes "item_one". The probe bypasses tr(), so a missing
        // singular is not recorded as a used key; n = 0 or 2 goes straight to "item".
        const std::string singular = std::string(key) + "_one";
        if (!detail::translations().text(normalizeLanguage(language), singular.c_str()).isEmpty())
            return tr(language, singular.c_str());
    }
    return tr(language, key);
}

QString trForCount(const char* key, qint64 n)
{
    return trForCount(currentLanguage(), key, n);
}

namespace {
std::function<QString()>& languageSource()
{
    static std::function<QString()> source;
    return source;
}
} // namespace

QString currentLanguage()
{
    const std::function<QString()>& source = languageSource();
    return normalizeLanguage(source ? source() : SettingsStore::instance()->language());
}

void setLanguageSource(std::function<QString()> source)
{
    languageSource() = std::move(source);
}

void applyLanguage(const QString& code)
{
    const QLocale locale = ortivex::measure::localeForLanguage(normalizeLanguage(code));
    QLocale::setDefault(locale);
    QCoreApplication* app = QCoreApplication::instance();
    // Widgets belong to the main thread; a call from elsewhere only sets the locale.
    if (qobject_cast<QApplication*>(app) && QThread::currentThread() == app->thread()) {
        installQtCatalogue(normalizeLanguage(code));
        const QWidgetList windows = QApplication::topLevelWidgets();
        // Qt passes a window's locale on to child widgets that have none set explicitly.
        for (QWidget* window : windows)
            window->setLocale(locale);
    }
}

// The first pass collects the placeholder numbers, the second writes the result. With "%3 / %1"
// and the arguments "a", "b", the sorted numbers 1 and 3 get the indices 0 and 1, which gives "b /
// a".
QString fillPlaceholders(const QString& pattern, const QStringList& args)
{
    const auto placeholderAt = [&](qsizetype i, int* number) {
        if (pattern[i] != QLatin1Char('%') || i + 1 >= pattern.size() || !pattern[i + 1].isDigit())
            return qsizetype(0);
        int n = pattern[i + 1].digitValue();
        qsizetype length = 2;
        // A second digit is always taken: "%10" is placeholder 10, not "%1" followed by 0. The
        // function returns the length to skip, 2 or 3, or 0 for plain text such as "%x" or "%0".
        if (i + 2 < pattern.size() && pattern[i + 2].isDigit()) {
            n = n * 10 + pattern[i + 2].digitValue();
            length = 3;
        }
        *number = n;
        return n >= 1 ? length : qsizetype(0);
    };
    std::map<int, qsizetype> argumentOf;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        int n = 0;
        // emplace() ignores a number already present, so a repeated "%1" takes one argument.
        if (placeholderAt(i, &n))
            argumentOf.emplace(n, 0);
    }
    qsizetype next = 0;
    for (auto& [n, index] : argumentOf)
        index = next++;
    QString out;
    out.reserve(pattern.size());
    for (qsizetype i = 0; i < pattern.size();) {
        int n = 0;
        const qsizetype length = placeholderAt(i, &n);
        // The length is tested first, so argumentOf is indexed just with numbers found in the
        // first pass. A placeholder without an argument has its "%" copied here and its digits in
        // the next rounds, so it stays as written.
        if (length && argumentOf[n] < args.size()) {
            out += args[argumentOf[n]];
            i += length;
        } else {
            out += pattern[i++];
        }
    }
    return out;
}

QString percentText(const QString& language, const QString& number)
{
    return normalizeLanguage(language) == QLatin1String("tr") ? QLatin1Char('%') + number
                                                              : number + QLatin1Char('%');
}

QString percentText(const QString& number)
{
    return percentText(currentLanguage(), number);
}

QString toUpperForLanguage(const QString& text, const QString& language)
{
    if (normalizeLanguage(language) != kTurkish)
        return text.toUpper();
    // Each unit is converted in place: "izin" becomes "İZİN". QString::toUpper() may lengthen a
    // text, for example "ß" to "SS".
    QString upper(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QChar(0x0069))
            upper[i] = QChar(0x0130); // i → İ
        else if (c == QChar(0x0131))
            upper[i] = QChar(0x0049); // ı → I
        else
            upper[i] = c.toUpper();
    }
    return upper;
}

QVariantMap translationsAsVariantMap()
{
    return detail::translations().asVariantMap;
}

void installStandardTextTranslator(QCoreApplication* app)
{
    if (!app)
        return;
    // The pointer turns null when the owning application deletes the translator, so a later
    // application can install its own. Until then further calls do nothing.
    if (standardTexts)
        return;
    standardTexts = new QtStandardTextTranslator(app);
    QCoreApplication::installTranslator(standardTexts);
}

} // namespace Lang

QString appDataDirectory()
{
    // Yields a path without creating the folder, so it may not exist yet.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

#include "ui/components/PanelTexts.h"

#include "scene/Lang.h"
#include "scene/SettingsStore.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <map>
#include <vector>

namespace paneltexts {

namespace {

/// The language a followed tree shows (QString), on its root.
const char* const kLanguageProperty = "panelTextsLanguage";

/// The string properties that hold texts of the table, on widgets and actions alike.
constexpr const char* kTextProperties[] = {"text", "title", "toolTip", "placeholderText", "windowTitle", "statusTip"};

/// The texts of one language back to their keys, and on to another language.
class TextMap {
public:
    TextMap(const QString& from, const QString& to, const QSet<QByteArray>& ownKeys)
        : m_to(to)
        , m_ownKeys(ownKeys)
    {
        const auto& languages = Lang::detail::translations().texts;
        const auto language = languages.constFind(from);
        if (language == languages.constEnd())
            return;
        for (auto entry = language->constBegin(); entry != language->constEnd(); ++entry) {
            const QString shown = Lang::tr(from, entry.key().constData());
            m_keys[shown].push_back(entry.key());
            // Section headers show their text upper-cased (styleSectionHeader).
            m_upperKeys[Lang::toUpperForLanguage(shown, from)].push_back(entry.key());
        }
    }

    /// The text in the target language of `shown`, upper-cased when `shown`
    /// is an upper-cased text and behind the same marker when `shown` starts
    /// with one; null when `shown` is no key's text.
    QString translate(const QString& shown) const
    {
        if (shown.isEmpty())
            return {};
        if (const QString whole = translateWhole(shown); !whole.isNull())
            return whole;
        // A marker before the text ("▸ " of a section toggle) stays as it is.
        qsizetype start = 0;
        while (start < shown.size() && !shown.at(start).isLetterOrNumber())
            ++start;
        if (start == 0 || start == shown.size())
            return {};
        const QString rest = translateWhole(shown.mid(start));
        return rest.isNull() ? rest : shown.left(start) + rest;
    }

    /// translate, also for a header broken into lines (wrappedHeader): it
    /// comes back one word a line, which its panel lays out again.
    QString translateHeader(const QString& shown) const
    {
        const QString plain = translate(shown);
        if (!plain.isNull() || !shown.contains(QLatin1Char('\n')))
            return plain;
        const QString joined = translate(QString(shown).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        return joined.isNull() ? joined : joined.split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char('\n'));
    }

private:
    QString translateWhole(const QString& shown) const
    {
        if (const auto found = m_keys.constFind(shown); found != m_keys.constEnd())
            return pick(*found);
        if (const auto found = m_upperKeys.constFind(shown); found != m_upperKeys.constEnd())
            return Lang::toUpperForLanguage(pick(*found), m_to);
        return {};
    }

    /// The target text of keys that share one text: the tree's own keys
    /// first, then the text most of them give, then the first key's.
    QString pick(const std::vector<QByteArray>& candidates) const
    {
        std::vector<QByteArray> keys;
        for (const QByteArray& key : candidates) {
            if (m_ownKeys.contains(key))
                keys.push_back(key);
        }
        if (keys.empty())
            keys = candidates;
        std::sort(keys.begin(), keys.end());
        std::map<QString, int> votes;
        QString best;
        int bestVotes = 0;
        for (const QByteArray& key : keys) {
            const QString text = Lang::tr(m_to, key.constData());
            const int count = ++votes[text];
            if (count > bestVotes) {
                best = text;
                bestVotes = count;
            }
        }
        return best;
    }

    QString m_to;
    QSet<QByteArray> m_ownKeys;
    QHash<QString, std::vector<QByteArray>> m_keys;
    QHash<QString, std::vector<QByteArray>> m_upperKeys;
};

/// Whether the "text" of `object` is what the user typed, not a text of the table.
bool holdsUserText(const QObject* object)
{
    return qobject_cast<const QLineEdit*>(object) || qobject_cast<const QAbstractSpinBox*>(object)
        || qobject_cast<const QTextEdit*>(object) || qobject_cast<const QPlainTextEdit*>(object);
}

void retranslateProperties(QObject* object, const TextMap& texts)
{
    const bool userText = holdsUserText(object);
    for (const char* name : kTextProperties) {
        if (userText && qstrcmp(name, "text") == 0)
            continue;
        const QVariant value = object->property(name);
        if (value.typeId() != QMetaType::QString)
            continue;
        const QString next = texts.translate(value.toString());
        if (!next.isNull() && next != value.toString())
            object->setProperty(name, next);
    }
}

void retranslateItems(QObject* object, const TextMap& texts)
{
    if (auto* combo = qobject_cast<QComboBox*>(object)) {
        // An entry's new text is no new choice: nothing may react to it.
        const QSignalBlocker blocker(combo);
        for (int i = 0; i < combo->count(); ++i) {
            const QString next = texts.translate(combo->itemText(i));
            if (!next.isNull())
                combo->setItemText(i, next);
        }
    } else if (auto* tabs = qobject_cast<QTabBar*>(object)) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (const QString next = texts.translate(tabs->tabText(i)); !next.isNull())
                tabs->setTabText(i, next);
            if (const QString next = texts.translate(tabs->tabToolTip(i)); !next.isNull())
                tabs->setTabToolTip(i, next);
        }
    } else if (auto* table = qobject_cast<QTableWidget*>(object)) {
        const auto retranslateHeader = [&texts](QTableWidgetItem* item) {
            if (!item)
                return;
            if (const QString next = texts.translateHeader(item->text()); !next.isNull())
                item->setText(next);
            if (const QString next = texts.translate(item->toolTip()); !next.isNull())
                item->setToolTip(next);
        };
        for (int column = 0; column < table->columnCount(); ++column)
            retranslateHeader(table->horizontalHeaderItem(column));
        for (int row = 0; row < table->rowCount(); ++row)
            retranslateHeader(table->verticalHeaderItem(row));
    }
}

/// The text maker of one property of one object, a child of that object.
class ComposedText : public QObject {
public:
    ComposedText(QObject* target, const QByteArray& property)
        : QObject(target)
        , m_property(property)
    {
        setObjectName(objectNameFor(property));
        connect(SettingsStore::instance(), &SettingsStore::languageChanged, this, [this] { compose(); });
    }

    static QString objectNameFor(const QByteArray& property)
    {
        return QStringLiteral("paneltexts.composed.") + QString::fromLatin1(property);
    }

    void show(std::function<QString()> maker)
    {
        m_maker = std::move(maker);
        m_shown.clear();
        m_active = true;
        compose(true);
    }

private:
    void compose(bool first = false)
    {
        QObject* target = parent();
        if (!m_active || !target)
            return;
        // Someone else has written the property since: their text stays.
        if (!first && target->property(m_property.constData()).toString() != m_shown) {
            m_active = false;
            return;
        }
        m_shown = m_maker();
        target->setProperty(m_property.constData(), m_shown);
    }

    QByteArray m_property;
    std::function<QString()> m_maker;
    QString m_shown;
    bool m_active = false;
};

} // namespace

void showComposed(QObject* target, std::function<QString()> compose, const char* property)
{
    if (!target || !compose || !property)
        return;
    const QByteArray name(property);
    // ComposedText has no meta-object of its own: it is found by its name,
    // which only it carries.
    auto* composer = static_cast<ComposedText*>(
        target->findChild<QObject*>(ComposedText::objectNameFor(name), Qt::FindDirectChildrenOnly));
    if (!composer)
        composer = new ComposedText(target, name);
    composer->show(std::move(compose));
}

void retranslate(QWidget* root, const QString& fromLanguage, const QString& toLanguage,
                 const QSet<QByteArray>& ownKeys)
{
    const QString from = Lang::normalizeLanguage(fromLanguage);
    const QString to = Lang::normalizeLanguage(toLanguage);
    if (!root || from == to)
        return;
    const TextMap texts(from, to, ownKeys);
    // Widgets and actions only: a QML item's text is a binding, which a set
    // value would replace; QML follows the language by itself.
    QList<QObject*> objects {root};
    for (QWidget* widget : root->findChildren<QWidget*>())
        objects << widget;
    for (QAction* action : root->findChildren<QAction*>())
        objects << action;
    for (QObject* object : objects) {
        retranslateProperties(object, texts);
        retranslateItems(object, texts);
    }
}

void followLanguage(QWidget* root, const QSet<QByteArray>& ownKeys)
{
    if (!root || root->property(kLanguageProperty).isValid())
        return;
    root->setProperty(kLanguageProperty, Lang::currentLanguage());
    QObject::connect(SettingsStore::instance(), &SettingsStore::languageChanged, root,
        [root, ownKeys](const QString& language) {
            const QString to = Lang::normalizeLanguage(language);
            retranslate(root, root->property(kLanguageProperty).toString(), to, ownKeys);
            root->setProperty(kLanguageProperty, to);
        });
}

} // namespace paneltexts

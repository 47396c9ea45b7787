#include "platform/spelling/SpellChecker.h"

#include <enchant.h>

#include <QLocale>

namespace {

// Answers kept before the memory of them starts afresh.
constexpr qsizetype kMaxRememberedAnswers = 200000;

void collectLanguage(const char *tag, const char *, const char *, const char *, void *data)
{
    auto *languages = static_cast<QStringList *>(data);
    const QString language = QString::fromUtf8(tag);
    if (!language.isEmpty() && !languages->contains(language)) {
        languages->append(language);
    }
}

QString languageOf(const QString &tag)
{
    return tag.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).toLower();
}

} // namespace

SpellChecker::SpellChecker(QObject *parent) : QObject(parent)
{
    m_broker = enchant_broker_init();
    open(languagesForLocale(QLocale::system().name(), installedLanguages()));
}

SpellChecker::SpellChecker(const QStringList &languages, QObject *parent) : QObject(parent)
{
    m_broker = enchant_broker_init();
    open(languages);
}

SpellChecker::~SpellChecker()
{
    if (m_broker) {
        for (EnchantDict *dict : m_dicts) {
            enchant_broker_free_dict(m_broker, dict);
        }
        enchant_broker_free(m_broker);
    }
}

SpellChecker *SpellChecker::shared()
{
    static SpellChecker *checker = new SpellChecker();
    return checker;
}

QStringList SpellChecker::installedLanguages()
{
    QStringList languages;
    if (EnchantBroker *broker = enchant_broker_init()) {
        enchant_broker_list_dicts(broker, collectLanguage, &languages);
        enchant_broker_free(broker);
    }
    return languages;
}

QStringList SpellChecker::languagesForLocale(const QString &localeName, const QStringList &installed)
{
    if (installed.isEmpty()) {
        return {};
    }
    const QString tag = localeName.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    QString first;
    if (installed.contains(tag)) {
        first = tag;
    } else {
        const QString language = languageOf(tag);
        for (const QString &candidate : installed) {
            if (!language.isEmpty() && languageOf(candidate) == language) {
                first = candidate;
                break;
            }
        }
    }
    if (first.isEmpty()) {
        first = installed.contains(QStringLiteral("en_US")) ? QStringLiteral("en_US") : installed.first();
    }
    QStringList languages{first};
    for (const QString &other : installed) {
        if (other != first) {
            languages.append(other);
        }
    }
    return languages;
}

void SpellChecker::open(const QStringList &languages)
{
    if (!m_broker) {
        return;
    }
    for (const QString &language : languages) {
        const QByteArray tag = language.toUtf8();
        if (m_languages.contains(language) || !enchant_broker_dict_exists(m_broker, tag.constData())) {
            continue;
        }
        if (EnchantDict *dict = enchant_broker_request_dict(m_broker, tag.constData())) {
            m_dicts.push_back(dict);
            m_languages.append(language);
        }
    }
}

bool SpellChecker::isCorrect(const QString &word) const
{
    if (m_dicts.empty() || word.isEmpty()) {
        return true;
    }
    const auto known = m_answers.constFind(word);
    if (known != m_answers.constEnd()) {
        return known.value();
    }
    const QByteArray bytes = word.toUtf8();
    bool correct = false;
    for (EnchantDict *dict : m_dicts) {
        // 0: correct; above 0: misspelt; below 0: the dictionary failed, which is no reason to
        // mark the word.
        const int answer = enchant_dict_check(dict, bytes.constData(), bytes.size());
        if (answer <= 0) {
            correct = true;
            break;
        }
    }
    if (m_answers.size() >= kMaxRememberedAnswers) {
        m_answers.clear();
    }
    m_answers.insert(word, correct);
    return correct;
}

QStringList SpellChecker::guesses(const QString &word, int limit) const
{
    QStringList out;
    if (word.isEmpty() || limit <= 0) {
        return out;
    }
    const QByteArray bytes = word.toUtf8();
    for (EnchantDict *dict : m_dicts) {
        size_t count = 0;
        char **list = enchant_dict_suggest(dict, bytes.constData(), bytes.size(), &count);
        for (size_t i = 0; list && i < count && out.size() < limit; ++i) {
            const QString guess = QString::fromUtf8(list[i]);
            if (!guess.isEmpty() && guess != word && !out.contains(guess)) {
                out.append(guess);
            }
        }
        if (list) {
            enchant_dict_free_string_list(dict, list);
        }
        if (out.size() >= limit) {
            break;
        }
    }
    return out;
}

void SpellChecker::learnWord(const QString &word)
{
    if (word.isEmpty() || m_dicts.empty()) {
        return;
    }
    const QByteArray bytes = word.toUtf8();
    enchant_dict_add(m_dicts.front(), bytes.constData(), bytes.size());
    // Case forms of the word may change their answer too.
    m_answers.clear();
    emit wordLearned(word);
}

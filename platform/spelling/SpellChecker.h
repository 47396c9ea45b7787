#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

typedef struct str_enchant_broker EnchantBroker;
typedef struct str_enchant_dict EnchantDict;

// The spelling dictionaries of the desktop, through Enchant 2.
//
// The dictionary of the system's language comes first (the locale's own, else one of the same
// language, else American English, else the first installed one); every other installed
// dictionary is used too: a word is spelt correctly when any of them knows it. Learned words go
// to the user's word list of the first dictionary (kept by Enchant in the user's configuration
// folder), so every program using Enchant knows them afterwards.
//
// Answers are remembered per word, so checking text already seen costs a hash lookup. Main
// thread only.
class SpellChecker : public QObject
{
    Q_OBJECT
public:
    // The dictionaries of the system's language and every other installed one.
    explicit SpellChecker(QObject *parent = nullptr);
    // The dictionaries of `languages` (Enchant tags such as "en_US"), first one first; those not
    // installed are left out.
    explicit SpellChecker(const QStringList &languages, QObject *parent = nullptr);
    ~SpellChecker() override;

    // The checker every editor of the program shares, made on first use.
    static SpellChecker *shared();

    // The tags of the installed dictionaries, each once, in Enchant's order.
    static QStringList installedLanguages();
    // The dictionaries to use for the locale `localeName` ("de_DE", "en", "C"), first one first,
    // out of `installed`.
    static QStringList languagesForLocale(const QString &localeName, const QStringList &installed);

    // Whether there is any dictionary to check with.
    bool isAvailable() const { return !m_dicts.empty(); }
    // The tags of the dictionaries in use, first one first.
    QStringList languages() const { return m_languages; }

    // Whether some dictionary knows `word`. Without a dictionary every word is correct.
    bool isCorrect(const QString &word) const;
    // Up to `limit` corrections, the first dictionary's first, each once.
    QStringList guesses(const QString &word, int limit = 5) const;
    // Adds `word` to the user's word list; `wordLearned` follows.
    void learnWord(const QString &word);

signals:
    void wordLearned(const QString &word);

private:
    void open(const QStringList &languages);

    EnchantBroker *m_broker = nullptr;
    std::vector<EnchantDict *> m_dicts;
    QStringList m_languages;
    mutable QHash<QString, bool> m_answers;
};

#include "platform/spelling/SpellChecker.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>

TEST(SpellChecker, KnowsProseAndGuessesCorrectionsOfMisspeltWords)
{
    SpellChecker checker(QStringList{QStringLiteral("en_US")});
    ASSERT_TRUE(checker.isAvailable()) << "the set-up installs hunspell-en-us";
    for (const char *word : {"quick", "The", "don't", "don\u2019t", "colors"}) {
        EXPECT_TRUE(checker.isCorrect(QString::fromUtf8(word))) << word;
    }
    for (const char *word : {"teh", "qiuck", "recieve"}) {
        EXPECT_FALSE(checker.isCorrect(QString::fromUtf8(word))) << word;
    }
    const QStringList guesses = checker.guesses(QStringLiteral("teh"));
    ASSERT_FALSE(guesses.isEmpty());
    EXPECT_EQ(guesses.first(), QStringLiteral("the"));
    EXPECT_LE(guesses.size(), 5);
    EXPECT_EQ(guesses.size(), QSet<QString>(guesses.begin(), guesses.end()).size());
    EXPECT_EQ(checker.guesses(QStringLiteral("teh"), 2).size(), 2);
}

TEST(SpellChecker, LearnedWordsGoToTheUsersWordListForEveryChecker)
{
    SpellChecker first(QStringList{QStringLiteral("en_US")});
    ASSERT_FALSE(first.isCorrect(QStringLiteral("vornish"))); // remembered as misspelt
    QStringList learned;
    QObject::connect(&first, &SpellChecker::wordLearned, [&](const QString &word) { learned << word; });
    first.learnWord(QStringLiteral("vornish"));
    EXPECT_EQ(learned, QStringList{QStringLiteral("vornish")});
    EXPECT_TRUE(first.isCorrect(QStringLiteral("vornish")));

    // A checker made afterwards (another program, or the next start) knows it from the file.
    SpellChecker later(QStringList{QStringLiteral("en_US")});
    EXPECT_TRUE(later.isCorrect(QStringLiteral("vornish")));
    bool listed = false;
    QDirIterator files(VornTest::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (!listed && files.hasNext()) {
        listed = VornTest::readFile(files.next()).contains("vornish");
    }
    EXPECT_TRUE(listed) << "the word list lives in the (isolated) user's folders";
}

TEST(SpellChecker, WithoutADictionaryNothingIsMisspelt)
{
    SpellChecker checker(QStringList{QStringLiteral("xx_NONE")});
    EXPECT_FALSE(checker.isAvailable());
    EXPECT_TRUE(checker.isCorrect(QStringLiteral("teh")));
    EXPECT_TRUE(checker.guesses(QStringLiteral("teh")).isEmpty());
}

TEST(SpellChecker, TheSystemLanguageChoosesTheFirstDictionaryAndTheOthersFollow)
{
    struct Case {
        const char *locale;
        QStringList installed;
        QStringList expected;
    };
    const QStringList deEn{QStringLiteral("de_DE"), QStringLiteral("en_US")};
    const QList<Case> cases = {
        {"de_DE", deEn, {QStringLiteral("de_DE"), QStringLiteral("en_US")}},
        {"en_US.UTF-8", deEn, {QStringLiteral("en_US"), QStringLiteral("de_DE")}},
        {"de_AT", deEn, {QStringLiteral("de_DE"), QStringLiteral("en_US")}},          // same language
        {"de_CH@euro", deEn, {QStringLiteral("de_DE"), QStringLiteral("en_US")}},
        {"C", {QStringLiteral("de_DE"), QStringLiteral("en_US")}, {QStringLiteral("en_US"), QStringLiteral("de_DE")}},
        {"fr_FR", {QStringLiteral("en_GB"), QStringLiteral("de_DE")}, {QStringLiteral("en_GB"), QStringLiteral("de_DE")}},
        {"en_US", {}, {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SpellChecker::languagesForLocale(QString::fromLatin1(c.locale), c.installed), c.expected) << c.locale;
    }
    EXPECT_TRUE(SpellChecker::installedLanguages().contains(QStringLiteral("en_US")));
}

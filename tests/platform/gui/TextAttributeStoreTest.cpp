#include "platform/TextAttributeStore.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QTextCursor>
#include <QTextDocument>

#include <vector>

namespace {

TextAttributes colour(const char *name)
{
    return TextAttributes().setForeground(QColor(QString::fromLatin1(name)));
}

TextAttributes link(const QString &value)
{
    return TextAttributes().setLink(value);
}

// "start-end:foreground" for every run, to compare whole stores at a glance.
QString dump(const TextAttributeStore &store, int length)
{
    QStringList parts;
    for (const TextAttributeStore::Run &run : store.runs(0, length)) {
        QString value;
        if (run.attributes.has(TextAttributes::Foreground)) {
            value += run.attributes.foreground().name();
        }
        if (run.attributes.has(TextAttributes::Bold)) {
            value += QStringLiteral("+bold");
        }
        if (run.attributes.has(TextAttributes::Link)) {
            value += QStringLiteral("+link=") + run.attributes.link();
        }
        parts << QStringLiteral("%1-%2:%3").arg(run.start).arg(run.end).arg(value);
    }
    return parts.join(QLatin1Char(' '));
}

struct StoreFixture : ::testing::Test {
    QTextDocument doc;
    TextAttributeStore *store = nullptr;
    void SetUp() override
    {
        doc.documentLayout(); // the document reports edits only once it has a layout
        doc.setPlainText(QStringLiteral("0123456789abcdefghij"));
        store = TextAttributeStore::forDocument(&doc);
    }
    void insert(int at, const QString &text)
    {
        QTextCursor c(&doc);
        c.setPosition(at);
        c.insertText(text);
    }
    void remove(int at, int length)
    {
        QTextCursor c(&doc);
        c.setPosition(at);
        c.setPosition(at + length, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
};

TEST_F(StoreFixture, OneStorePerDocument)
{
    EXPECT_EQ(TextAttributeStore::forDocument(&doc), store);
    EXPECT_EQ(TextAttributeStore::existingForDocument(&doc), store);
    QTextDocument other;
    EXPECT_EQ(TextAttributeStore::existingForDocument(&other), nullptr);
}

TEST_F(StoreFixture, SetAddAndRemoveWorkByRangeAndJoinEqualNeighbours)
{
    store->setAttributes(colour("red"), 2, 4);
    store->setAttributes(colour("red"), 6, 2);
    EXPECT_EQ(dump(*store, 20), QStringLiteral("2-8:#ff0000"));

    store->addAttributes(TextAttributes().setBold(true), 4, 6);
    EXPECT_EQ(dump(*store, 20), QStringLiteral("2-4:#ff0000 4-8:#ff0000+bold 8-10:+bold"));

    store->setAttributes(colour("blue"), 3, 2);
    EXPECT_EQ(dump(*store, 20), QStringLiteral("2-3:#ff0000 3-5:#0000ff 5-8:#ff0000+bold 8-10:+bold"));

    store->removeAttributes(TextAttributes::Bold, 0, 20);
    EXPECT_EQ(dump(*store, 20), QStringLiteral("2-3:#ff0000 3-5:#0000ff 5-8:#ff0000"));

    store->removeAttributes(TextAttributes::Foreground, 4, 2);
    EXPECT_EQ(dump(*store, 20), QStringLiteral("2-3:#ff0000 3-4:#0000ff 6-8:#ff0000"));

    store->clear();
    EXPECT_EQ(store->runCount(), 0);
}

TEST_F(StoreFixture, ReadsRunsGapsAndEffectiveRanges)
{
    store->setAttributes(link(QStringLiteral("[ ]")).setForeground(Qt::red), 2, 3);
    store->addAttributes(TextAttributes().setBold(true), 3, 1);

    int start = -1;
    int end = -1;
    EXPECT_TRUE(store->attributesAt(3, &start, &end).bold());
    EXPECT_EQ(start, 3);
    EXPECT_EQ(end, 4);
    // The link's effective range spans the runs that split it for other keys.
    const TextAttributes at = store->attributesAt(3, TextAttributes::Link, &start, &end);
    EXPECT_EQ(at.link(), QStringLiteral("[ ]"));
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 5);
    // A gap reads as nothing, over the whole gap.
    EXPECT_TRUE(store->attributesAt(8, &start, &end).isEmpty());
    EXPECT_EQ(start, 5);
    EXPECT_EQ(end, doc.characterCount());
    EXPECT_TRUE(store->attributesAt(0, &start, &end).isEmpty());
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 2);
}

TEST_F(StoreFixture, RunsMoveWithTheText)
{
    struct Case {
        const char *name;
        std::function<void(StoreFixture &)> edit;
        const char *expected;
    };
    const std::vector<Case> cases{
        {"insert before", [](StoreFixture &f) { f.insert(1, QStringLiteral("xy")); }, "6-10:#ff0000"},
        {"insert inside grows the run", [](StoreFixture &f) { f.insert(5, QStringLiteral("xy")); }, "4-10:#ff0000"},
        {"insert at its start stays outside", [](StoreFixture &f) { f.insert(4, QStringLiteral("x")); },
         "5-9:#ff0000"},
        {"insert at its end stays outside", [](StoreFixture &f) { f.insert(8, QStringLiteral("x")); },
         "4-8:#ff0000"},
        {"insert after", [](StoreFixture &f) { f.insert(12, QStringLiteral("xyz")); }, "4-8:#ff0000"},
        {"delete before", [](StoreFixture &f) { f.remove(0, 2); }, "2-6:#ff0000"},
        {"delete over its start", [](StoreFixture &f) { f.remove(2, 4); }, "2-4:#ff0000"},
        {"delete inside", [](StoreFixture &f) { f.remove(5, 2); }, "4-6:#ff0000"},
        {"delete all of it", [](StoreFixture &f) { f.remove(3, 7); }, ""},
        {"a line break inside", [](StoreFixture &f) { f.insert(6, QStringLiteral("\n")); }, "4-9:#ff0000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        doc.setPlainText(QStringLiteral("0123456789abcdefghij"));
        store->setAttributes(colour("red"), 4, 4);
        c.edit(*this);
        EXPECT_EQ(dump(*store, doc.characterCount()), QString::fromLatin1(c.expected));
    }
}

TEST_F(StoreFixture, ReplacingACharacterKeepsTheRunWhole)
{
    store->setAttributes(link(QStringLiteral("[ ]")), 2, 3);
    QTextCursor c(&doc);
    c.setPosition(3);
    c.setPosition(4, QTextCursor::KeepAnchor);
    c.insertText(QStringLiteral("x"));
    int start = 0;
    int end = 0;
    EXPECT_EQ(store->attributesAt(3, TextAttributes::Link, &start, &end).link(), QStringLiteral("[ ]"));
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 5);
}

TEST_F(StoreFixture, UndoAndRedoMoveRunsBack)
{
    store->setAttributes(colour("red"), 10, 2);
    insert(3, QStringLiteral("abc"));
    EXPECT_EQ(dump(*store, 40), QStringLiteral("13-15:#ff0000"));
    doc.undo();
    EXPECT_EQ(dump(*store, 40), QStringLiteral("10-12:#ff0000"));
    doc.redo();
    EXPECT_EQ(dump(*store, 40), QStringLiteral("13-15:#ff0000"));
}

TEST_F(StoreFixture, ANewTextDropsTheOldAttributes)
{
    store->setAttributes(colour("red"), 2, 5);
    doc.setPlainText(QStringLiteral("something else entirely"));
    EXPECT_EQ(store->runCount(), 0);
}

TEST_F(StoreFixture, ABatchIsAnnouncedOnceWithItsWholeRange)
{
    struct Change {
        int from, to;
        TextAttributes::Keys keys;
    };
    std::vector<Change> spy;
    QObject::connect(store, &TextAttributeStore::attributesChanged,
                     [&](int from, int to, TextAttributes::Keys keys) { spy.push_back({from, to, keys}); });
    store->beginEditing();
    store->setAttributes(colour("red"), 2, 2);
    store->addAttributes(TextAttributes().setBold(true), 10, 3);
    store->beginEditing();
    store->removeAttributes(TextAttributes::Foreground, 15, 1);
    store->endEditing();
    EXPECT_TRUE(spy.empty());
    store->endEditing();
    ASSERT_EQ(spy.size(), 1u);
    EXPECT_EQ(spy[0].from, 2);
    EXPECT_EQ(spy[0].to, 16);
    EXPECT_EQ(spy[0].keys, TextAttributes::AllKeys);
}

TEST_F(StoreFixture, ChangesLeaveTheDocumentAlone)
{
    doc.setModified(false);
    const int undoSteps = doc.availableUndoSteps();
    int emitted = 0;
    QObject::connect(&doc, &QTextDocument::contentsChanged, [&] { ++emitted; });
    QObject::connect(&doc, &QTextDocument::contentsChange, [&] { ++emitted; });
    QObject::connect(&doc, &QTextDocument::modificationChanged, [&] { ++emitted; });
    store->setAttributes(colour("red"), 0, 5);
    store->removeAttributes(TextAttributes::AllKeys, 1, 2);
    EXPECT_EQ(emitted, 0);
    EXPECT_FALSE(doc.isModified());
    EXPECT_EQ(doc.availableUndoSteps(), undoSteps);
}

TEST_F(StoreFixture, ReplacingARangeWithManyRunsKeepsTheRunsAroundIt)
{
    doc.setPlainText(QString(5000, QLatin1Char('a')));
    store->setAttributes(colour("red"), 0, 10);
    store->setAttributes(colour("red"), 4990, 10);
    store->setAttributes(colour("green"), 95, 10); // cut by the replacement
    QList<TextAttributeStore::Run> runs;
    for (int i = 100; i + 2 <= 4900; i += 3) { // more runs than fit a chunk
        runs.append(TextAttributeStore::Run{i, i + 2, i % 2 ? colour("blue") : link(QString::number(i))});
    }
    int announced = 0;
    QObject::connect(store, &TextAttributeStore::attributesChanged, [&](int from, int to, TextAttributes::Keys keys) {
        ++announced;
        EXPECT_EQ(from, 100);
        EXPECT_EQ(to, 4900);
        EXPECT_EQ(keys, TextAttributes::Foreground | TextAttributes::Link);
    });
    store->replaceRuns(100, 4900, runs, TextAttributes::Foreground | TextAttributes::Link);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(store->runCount(), runs.size() + 3);
    EXPECT_EQ(store->attributesAt(5), colour("red"));
    EXPECT_EQ(store->attributesAt(99), colour("green"));
    EXPECT_TRUE(store->attributesAt(100).has(TextAttributes::Link) || store->attributesAt(100) == colour("blue"));
    EXPECT_TRUE(store->attributesAt(102).isEmpty()); // a gap between the given runs
    EXPECT_EQ(store->attributesAt(103), colour("blue"));
    EXPECT_TRUE(store->attributesAt(4899).isEmpty());
    EXPECT_EQ(store->attributesAt(4995), colour("red"));
    // The runs still move with the text.
    insert(0, QStringLiteral("xy"));
    EXPECT_EQ(store->attributesAt(105), colour("blue"));
    EXPECT_EQ(store->runs(0, doc.characterCount()).size(), store->runCount());
}

// Many runs (several chunks) under random range changes and edits, against a model that keeps
// one attribute set per character.
TEST_F(StoreFixture, ManyRunsFollowAPerCharacterModel)
{
    QString text;
    for (int i = 0; i < 3000; ++i) {
        text += QChar(u'a' + i % 26);
    }
    doc.setPlainText(text);
    std::vector<TextAttributes> model(size_t(doc.characterCount()));
    const std::vector<TextAttributes> values{colour("red"), colour("blue"), TextAttributes().setBold(true),
                                             link(QStringLiteral("x"))};
    QRandomGenerator random(20240611);
    auto check = [&](int step) {
        ASSERT_EQ(int(model.size()), doc.characterCount()) << "step " << step;
        for (int i = 0; i < int(model.size()); ++i) {
            ASSERT_EQ(store->attributesAt(i), model[size_t(i)]) << "step " << step << " position " << i;
        }
    };
    for (int step = 0; step < 1500; ++step) {
        const int length = doc.characterCount() - 1;
        const int op = random.bounded(10);
        const int at = random.bounded(std::max(1, length));
        if (op < 6) {
            const int n = 1 + random.bounded(3);
            const TextAttributes &value = values[size_t(random.bounded(int(values.size())))];
            const int end = std::min(at + n, length);
            if (op < 4) {
                store->setAttributes(value, at, n);
                for (int i = at; i < end; ++i) {
                    model[size_t(i)] = value;
                }
            } else {
                store->addAttributes(value, at, n);
                for (int i = at; i < end; ++i) {
                    model[size_t(i)].merge(value);
                }
            }
        } else if (op < 7) {
            store->removeAttributes(TextAttributes::Foreground, at, 5);
            for (int i = at; i < std::min(at + 5, length); ++i) {
                model[size_t(i)].remove(TextAttributes::Foreground);
            }
        } else if (op < 8) {
            const int n = 1 + random.bounded(4);
            const bool inside = at > 0 && !model[size_t(at) - 1].isEmpty() && model[size_t(at) - 1] == model[size_t(at)];
            insert(at, QString(n, QLatin1Char('#')));
            model.insert(model.begin() + at, size_t(n), inside ? model[size_t(at)] : TextAttributes());
        } else {
            const int n = std::min(1 + random.bounded(6), length - at);
            if (n <= 0) {
                continue;
            }
            remove(at, n);
            model.erase(model.begin() + at, model.begin() + at + n);
        }
        if (step % 10 == 0) {
            check(step);
        }
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
    EXPECT_GT(store->runCount(), 512); // more than one chunk was exercised
}

} // namespace

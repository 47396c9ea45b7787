#include "core/MenuMnemonics.h"

#include <gtest/gtest.h>

namespace {

TEST(MenuMnemonics, EachTextOfAMenuGetsALetterOfItsOwn)
{
    const struct {
        const char *name;
        QStringList texts;
        QList<QChar> preferred;
        QStringList marked;
    } cases[] = {
        {"the preferred letters where the texts hold them", {"Cut", "Copy", "Paste"}, {'T', 'C', 'P'},
         {"Cu&t", "&Copy", "&Paste"}},
        {"a taken letter: the next word's first letter, then any letter", {"Copy", "Copy HTML", "Close"}, {},
         {"&Copy", "Copy &HTML", "C&lose"}},
        {"translated titles without the preferred letters", {"Datei", "Ansicht"}, {'F', 'V'},
         {"&Datei", "&Ansicht"}},
        {"a preferred letter taken earlier falls back", {"Save", "Save As..."}, {'S', 'S'}, {"&Save", "Save &As..."}},
        {"a literal ampersand shows and is never the mark", {"Editor", "Editor && Preview Panes", "&& more"}, {},
         {"&Editor", "Editor && &Preview Panes", "&& &more"}},
        {"earlier marks are replaced", {"&Find", "&File"}, {}, {"&Find", "F&ile"}},
        {"no letter left: unmarked", {"a", "A", "..."}, {}, {"&a", "A", "..."}},
        {"digits count", {"Header 1", "Header 2"}, {}, {"&Header 1", "Header &2"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MenuMnemonics::marked(c.texts, c.preferred), c.marked) << c.name;
    }
}

TEST(MenuMnemonics, TheMarkComesOffAndLiteralAmpersandsStay)
{
    EXPECT_EQ(MenuMnemonics::withoutMark("Editor && &Preview"), "Editor && Preview");
    EXPECT_EQ(MenuMnemonics::withoutMark("R&&D"), "R&&D");
    EXPECT_EQ(MenuMnemonics::markedLetter("Editor && &Preview"), QChar('p'));
    EXPECT_EQ(MenuMnemonics::markedLetter("R&&D"), QChar());
    EXPECT_EQ(MenuMnemonics::markedLetter("ends with &"), QChar());
}

} // namespace

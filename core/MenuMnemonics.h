#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

// Mnemonic letters of menu texts: "&File" opens with Alt+F, and "N" chooses "&New" in an open
// menu. The texts these functions take and give are those of menu titles and items: a literal "&"
// is doubled ("Editor && Preview Panes"), a lone "&" marks the letter after it.
namespace MenuMnemonics {

// `text` without its mark: every lone "&" goes, "&&" stays.
QString withoutMark(const QString &text);

// The letter `text` marks, lower-cased; a null character when it marks none.
QChar markedLetter(const QString &text);

// The texts of one menu, each marked with a letter that no other text of the list marks (letters
// compare without case). A text takes its preferred letter (`preferred` by index; a null
// character for none) when it holds it and no text before took it; the other texts take the first
// free letter that starts one of their words, else any free letter or digit they hold. A text
// without such a letter is left unmarked. Marks the texts had before are replaced.
QStringList marked(const QStringList &texts, const QList<QChar> &preferred = {});

} // namespace MenuMnemonics

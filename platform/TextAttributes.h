#pragma once

#include "platform/TextParagraphStyle.h"

#include <QColor>
#include <QSharedDataPointer>
#include <QString>

class QTextCharFormat;

// The display attributes of a run of text: how it is drawn, never what it says. Each key is
// either present with a value or absent; an absent key leaves the document's default in force.
// Implicitly shared: copies are cheap and compare by pointer first.
class TextAttributes
{
public:
    enum Key : quint16 {
        Foreground = 1 << 0,
        Background = 1 << 1,
        Bold = 1 << 2,
        Italic = 1 << 3,
        FontSize = 1 << 4,   // pixel size
        FontFamily = 1 << 5,
        Underline = 1 << 6,
        Strikethrough = 1 << 7,
        Link = 1 << 8,       // the link value, a string
        Paragraph = 1 << 9,  // paragraph geometry; read at the first character of a paragraph
    };
    using Keys = quint16;
    static constexpr Keys AllKeys = 0x3FF;
    // Keys that change how glyphs are shaped (and so the layout), as opposed to colours only.
    static constexpr Keys LayoutKeys = Bold | Italic | FontSize | FontFamily | Paragraph;

    TextAttributes();
    TextAttributes(const TextAttributes &);
    TextAttributes &operator=(const TextAttributes &);
    ~TextAttributes();

    Keys keys() const;
    bool has(Key key) const { return keys() & key; }
    bool isEmpty() const { return keys() == 0; }

    QColor foreground() const;
    QColor background() const;
    bool bold() const;
    bool italic() const;
    qreal fontSize() const;
    QString fontFamily() const;
    bool underline() const;
    bool strikethrough() const;
    QString link() const;
    TextParagraphStyle paragraphStyle() const;

    TextAttributes &setForeground(const QColor &color);
    TextAttributes &setBackground(const QColor &color);
    TextAttributes &setBold(bool on);
    TextAttributes &setItalic(bool on);
    TextAttributes &setFontSize(qreal pixels);
    TextAttributes &setFontFamily(const QString &family);
    TextAttributes &setUnderline(bool on);
    TextAttributes &setStrikethrough(bool on);
    TextAttributes &setLink(const QString &link);
    TextAttributes &setParagraphStyle(const TextParagraphStyle &style);

    // Drops the given keys.
    TextAttributes &remove(Keys keys);
    // The keys of `other` win over ours.
    TextAttributes &merge(const TextAttributes &other);
    // Whether the value of `key` is the same in both (absent in both counts as the same).
    bool sameValue(const TextAttributes &other, Key key) const;

    // The character format that draws these attributes (paragraph geometry is not part of it).
    QTextCharFormat charFormat() const;

    bool operator==(const TextAttributes &other) const;
    bool operator!=(const TextAttributes &other) const { return !(*this == other); }

private:
    class Data;
    QSharedDataPointer<Data> d;
};

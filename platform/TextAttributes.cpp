#include "platform/TextAttributes.h"

#include <QFont>
#include <QTextCharFormat>

class TextAttributes::Data : public QSharedData
{
public:
    Keys keys = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    qreal fontSize = 0;
    QColor foreground;
    QColor background;
    QString fontFamily;
    QString link;
    TextParagraphStyle paragraph;
};

TextAttributes::TextAttributes() : d(new Data) {}
TextAttributes::TextAttributes(const TextAttributes &) = default;
TextAttributes &TextAttributes::operator=(const TextAttributes &) = default;
TextAttributes::~TextAttributes() = default;

TextAttributes::Keys TextAttributes::keys() const
{
    return d->keys;
}

QColor TextAttributes::foreground() const
{
    return d->foreground;
}

QColor TextAttributes::background() const
{
    return d->background;
}

bool TextAttributes::bold() const
{
    return d->bold;
}

bool TextAttributes::italic() const
{
    return d->italic;
}

qreal TextAttributes::fontSize() const
{
    return d->fontSize;
}

QString TextAttributes::fontFamily() const
{
    return d->fontFamily;
}

bool TextAttributes::underline() const
{
    return d->underline;
}

bool TextAttributes::strikethrough() const
{
    return d->strikethrough;
}

QString TextAttributes::link() const
{
    return d->link;
}

TextParagraphStyle TextAttributes::paragraphStyle() const
{
    return d->paragraph;
}

TextAttributes &TextAttributes::setForeground(const QColor &color)
{
    d->foreground = color;
    d->keys |= Foreground;
    return *this;
}

TextAttributes &TextAttributes::setBackground(const QColor &color)
{
    d->background = color;
    d->keys |= Background;
    return *this;
}

TextAttributes &TextAttributes::setBold(bool on)
{
    d->bold = on;
    d->keys |= Bold;
    return *this;
}

TextAttributes &TextAttributes::setItalic(bool on)
{
    d->italic = on;
    d->keys |= Italic;
    return *this;
}

TextAttributes &TextAttributes::setFontSize(qreal pixels)
{
    d->fontSize = pixels;
    d->keys |= FontSize;
    return *this;
}

TextAttributes &TextAttributes::setFontFamily(const QString &family)
{
    d->fontFamily = family;
    d->keys |= FontFamily;
    return *this;
}

TextAttributes &TextAttributes::setUnderline(bool on)
{
    d->underline = on;
    d->keys |= Underline;
    return *this;
}

TextAttributes &TextAttributes::setStrikethrough(bool on)
{
    d->strikethrough = on;
    d->keys |= Strikethrough;
    return *this;
}

TextAttributes &TextAttributes::setLink(const QString &link)
{
    d->link = link;
    d->keys |= Link;
    return *this;
}

TextAttributes &TextAttributes::setParagraphStyle(const TextParagraphStyle &style)
{
    d->paragraph = style;
    d->keys |= Paragraph;
    return *this;
}

TextAttributes &TextAttributes::remove(Keys keys)
{
    if (!(d->keys & keys)) {
        return *this;
    }
    d->keys &= ~keys;
    // Reset dropped values so that equal key sets with equal values compare equal.
    if (keys & Foreground) {
        d->foreground = QColor();
    }
    if (keys & Background) {
        d->background = QColor();
    }
    if (keys & Bold) {
        d->bold = false;
    }
    if (keys & Italic) {
        d->italic = false;
    }
    if (keys & FontSize) {
        d->fontSize = 0;
    }
    if (keys & FontFamily) {
        d->fontFamily.clear();
    }
    if (keys & Underline) {
        d->underline = false;
    }
    if (keys & Strikethrough) {
        d->strikethrough = false;
    }
    if (keys & Link) {
        d->link.clear();
    }
    if (keys & Paragraph) {
        d->paragraph = TextParagraphStyle();
    }
    return *this;
}

TextAttributes &TextAttributes::merge(const TextAttributes &other)
{
    const Keys k = other.keys();
    if (!k) {
        return *this;
    }
    if (isEmpty()) {
        *this = other;
        return *this;
    }
    if (k & Foreground) {
        setForeground(other.foreground());
    }
    if (k & Background) {
        setBackground(other.background());
    }
    if (k & Bold) {
        setBold(other.bold());
    }
    if (k & Italic) {
        setItalic(other.italic());
    }
    if (k & FontSize) {
        setFontSize(other.fontSize());
    }
    if (k & FontFamily) {
        setFontFamily(other.fontFamily());
    }
    if (k & Underline) {
        setUnderline(other.underline());
    }
    if (k & Strikethrough) {
        setStrikethrough(other.strikethrough());
    }
    if (k & Link) {
        setLink(other.link());
    }
    if (k & Paragraph) {
        setParagraphStyle(other.paragraphStyle());
    }
    return *this;
}

bool TextAttributes::sameValue(const TextAttributes &other, Key key) const
{
    if (d == other.d) {
        return true;
    }
    if (has(key) != other.has(key)) {
        return false;
    }
    if (!has(key)) {
        return true;
    }
    switch (key) {
    case Foreground:
        return d->foreground == other.d->foreground;
    case Background:
        return d->background == other.d->background;
    case Bold:
        return d->bold == other.d->bold;
    case Italic:
        return d->italic == other.d->italic;
    case FontSize:
        return d->fontSize == other.d->fontSize;
    case FontFamily:
        return d->fontFamily == other.d->fontFamily;
    case Underline:
        return d->underline == other.d->underline;
    case Strikethrough:
        return d->strikethrough == other.d->strikethrough;
    case Link:
        return d->link == other.d->link;
    case Paragraph:
        return d->paragraph == other.d->paragraph;
    }
    return false;
}

QTextCharFormat TextAttributes::charFormat() const
{
    QTextCharFormat format;
    const Keys k = d->keys;
    if (k & Foreground) {
        format.setForeground(d->foreground);
    }
    if (k & Background) {
        format.setBackground(d->background);
    }
    if (k & Bold) {
        format.setFontWeight(d->bold ? QFont::Bold : QFont::Normal);
    }
    if (k & Italic) {
        format.setFontItalic(d->italic);
    }
    if ((k & FontSize) && d->fontSize > 0) {
        format.setProperty(QTextFormat::FontPixelSize, qMax(1, qRound(d->fontSize)));
    }
    if ((k & FontFamily) && !d->fontFamily.isEmpty()) {
        format.setFontFamilies(QStringList{d->fontFamily});
    }
    if (k & Underline) {
        format.setFontUnderline(d->underline);
    }
    if (k & Strikethrough) {
        format.setFontStrikeOut(d->strikethrough);
    }
    return format;
}

bool TextAttributes::operator==(const TextAttributes &other) const
{
    if (d == other.d) {
        return true;
    }
    return d->keys == other.d->keys && d->bold == other.d->bold && d->italic == other.d->italic
        && d->underline == other.d->underline && d->strikethrough == other.d->strikethrough
        && d->fontSize == other.d->fontSize && d->foreground == other.d->foreground
        && d->background == other.d->background && d->fontFamily == other.d->fontFamily
        && d->link == other.d->link && d->paragraph == other.d->paragraph;
}

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Takes the secrets a request carried (an account's password and tokens, a client secret, an
// authorisation code) out of what a service wrote about it, before the text reaches an alert, a log
// or a file. A service may echo a secret as it was sent or in the form its request carried it:
// percent-encoded (in either letter case of the hex digits), form-encoded ("+" for a space) or
// XML-escaped ("&amp;", "&lt;", "&gt;", "&quot;", "&apos;", or a character reference such as
// "&#38;" or "&#x26;"), and it may encode that form once more (a form-encoded request quoted
// percent-encoded, an XML-RPC call quoted as escaped XML), in any mixture of these: every such form
// is replaced by "…". Every service error goes through one remover, and the remover goes first: a
// text is cut to its shown length only after (shownText), so that no piece of a secret is left at
// the cut.
class SecretRemover
{
public:
    SecretRemover() = default;
    // The non-empty texts of `secrets`; a longer secret is removed before one it contains.
    explicit SecretRemover(const QStringList &secrets);

    // `text` with every form of every secret replaced by "…".
    QString removedFrom(const QString &text) const;
    // removedFrom(text), then cut as ServerText cuts a service's text.
    QString shownText(const QString &text) const;

private:
    // Each secret as its characters (Unicode code points), the longest first.
    QList<QList<char32_t>> m_secrets;
};

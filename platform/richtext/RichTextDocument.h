#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTextDocument>
#include <QUrl>

// Styled text read from an HTML page, as copied to the clipboard and written as RTF or DOCX.
//
// Pictures come only from `data:` URLs and from local files whose canonical path lies inside the
// document's root folder and whose bytes decode as an image; nothing is fetched from the network
// and every other source is left out. The page is read by RichTextHtmlReader, which gives the
// paragraphs the sizes of RichTextBlockStyle, 1.5 line spacing, and the first installed family of
// the page's list.
class RichTextDocument : public QTextDocument
{
public:
    // `baseFolder`: where relative sources resolve; `rootFolder`: the only folder local pictures may
    // come from (empty: none).
    RichTextDocument(const QString &baseFolder, const QString &rootFolder, QObject *parent = nullptr);

    // Reads the UTF-8 page and applies the styles.
    void readPage(const QByteArray &page, const QStringList &fontFamilies);
    // Names each local picture that loads by its full file address instead of its address relative
    // to the base folder, for HTML read where that folder is unknown (another program's paste).
    void useFullImageAddresses();

    // The first of `families` installed here; the last one (the generic family) otherwise.
    static QString firstInstalledFamily(const QStringList &families);
    // Whether `path` lies inside `root` once both are canonical (both must exist).
    static bool isInsideRoot(const QString &path, const QString &root);

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    static QByteArray dataUrlBytes(const QUrl &url);

    QString m_root;
};

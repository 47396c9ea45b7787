/*
 * Builds an EPUB 2 book from Markdown documents of a library: one document, a list of items, or a
 * category with its sub-categories. Each document becomes one XHTML page in a work folder, while
 * fragments of the table of contents, the summary and the manifest grow in member strings. Once
 * all pages exist, a second pass drops links and pictures that lead nowhere in the book. Then the
 * package files, cover and manifest are written, the folder is zipped under a temporary name, and
 * the archive is renamed to the book's path. The order matters: links need every page's ids, and
 * the manifest lists files already on disk.
 */
#include "export/KPLEpubBookBuilder.h"

#include "export/EpubXhtml.h"
#include "export/KPLEpubCoverImageView.h"
#include "export/ZipFolderWriter.h"

#include "app/MediaExport.h"
#include "core/LocalizedStrings.h"
#include "core/StringExt.h"
#include "library/KPLLibraryListDataItem.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBCat.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibraryDocumentFile.h"
#include "librarydb/OtherMedia.h"
#include "librarydb/SqlConnection.h"
#include "platform/TextEncoding.h"
#include "render/KPLMarkdownToHTMLInfo.h"
#include "render/MarkdownWrap.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QLocale>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <utility>

namespace {

constexpr int kCoverJpegQuality = 99;

// Books share the work folder: one at a time.
std::mutex g_buildLock;

// The EPUB container format wants this entry first in the archive and stored uncompressed. The
// same constant names the file that is written and the entry handed to the zip writer, so the two
// can't drift apart.
const QString kMimetype = QStringLiteral("mimetype");
// An XML declaration must be the very first thing in a document, so every use puts this string in
// front with nothing before it, not even a space.
const QString kPageTemplateHead = QStringLiteral("<?xml version='1.0' encoding='utf-8'?>");

using LocalizedText::loc;

// The name serves as file name, as manifest href, as key of m_pageIds and as the target other
// pages link to. Document 1700 is "1700.html", so all pages lie side by side at the top of the
// book.
QString pageNameOf(qint64 uuid)
{
    return QStringLiteral("%1.html").arg(uuid);
}

// The page template: title, head scripts and body.
QString pageTemplate(const QString &language, const QString &title, const QString &scripts, const QString &body)
{
    // The parts are joined as they are, so the title must already be escaped and the body must be
    // well-formed XHTML. Joining instead of arg() also keeps a "%1" in a document's text from
    // being taken for a placeholder.
    return kPageTemplateHead + QStringLiteral("<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"") + language +
           QStringLiteral("\"><head>\n<title>") + title +
           QStringLiteral("</title><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"/>"
                          "<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\" />\n") +
           scripts + QStringLiteral("\n</head><body><div class=\"markdown-body\">\n") + body +
           QStringLiteral("\n</div></body>\n\n</html>\n");
}

// Reading systems start here to find the package file. The full-path must stay the name under
// which buildEpubBookWithName writes the package, "content.opf".
QString containerXml()
{
    return QStringLiteral("<?xml version=\"1.0\"?><container version=\"1.0\" "
                          "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
                          "full-path=\"content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
                          "</container>");
}

// Ends inside an open manifest element, which the caller fills and closes. Two references must
// hold: unique-identifier names the id of the dc:identifier element, and the "cover" meta names
// the id of the cover.jpg manifest item. The arguments are inserted unchanged, so publisher and
// title must come in escaped; the publisher also stands as the creator.
QString opfHead(const QString &publisher, const QString &title, const QString &language, const QString &identifier)
{
    return kPageTemplateHead +
           QStringLiteral("<package xmlns=\"http://www.idpf.org/2007/opf\" unique-identifier=\"uuid_id\" "
                          "version=\"2.0\"><metadata xmlns:calibre=\"http://calibre.kovidgoyal.net/2009/metadata\" "
                          "xmlns:dcterms=\"http://purl.org/dc/terms/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                          "xmlns:opf=\"http://www.idpf.org/2007/opf\"><dc:publisher>") +
           publisher + QStringLiteral("</dc:publisher><dc:creator opf:file-as=\"Unknown\" opf:role=\"aut\">") +
           publisher + QStringLiteral("</dc:creator><dc:title>") + title + QStringLiteral("</dc:title><dc:language>") +
           language +
           QStringLiteral("</dc:language><dc:description></dc:description><meta name=\"cover\" content=\"cover\"/>"
                          "<dc:identifier id=\"uuid_id\" opf:scheme=\"uuid\">") +
           identifier + QStringLiteral("</dc:identifier></metadata><manifest>");
}

// Ends inside an open navMap, to be closed by the caller after the navPoints. The uid must be the
// same identifier as in the package, since EPUB 2 ties the two files together by it.
QString ncxHead(const QString &uid, const QString &title, const QString &language)
{
    return kPageTemplateHead +
           QStringLiteral("<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\" xml:lang=\"") +
           language + QStringLiteral("\"><head><meta content=\"") + uid +
           QStringLiteral("\" name=\"dtb:uid\"/><meta content=\"3\" name=\"dtb:depth\"/><meta content=\"vorn\" "
                          "name=\"dtb:generator\"/><meta content=\"0\" name=\"dtb:totalPageCount\"/><meta "
                          "content=\"0\" name=\"dtb:maxPageNumber\"/></head><docTitle><text>") +
           title + QStringLiteral("</text></docTitle><navMap>");
}

// The cover picture sits in an SVG that fills the page. With preserveAspectRatio "none" it is
// stretched to the screen's shape rather than given borders. The href must match the file name
// cover.jpg used by the manifest and the writer.
QString titlePage(const QString &language)
{
    // Only indents: no line break is added, so the page comes out as one long line. That makes no
    // difference to an XML parser.
    const auto line = [](int spaces, const QString &text) { return QString(spaces, QLatin1Char(' ')) + text; };
    return kPageTemplateHead + QStringLiteral("<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"") + language +
           QStringLiteral("\">") + line(4, QStringLiteral("<head>")) +
           line(8, QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"/>")) +
           line(8, QStringLiteral("<meta name=\"calibre:cover\" content=\"true\"/>")) +
           line(8, QStringLiteral("<title>Cover</title>")) + line(8, QStringLiteral("<style type=\"text/css\">")) +
           line(12, QStringLiteral("@page {padding: 0pt; margin:0pt}")) +
           line(12, QStringLiteral("body { text-align: center; padding:0pt; margin: 0pt; }")) +
           line(8, QStringLiteral("</style>")) + line(4, QStringLiteral("</head>")) + line(4, QStringLiteral("<body>")) +
           line(8, QStringLiteral("<div>")) +
           line(12, QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                                   "version=\"1.1\" width=\"100%\" height=\"100%\" viewBox=\"0 0 904 1186\" "
                                   "preserveAspectRatio=\"none\">")) +
           line(16, QStringLiteral("<image width=\"900\" height=\"1180\" xlink:href=\"cover.jpg\"/>")) +
           line(12, QStringLiteral("</svg>")) + line(8, QStringLiteral("</div>")) +
           line(4, QStringLiteral("</body></html>"));
}

// Leaves the navPoint element open so that a category can nest its pages inside its own entry.
// Each caller has to append the closing tag, or toc.ncx is not well-formed. Label and src go in
// unchanged and must be escaped before.
QString navPoint(int playOrder, const QString &label, const QString &src)
{
    // Ids are XML names: they may not start with a digit, as a bare UUID may.
    return QStringLiteral("<navPoint id=\"np-") + StringExt::makeUUIDString() + QStringLiteral("\" playOrder=\"") +
           QString::number(playOrder) + QStringLiteral("\"><navLabel><text>") + label +
           QStringLiteral("</text></navLabel><content src=\"") + src + QStringLiteral("\" />");
}

// An empty optional means that the read failed, with error passed on to the reader for the reason.
// Text that decodes to an empty string is still a value, so an empty document can get a page.
std::optional<QString> readText(const QString &path, QString *error)
{
    const std::optional<QByteArray> bytes = LibraryDocumentFile::read(path, error);
    if (!bytes) {
        return std::nullopt;
    }
    return TextEncoding::detect(*bytes).text;
}

} // namespace

// A category of the book with the documents filed directly in it and its sub-categories.
struct KPLEpubBookBuilder::CategoryNode {
    // Zero stands for a category that was not found: readCategoryTree leaves it in the root, and
    // buildCategoryPages checks it before making any page.
    qint64 uuid = 0;
    QString name;
    QList<KPLDBArticle> articles;
    // In the order readCategoryTree met the siblings, which becomes the order of the
    // sub-categories in the book.
    QList<CategoryNode> children;
};

KPLEpubBookBuilder::KPLEpubBookBuilder(Options options) : m_options(std::move(options)) {}

// SqlConnection is a complete type here, as deleting the one held by m_connection requires.
KPLEpubBookBuilder::~KPLEpubBookBuilder() = default;

// ---- Pieces --------------------------------------------------------------------------------------

QString KPLEpubBookBuilder::epubSafeTitleWithString(const QString &string)
{
    return EpubXhtml::escape(string);
}

// Expects the extension in lower case and without its dot: "PNG" would miss the comparisons below
// and go to the system lookup. manifestItemsOfFolder lowers it before the call.
QString KPLEpubBookBuilder::mediaTypeWithFileExt(const QString &ext)
{
    if (ext == QLatin1String("js")) {
        return QStringLiteral("application/x-javascript");
    }
    if (ext == QLatin1String("png")) {
        return QStringLiteral("image/png");
    }
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) {
        return QStringLiteral("image/jpeg");
    }
    if (ext == QLatin1String("html") || ext == QLatin1String("xhtml")) {
        return QStringLiteral("application/xhtml+xml");
    }
    if (ext == QLatin1String("gif")) {
        return QStringLiteral("image/gif");
    }
    if (ext == QLatin1String("css")) {
        return QStringLiteral("text/css");
    }
    if (ext == QLatin1String("svg")) {
        return QStringLiteral("image/svg+xml");
    }
    // Fonts by the names EPUB 2 readers know them by (the system calls an .otf file a formula
    // template of an office suite).
    if (ext == QLatin1String("otf") || ext == QLatin1String("ttf")) {
        return QStringLiteral("application/vnd.ms-opentype");
    }
    if (ext == QLatin1String("woff")) {
        return QStringLiteral("application/font-woff");
    }
    const QString system = StringExt::theMIMETypeByPathExtension(ext);
    // A file the system knows no type of (a LICENSE, say) is just bytes.
    return system.isEmpty() ? QStringLiteral("application/octet-stream") : system;
}

QString KPLEpubBookBuilder::manifestHref(const QString &relativePath)
{
    // The slash is among the characters left alone, so the path keeps its folders, while a space,
    // "#" or "%" is encoded: "media/a b#1.png" becomes "media/a%20b%231.png". An unencoded "#"
    // would be read as the start of a fragment. The result is pure ASCII, but may still hold an
    // apostrophe, so the caller escapes it for XML.
    return QString::fromLatin1(QUrl::toPercentEncoding(relativePath, "/!$'()*+,;=:@"));
}

void KPLEpubBookBuilder::sortListItems(QList<KPLLibraryListDataItemPtr> &items, quint64 sortType)
{
    using Item = KPLLibraryListDataItemPtr;
    // A stable sort keeps items with equal keys in the order they came in, so two documents with
    // the same title or date don't swap places between builds.
    auto by = [&items](auto less) { std::stable_sort(items.begin(), items.end(), less); };
    switch (sortType) {
    case KPLListOrderTypeDateAddAsc:
        by([](const Item &a, const Item &b) { return a->addDate() < b->addDate(); });
        break;
    // The custom order runs downwards: an item with sort value 20 comes before one with 10.
    case KPLListOrderTypeCustom:
        by([](const Item &a, const Item &b) { return a->sort() > b->sort(); });
        break;
    case KPLListOrderTypeTitleAsc:
        by([](const Item &a, const Item &b) { return a->title().compare(b->title()) < 0; });
        break;
    case KPLListOrderTypeTitleDesc:
        by([](const Item &a, const Item &b) { return a->title().compare(b->title()) > 0; });
        break;
    case KPLListOrderTypeDateModifDesc:
        by([](const Item &a, const Item &b) { return a->modifDate() > b->modifDate(); });
        break;
    case KPLListOrderTypeDateModifAsc:
        by([](const Item &a, const Item &b) { return a->modifDate() < b->modifDate(); });
        break;
    // Shares its branch with default, so a sort type not listed here gives the newest additions
    // first.
    case KPLListOrderTypeDateAddDesc:
    default:
        by([](const Item &a, const Item &b) { return a->addDate() > b->addDate(); });
        break;
    }
}

// The title is put into the page as it is, so it must be escaped already. Content that is not
// Markdown is taken as a finished XHTML body, without passing through pageBody, and isMath is then
// left untouched.
QString KPLEpubBookBuilder::htmlPageStringWidthTitle(const QString &title, const QString &content, bool isMarkdown,
                                                     bool *, bool *isMath)
{
    // EPUB 2 pages carry no scripts.
    return pageTemplate(m_options.language, title, QString(), isMarkdown ? pageBody(content, isMath) : content);
}

// Turns Markdown into a well-formed XHTML body, with formulas replaced by pictures when math is
// enabled and the text has some. isMath is only ever set to true here, so the caller must start it
// at false. m_isHaveLaTeX gathers the same answer for the whole book and is reset once per build.
QString KPLEpubBookBuilder::pageBody(const QString &markdown, bool *isMath)
{
    KPLMarkdownToHTMLInfo info;
    QString body = MarkdownWrap::markdownToHtml(markdown, m_options.isNewlineBR, MarkdownRenderTypeEPUB, &info);
    // XML itself knows only five named entities, and "&nbsp;" is not one of them. Left in a page
    // without a document type that declares it, it would be a parse error.
    body.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    if (m_options.isEnableMath && info.isHaveLaTeX()) {
        if (isMath) {
            *isMath = true;
        }
        m_isHaveLaTeX = true;
        return bodyWithTypesetFormulas(body);
    }
    return EpubXhtml::wellFormedBody(body);
}

// Renders the title as Markdown and takes the text back out, so a title "*Notes*" is shown as
// "Notes" and not with its marks. The result is plain text: it has to be escaped before it goes
// into a page or the table of contents.
QString KPLEpubBookBuilder::titleAsShown(const QString &title) const
{
    // A heading as the page's own: a closing "#" keeps a last "#" of the title ("C#") its own.
    KPLMarkdownToHTMLInfo info;
    const QString heading = MarkdownWrap::markdownToHtml(QStringLiteral("# ") + title + QStringLiteral(" #"), false,
                                                         MarkdownRenderTypeEPUB, &info);
    const QString text = EpubXhtml::plainTextOf(heading, m_options.isEnableMath && info.isHaveLaTeX());
    return text.isEmpty() ? loc("Untitled") : text;
}

// A short form of the title for messages to the user. Line breaks and runs of spaces collapse to
// one space, and more than 40 UTF-16 units are cut and marked with an ellipsis.
QString KPLEpubBookBuilder::problemName(const QString &title) const
{
    constexpr qsizetype kLength = 40;
    QString shown = titleAsShown(title).simplified();
    if (shown.size() > kLength) {
        // Cut between characters, not inside a surrogate pair.
        const qsizetype cut = shown.at(kLength - 1).isHighSurrogate() ? kLength - 1 : kLength;
        shown = shown.left(cut) + QStringLiteral("…");
    }
    return shown;
}

// Needs m_pageIds to be complete, as a link to a page not made yet would count as broken. A link
// "./12.html#a" on page 7.html is kept only if 12.html was made and has the id "a", while a bare
// "#a" is looked up on 7.html itself.
bool KPLEpubBookBuilder::isLinkIntoTheBook(const QString &pageName, const QString &href) const
{
    const QUrl url(href, QUrl::TolerantMode);
    if (!url.isValid()) {
        return false;
    }
    // With a scheme, only web and mail links pass. Others, such as "file:", point at something a
    // reader of the book can't be expected to have.
    if (!url.scheme().isEmpty()) {
        const QString scheme = url.scheme().toLower();
        return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
    }
    // A host without a scheme ("//host/page") leads out of the book, and a query has no meaning
    // for a page stored in an archive.
    if (!url.host().isEmpty() || url.hasQuery()) {
        return false;
    }
    // A page of the book, by its path from the page the link is on (all pages lie side by side).
    const QString path = url.path(QUrl::FullyDecoded);
    // An empty path means the page the link is on, so that page's own name is the starting value.
    QString target = pageName;
    if (!path.isEmpty()) {
        if (path.startsWith(QLatin1Char('/'))) {
            return false;
        }
        target = QDir::cleanPath(path);
    }
    const auto ids = m_pageIds.constFind(target);
    if (ids == m_pageIds.constEnd()) {
        return false;
    }
    const QString fragment = url.fragment(QUrl::FullyDecoded);
    return fragment.isEmpty() || ids->contains(fragment);
}

// Looks on disk in the work folder, so it gives the right answer only after the document's media
// and formula pictures have been put there. A picture whose copy failed is therefore refused too.
// A src with any scheme is refused, which takes in both web addresses and "data:" pictures.
bool KPLEpubBookBuilder::isPictureOfTheBook(const QString &src) const
{
    const QUrl url(src, QUrl::TolerantMode);
    if (src.trimmed().isEmpty() || !url.isValid() || !url.scheme().isEmpty() || !url.host().isEmpty() ||
        url.hasQuery()) {
        return false;
    }
    const QString path = url.path(QUrl::FullyDecoded);
    if (path.startsWith(QLatin1Char('/'))) {
        return false;
    }
    // A picture of a type every reader shows, in a folder the manifest lists (all pages lie side by
    // side at the top of the book).
    const QString relative = QDir::cleanPath(path);
    static const QStringList folders{QStringLiteral("media/"), QStringLiteral("math/")};
    static const QStringList types{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                   QStringLiteral("gif"), QStringLiteral("svg")};
    if (!std::any_of(folders.cbegin(), folders.cend(), [&relative](const QString &f) { return relative.startsWith(f); }) ||
        !types.contains(QFileInfo(relative).suffix().toLower())) {
        return false;
    }
    return QFileInfo(QDir(m_options.workFolder).filePath(relative)).isFile();
}

// Second pass over the pages, run after all of them are made and before the manifest is put
// together. A page whose links and pictures all hold stays as first written; any other is built
// anew from the body kept in memory and overwrites its file. The list is emptied at the end, which
// frees those bodies.
void KPLEpubBookBuilder::keepOnlyLinksIntoTheBook()
{
    const auto keepsPicture = [this](const QString &src) { return isPictureOfTheBook(src); };
    for (const auto &[pageName, page] : std::as_const(m_pagesWithLinks)) {
        // The name is copied into the lambda under a new name because C++17 does not let a lambda
        // capture a structured binding.
        const auto keeps = [this, name = pageName](const QString &href) { return isLinkIntoTheBook(name, href); };
        if (std::all_of(page.hrefs.cbegin(), page.hrefs.cend(), keeps) &&
            std::all_of(page.pictures.cbegin(), page.pictures.cend(), keepsPicture)) {
            continue;
        }
        const QString body = EpubXhtml::withLinksOnlyTo(page.body, keeps, keepsPicture);
        writeTextFile(pageName, pageTemplate(m_options.language, page.title, QString(), body));
    }
    m_pagesWithLinks.clear();
}

// Asks the typesetter for one SVG per formula, stores each as a file under math/ and hands the
// body over with the pictures. A formula without a picture stays TeX and is counted, so the page
// yields one message instead of one per formula. m_pageTitleText must already be set, since that
// message names the page.
QString KPLEpubBookBuilder::bodyWithTypesetFormulas(const QString &body)
{
    const QList<EpubXhtml::Formula> formulas = EpubXhtml::formulasOf(body);
    if (formulas.isEmpty()) {
        return EpubXhtml::wellFormedBody(body);
    }
    // Without a typesetter the list is empty. The value() call below also copes with a list that
    // is too short: it gives an empty string for an index that isn't there.
    const QStringList svgs = m_options.mathTypesetter ? m_options.mathTypesetter(formulas) : QStringList();
    QList<EpubXhtml::FormulaImage> images;
    int missing = 0;
    const QString folder = QDir(m_options.workFolder).filePath(QStringLiteral("math"));
    for (qsizetype i = 0; i < formulas.size(); ++i) {
        EpubXhtml::FormulaImage image;
        const QByteArray file = EpubXhtml::standaloneSvg(svgs.value(i), &image.style);
        // The number runs through the whole book, not one page, so pages can't overwrite each
        // other's pictures. It moves on only after a successful write: with 4 pictures made, the
        // next is formula-5.svg, and a failed write leaves that name free for the following
        // formula.
        const QString name = QStringLiteral("math/formula-%1.svg").arg(m_formulaPictures + 1);
        if (!file.isEmpty() && QDir().mkpath(folder) && writeWorkFile(name, file)) {
            ++m_formulaPictures;
            image.src = name;
        } else {
            ++missing;
        }
        // Appended even when the picture is missing, so that images and formulas keep the same
        // indices. An entry left without src marks the formula that has none.
        images.append(image);
    }
    if (missing > 0) {
        // The title is filled in last: a "%1" in it is then no longer seen as a placeholder.
        problem(loc("%1 of the formulas in “%2” could not be typeset; they show as TeX.")
                    .arg(missing)
                    .arg(m_pageTitleText));
    }
    return EpubXhtml::wellFormedBody(body, images);
}

// Returns no bytes when the image can't be encoded; the caller takes that as a failure to write
// the book.
QByteArray KPLEpubBookBuilder::coverJpegData(const QImage &cover)
{
    QImage image = cover;
    // JPEG has no transparency, so the picture is laid on white first. Otherwise the see-through
    // parts would depend on whatever colour their pixels happen to hold.
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = flat;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kCoverJpegQuality);
    if (!writer.write(image)) {
        return {};
    }
    return bytes;
}

// The first language of the user interface, or "en" where there is none. The "C" locale counts as
// none, because it is not a language tag that xml:lang or dc:language could carry.
QString KPLEpubBookBuilder::bookLanguage()
{
    const QString first = QLocale().uiLanguages().value(0);
    if (first.isEmpty() || first == QLatin1String("C") || first == QLatin1String("c")) {
        return QStringLiteral("en");
    }
    return first;
}

// ---- The book ------------------------------------------------------------------------------------

void KPLEpubBookBuilder::problem(const QString &text)
{
    // A problem is a note beside the result and does not stop the build. What does stop it goes
    // into m_result.error instead, so a finished book can still come with a list of problems.
    m_result.problems.append(text);
}

// Opens the database at the first call and hands out the same connection afterwards; the builder
// owns it. A failure is remembered and not tried again. A non-null result also means that
// dbManager is set, which lets callers use it without a check of their own.
SqlConnection *KPLEpubBookBuilder::connection()
{
    if (!m_connection && !m_connectionFailed && m_options.dbManager) {
        auto c = std::make_unique<SqlConnection>(m_options.dbManager->dbURL(), m_options.dbManager->busyTimeoutMs());
        if (c->open()) {
            m_connection = std::move(c);
        }
    }
    if (!m_connection) {
        m_connectionFailed = true;
    }
    return m_connection.get();
}

bool KPLEpubBookBuilder::writeWorkFile(const QString &relative, const QByteArray &bytes)
{
    // The work folder is emptied first and holds nothing but this book's files: a file is written
    // whole or reported, and the book is not made of it (no need to sync scratch files to disk).
    const QString path = QDir(m_options.workFolder).filePath(relative);
    QFile file(path);
    // The byte count catches a short write, and flush() brings errors of buffered data to light
    // here. The removal below keeps a half-written file from being packed, as everything left in
    // the folder goes into the archive.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
        problem(loc("%1 could not be written: %2").arg(relative, file.errorString()));
        file.close();
        QFile::remove(path);
        return false;
    }
    file.close();
    // Closing can fail as well, so the error state is looked at once more before the file counts
    // as written.
    if (file.error() != QFileDevice::NoError) {
        problem(loc("%1 could not be written: %2").arg(relative, file.errorString()));
        QFile::remove(path);
        return false;
    }
    return true;
}

bool KPLEpubBookBuilder::writeTextFile(const QString &relative, const QString &text)
{
    return writeWorkFile(relative, text.toUtf8());
}

// Deletes everything inside the work folder but keeps the folder itself, so the folder must be one
// that holds nothing else. Each removal has its own error code: an entry that can't be deleted is
// passed over and the loop goes on.
void KPLEpubBookBuilder::clearWorkFolder()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // remove_all removes a link itself, never what it leads to.
    for (fs::directory_iterator it(QFile::encodeName(m_options.workFolder).toStdString(), ec), end;
         !ec && it != end; it.increment(ec)) {
        std::error_code removeError;
        fs::remove_all(it->path(), removeError);
    }
}

// Runs the whole build and returns the outcome. Failures end it early with m_result.error filled;
// ok becomes true only after the finished archive has taken the book's path. The lock is held
// throughout, so builders in this process wait for each other.
KPLEpubBookBuilder::Result KPLEpubBookBuilder::buildEpubBookWithName(const QString &name, const QString &author,
                                                                     const QImage &cover)
{
    std::lock_guard<std::mutex> locker(g_buildLock);
    m_result = Result();
    const QString language = m_options.language.isEmpty() ? QStringLiteral("en") : m_options.language;
    // Written back to the options because the page methods read the language from there; pages and
    // package files then agree even when none was given.
    m_options.language = language;

    // One identifier names the book in the package and in the table of contents.
    const QString bookName = epubSafeTitleWithString(name.trimmed().isEmpty() ? loc("Untitled") : name);
    const QString bookAuthor = epubSafeTitleWithString(author);
    const QString identifier = StringExt::makeUUIDString();

    // What an earlier build with the same builder gathered must go, or its documents would count
    // as already paged and its entries would appear in this book.
    m_epubTocNcxFileString.clear();
    m_epubSummaryPageFileString.clear();
    m_epubContentOpfFileString.clear();
    m_pagedDocuments.clear();
    m_pageIds.clear();
    m_pagesWithLinks.clear();
    m_isHaveLaTeX = false;
    m_playOrder = 1;
    // Page ids start at 1 because "htmlpage0" belongs to SUMMARY.html.
    m_bookReadPageOrder = 1;

    const QString work = m_options.workFolder;
    if (work.isEmpty() || !QDir().mkpath(work)) {
        m_result.error = loc("The folder the book is put together in could not be made.");
        return m_result;
    }
    clearWorkFolder();
    // QFile::copy refuses to overwrite, so this has to come after the folder is emptied.
    if (!QFile::copy(m_options.styleSheetPath, QDir(work).filePath(QStringLiteral("style.css")))) {
        problem(loc("The style sheet of the book could not be copied."));
    }

    buildPages();
    keepOnlyLinksIntoTheBook();
    if (m_result.pages == 0) {
        // buildPages gives a more exact reason where it has one; the general text only fills the
        // gap.
        if (m_result.error.isEmpty()) {
            m_result.error = loc("No page of the book could be made: its documents could not be read.");
        }
        return m_result;
    }
    m_result.hasMath = m_isHaveLaTeX;

    const QString ncx = ncxHead(identifier, bookName, language) + m_epubTocNcxFileString + QStringLiteral("</navMap></ncx>");

    QString opf = opfHead(bookAuthor, bookName, language, identifier) + m_epubContentOpfFileString;
    opf += QStringLiteral("<item href=\"titlepage.xhtml\" id=\"titlepage\" media-type=\"application/xhtml+xml\"/>"
                          "<item href=\"SUMMARY.html\" id=\"htmlpage0\" media-type=\"application/xhtml+xml\"/>"
                          "<item href=\"cover.jpg\" id=\"cover\" media-type=\"image/jpeg\"/>"
                          "<item href=\"style.css\" id=\"style\" media-type=\"text/css\"/>");
    // Shared by both calls so that ids stay unique: two files in math take asset0 and asset1, and
    // media goes on at asset2.
    int counter = 0;
    opf += manifestItemsOfFolder(QStringLiteral("math"), &counter);
    opf += manifestItemsOfFolder(QStringLiteral("media"), &counter);
    opf += QStringLiteral("<item href=\"toc.ncx\" id=\"ncx\" media-type=\"application/x-dtbncx+xml\"/>"
                          "</manifest><spine toc=\"ncx\"><itemref idref=\"titlepage\"/>");
    // The summary is in the reading order only where it has something to choose from. For a single
    // document, or a list of exactly one item, it stays in the manifest but is left out of the
    // spine.
    const bool summaryInSpine = m_options.exportType == ExportCategory ||
                                (m_options.exportType == ExportListItems && m_options.listItems.size() != 1);
    // m_bookReadPageOrder is one past the last page: after three pages it is 4, and the spine gets
    // htmlpage1 to htmlpage3, with htmlpage0 in front if the summary belongs there.
    for (int i = summaryInSpine ? 0 : 1; i < m_bookReadPageOrder; ++i) {
        opf += QStringLiteral("<itemref idref=\"htmlpage%1\"/>").arg(i);
    }
    opf += QStringLiteral("</spine><guide><reference href=\"titlepage.xhtml\" title=\"Cover\" type=\"cover\"/></guide>"
                          "</package>");

    const QString summary = pageTemplate(language, bookName, QString(),
                                         QStringLiteral("<ul>") + m_epubSummaryPageFileString + QStringLiteral("</ul>"));

    // The drawn cover stands in for a missing picture, so the file the book names always exists.
    const QImage coverImage = cover.isNull() ? KPLEpubCoverImageView::coverImageWithName(name, author) : cover;
    const QByteArray jpeg = coverJpegData(coverImage);

    // The chain stops at the first failure, so the last problem noted is normally the write that
    // broke it and is added to the error text. META-INF has to exist before container.xml is
    // written into it.
    bool written = QDir(work).mkpath(QStringLiteral("META-INF"));
    written = written && writeTextFile(QStringLiteral("META-INF/container.xml"), containerXml());
    written = written && writeTextFile(QStringLiteral("content.opf"), opf);
    written = written && !jpeg.isEmpty() && writeWorkFile(QStringLiteral("cover.jpg"), jpeg);
    written = written && writeTextFile(kMimetype, QStringLiteral("application/epub+zip"));
    written = written && writeTextFile(QStringLiteral("SUMMARY.html"), summary);
    written = written && writeTextFile(QStringLiteral("titlepage.xhtml"), titlePage(language));
    written = written && writeTextFile(QStringLiteral("toc.ncx"), ncx);
    if (!written) {
        m_result.error = loc("The files of the book could not be written.") +
                         (m_result.problems.isEmpty() ? QString() : QLatin1Char(' ') + m_result.problems.last());
        return m_result;
    }

    // The book is zipped under a name of its own and then takes the place of the earlier one.
    const QString tmp = m_options.bookPath + QStringLiteral(".%1.part").arg(QRandomGenerator::global()->generate(), 0, 16);
    QString zipError;
    if (!ZipFolderWriter::writeFolder(work, tmp, {kMimetype}, &zipError)) {
        QFile::remove(tmp);
        m_result.error = loc("The book could not be written:") + QLatin1Char(' ') + zipError;
        return m_result;
    }
    if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(m_options.bookPath).constData()) != 0) {
        QFile::remove(tmp);
        m_result.error = loc("The book could not be written:") + QLatin1Char(' ') + m_options.bookPath;
        return m_result;
    }
    m_result.ok = true;
    return m_result;
}

void KPLEpubBookBuilder::buildPages()
{
    switch (m_options.exportType) {
    case ExportCategory:
        buildCategoryPages();
        break;
    case ExportListItems:
        // Items keep the order of the list as given; no sorting takes place here, unlike in a
        // category. Empty entries and those without a library document are passed over.
        for (const KPLLibraryListDataItemPtr &item : std::as_const(m_options.listItems)) {
            if (item && item->art()) {
                buildHtmlPageWithItem(*item);
            }
        }
        break;
    case ExportDocument:
    default: {
        if (m_options.documentUUID <= 0) {
            m_result.error = loc("No page of the book could be made: the document is not in the library.");
            return;
        }
        SqlConnection *db = connection();
        if (!db) {
            m_result.error = loc("The library can't be read.");
            return;
        }
        bool ok = false;
        const std::optional<KPLDBArticle> art =
            m_options.dbManager->itemDBArticleWithUUID(m_options.documentUUID, db, &ok);
        // Two different failures: ok tells whether the query worked, the optional whether the
        // document was found. They get different messages.
        if (!ok) {
            m_result.error = loc("The library can't be read.");
            return;
        }
        if (!art) {
            m_result.error = loc("No page of the book could be made: the document is not in the library.");
            return;
        }
        const KPLLibraryListDataItemPtr item =
            KPLLibraryListDataItem::LibraryListDataItemWithDBArticle(std::make_shared<const KPLDBArticle>(*art), {}, {});
        // The item starts without title and text, and the page takes its title from the item, so
        // this must run before buildHtmlPageWithItem.
        item->setupTitleAndContentWithFileURL(
            QUrl::fromLocalFile(QDir(m_options.libraryDocsPath).filePath(QStringLiteral("%1.md").arg(art->uuid()))));
        buildHtmlPageWithItem(*item);
        break;
    }
    }
}

// Fills root with the category and everything below it. False means that the library could not be
// read; a missing category is reported as true with root's uuid 0. sortType is written only if the
// category exists, so the caller gives it a starting value.
bool KPLEpubBookBuilder::readCategoryTree(CategoryNode *root, quint64 *sortType)
{
    SqlConnection *db = connection();
    // One read transaction: the whole tree and its documents as the file stood at the first read.
    if (!db || !db->beginDeferred()) {
        return false;
    }
    KPLDBManager &manager = *m_options.dbManager;
    bool ok = false;
    bool allOk = true;
    const QHash<qint64, KPLDBCat> byId = manager.dicUUIDCatMaps(db, &ok);
    allOk = allOk && ok;
    if (allOk && byId.contains(m_options.categoryUUID)) {
        // The order of the whole book is the one of the top-level category that holds this one.
        qint64 top = m_options.categoryUUID;
        // The set stops the climb if parents form a loop. With 9 in 5 and 5 in 2, where 2 has no
        // parent, the walk ends at 2 and its sort type counts.
        QSet<qint64> seen{top};
        for (qint64 pid = byId.value(top).pid(); pid != 0 && byId.contains(pid) && !seen.contains(pid);
             pid = byId.value(top).pid()) {
            top = pid;
            seen.insert(top);
        }
        *sortType = 0;
        // False when the climb ended at a missing parent or in a loop. There is no real top-level
        // category then, and the sort type stays 0.
        if (byId.value(top).pid() == 0) {
            const std::optional<KPLDBCat> topCat = manager.itemDBCatWithUUID(top, db, &ok);
            allOk = allOk && ok;
            if (topCat) {
                *sortType = topCat->sortType();
            }
        }
        // The sub-tree: depth first, siblings in their order.
        const QList<KPLDBCat> below = manager.allDBCatChildItemsWidthCatUUID(m_options.categoryUUID, db, &ok);
        allOk = allOk && ok;
        // Grouped by parent in one go; appending keeps siblings in the order the query gave them.
        QHash<qint64, QList<KPLDBCat>> childrenOf;
        for (const KPLDBCat &cat : below) {
            childrenOf[cat.pid()].append(cat);
        }
        // Each category is placed once. This also ends the recursion if the stored parents run in
        // a circle.
        QSet<qint64> placed{m_options.categoryUUID};
        // A std::function, since a plain lambda can't call itself by name. A failed read doesn't
        // break the recursion but sticks in allOk, and the caller then throws the whole tree away.
        std::function<void(CategoryNode &)> fill = [&](CategoryNode &node) {
            node.articles = manager.getItemsDBArticleOnlyInCatID(node.uuid, db, &ok);
            allOk = allOk && ok;
            for (const KPLDBCat &child : childrenOf.value(node.uuid)) {
                if (placed.contains(child.uuid())) {
                    continue;
                }
                placed.insert(child.uuid());
                CategoryNode n;
                n.uuid = child.uuid();
                n.name = child.name();
                fill(n);
                node.children.append(n);
            }
        };
        root->uuid = m_options.categoryUUID;
        root->name = byId.value(m_options.categoryUUID).name();
        fill(*root);
    } else if (allOk) {
        root->uuid = 0;
    }
    // Reached on each path after the transaction began, also after a failed read, so the
    // connection is not left inside it for a later build.
    db->commit();
    return allOk;
}

void KPLEpubBookBuilder::buildCategoryPages()
{
    CategoryNode root;
    quint64 sortType = 0;
    if (!readCategoryTree(&root, &sortType)) {
        m_result.error = loc("The library can't be read.");
        return;
    }
    if (root.uuid == 0) {
        m_result.error = loc("No page of the book could be made: the category is not in the library.");
        return;
    }
    // The category's own documents first, then its sub-categories, nested.
    for (const KPLLibraryListDataItemPtr &item : listDataItemByCatItem(root, sortType)) {
        buildHtmlPageWithItem(*item);
    }
    buildEpubDataWithCat(root, sortType);
}

// Takes only the documents filed directly in cat, not those of its sub-categories. Titles are
// loaded before sorting because two of the orders compare them.
QList<KPLLibraryListDataItemPtr> KPLEpubBookBuilder::listDataItemByCatItem(const CategoryNode &cat, quint64 sortType)
{
    QList<KPLLibraryListDataItemPtr> items;
    for (const KPLDBArticle &art : cat.articles) {
        KPLLibraryListDataItemPtr item =
            KPLLibraryListDataItem::LibraryListDataItemWithDBArticle(std::make_shared<const KPLDBArticle>(art), {}, {});
        item->setupTitleAndContentWithFileURL(
            QUrl::fromLocalFile(QDir(m_options.libraryDocsPath).filePath(QStringLiteral("%1.md").arg(art.uuid()))));
        items.append(item);
    }
    sortListItems(items, sortType);
    return items;
}

// Goes through the sub-categories of cat, whose own documents the caller has already paged. For
// each child the table of contents and the summary are set aside, the child's part is gathered in
// the emptied strings, and both are joined again with the child's entry around its part.
void KPLEpubBookBuilder::buildEpubDataWithCat(const CategoryNode &cat, quint64 sortType)
{
    for (const CategoryNode &child : cat.children) {
        const QString name = epubSafeTitleWithString(child.name);
        // The child's pages are made first: its entry points at the first of them and takes its
        // place in the reading order.
        const QString ncxBefore = std::exchange(m_epubTocNcxFileString, QString());
        const QString summaryBefore = std::exchange(m_epubSummaryPageFileString, QString());
        // Kept for the child's own entry, which opens the same page as its first document and so
        // shares that number. If it is 3 and the child has two pages, the child gets 3 and its
        // pages 3 and 4.
        const int firstPlayOrder = m_playOrder;
        QString firstPage;
        for (const KPLLibraryListDataItemPtr &item : listDataItemByCatItem(child, sortType)) {
            if (buildHtmlPageWithItem(*item) && firstPage.isEmpty()) {
                firstPage = pageNameOf(item->art()->uuid());
            }
        }
        // Also the case when all the child's documents already have pages elsewhere in the book or
        // could not be read. As no page was made, the emptied strings gathered nothing, and
        // restoring the old ones loses nothing.
        if (firstPage.isEmpty()) {
            // No page of its own: no entry; its sub-categories join the current level.
            m_epubTocNcxFileString = ncxBefore;
            m_epubSummaryPageFileString = summaryBefore;
            buildEpubDataWithCat(child, sortType);
            continue;
        }
        buildEpubDataWithCat(child, sortType);
        m_epubTocNcxFileString = ncxBefore + navPoint(firstPlayOrder, name, firstPage) + m_epubTocNcxFileString +
                                 QStringLiteral("</navPoint>");
        m_epubSummaryPageFileString = summaryBefore + QStringLiteral("<li><a href=\"") + firstPage +
                                      QStringLiteral("\">") + name + QStringLiteral("</a><ul>") +
                                      m_epubSummaryPageFileString + QStringLiteral("</ul></li>");
    }
}

// Makes the page of one document and enters it in the table of contents, summary, manifest and
// link data. Entries are added only after the file is written, so a document that fails leaves
// none. True means that a new page was made; buildEpubDataWithCat relies on this to find a
// category's first page.
bool KPLEpubBookBuilder::buildHtmlPageWithItem(const KPLLibraryListDataItem &item)
{
    if (!item.art()) {
        return false;
    }
    const qint64 uuid = item.art()->uuid();
    // A document filed in two categories of the book gets one page, at its first place.
    if (m_pagedDocuments.contains(uuid)) {
        return false;
    }
    const QString pageName = pageNameOf(uuid);
    const QString titleText = item.title().trimmed().isEmpty() ? loc("Untitled") : item.title();
    QString why;
    const std::optional<QString> markdown =
        readText(QDir(m_options.libraryDocsPath).filePath(QStringLiteral("%1.md").arg(uuid)), &why);
    if (!markdown) {
        problem(loc("“%1” could not be read: %2").arg(problemName(titleText), why));
        return false;
    }
    const QString title = epubSafeTitleWithString(titleAsShown(titleText));
    // Set before pageBody, whose message about formulas names the page by it.
    m_pageTitleText = problemName(titleText);
    bool isMath = false;
    const QString body = pageBody(*markdown, &isMath);
    if (!writeTextFile(pageName, pageTemplate(m_options.language, title, QString(), body))) {
        return false;
    }
    // Where its links lead is known once every page of the book is made.
    EpubXhtml::Anchors anchors = EpubXhtml::anchorsOf(body);
    // Recorded for each page, also for those without links of their own, because other pages may
    // link to them.
    m_pageIds.insert(pageName, anchors.ids);
    // Pictures are checked too: the media they show are copied below.
    const bool leadsOnlyOut = anchors.pictures.isEmpty() &&
                              std::all_of(anchors.hrefs.cbegin(), anchors.hrefs.cend(), [](const QString &href) {
                                  static const QRegularExpression web(QStringLiteral("^(https?|mailto):"),
                                                                      QRegularExpression::CaseInsensitiveOption);
                                  return web.match(href).hasMatch();
                              });
    if (!leadsOnlyOut) {
        m_pagesWithLinks.append({pageName, PageLinks{title, body, std::move(anchors.hrefs), std::move(anchors.pictures)}});
    }
    m_epubTocNcxFileString += navPoint(m_playOrder, title, pageName) + QStringLiteral("</navPoint>");
    ++m_playOrder;
    m_epubContentOpfFileString +=
        QStringLiteral("<item href=\"%1\" id=\"htmlpage%2\" media-type=\"application/xhtml+xml\"/>")
            .arg(pageName)
            .arg(m_bookReadPageOrder);
    ++m_bookReadPageOrder;
    m_epubSummaryPageFileString +=
        QStringLiteral("<li><a href=\"") + pageName + QStringLiteral("\">") + title + QStringLiteral("</a></li>");

    // The document's images go next to the page. Borrowed images outside the media folders are not
    // taken: the book lists the media folders only.
    QStringList borrowed;
    // The test uses the cleaned path, so "media/../x.png" does not pass as a media file. What is
    // handed on is the path as it was stored.
    for (const QString &path : OtherMedia::decode(item.art()->otherMedia())) {
        if (QDir::cleanPath(path).startsWith(QLatin1String("media/"))) {
            borrowed.append(path);
        }
    }
    const MediaExport::Result media =
        MediaExport::exportDocumentMedia(uuid, borrowed, m_options.libraryDocsPath, m_options.workFolder);
    // A medium that could not be copied costs the book a picture, not the page: the second pass
    // finds the file missing and takes the reference out.
    for (const QString &failure : media.failed) {
        problem(failure);
    }
    // Marked only now, so a document that could not be read or written here is tried again if it
    // turns up in another category.
    m_pagedDocuments.insert(uuid);
    ++m_result.pages;
    return true;
}

// Lists what is on disk, so it must run after the pages, their media and their formula pictures
// are in place. A folder that was not made gives no items. The counter belongs to the caller and
// is moved on by one per file.
QString KPLEpubBookBuilder::manifestItemsOfFolder(const QString &folder, int *counter) const
{
    QString items;
    const QString root = QDir(m_options.workFolder).filePath(folder);
    if (!QFileInfo(root).isDir()) {
        return items;
    }
    for (const QString &relative : ZipFolderWriter::filesInOrder(root)) {
        const QString ext = QFileInfo(relative).suffix().toLower();
        // Joined, not filled in with arg(): an href holds "%" of its own.
        items += QStringLiteral("<item href=\"") +
                 epubSafeTitleWithString(manifestHref(folder + QLatin1Char('/') + relative)) +
                 QStringLiteral("\" id=\"asset") + QString::number((*counter)++) + QStringLiteral("\" media-type=\"") +
                 epubSafeTitleWithString(mediaTypeWithFileExt(ext)) + QStringLiteral("\"/>");
    }
    return items;
}

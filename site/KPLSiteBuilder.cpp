/*
 * Prepares a site's data from the library and supplies the names, links, titles and dates for its
 * pages. `initWithCategory` makes the builder: it reads the site's row, settles the theme and
 * output folders, loads the library's rows in one transaction and last sets up the template
 * engine. `setupPostsAndPages` then fills the map of documents by id, which both link rewriters
 * look up, so it must run before them. Problems are collected rather than thrown: template errors
 * arrive through the engine's delegate call, file errors through `addFileError`.
 */
#include "site/KPLSiteBuilder.h"

#include "site/ICUTemplateMatcher.h"
#include "site/SitePaths.h"
#include "site/SiteXmlFilters.h"

#include "core/StringExt.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibraryDocumentFile.h"
#include "librarydb/SqlConnection.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <unicode/smpdtfmt.h>

namespace {

// Library documents are linked as vornlib://ID, a place in one as vornlib://ID#toc_1.
const QRegularExpression &libraryLinkPattern()
{
    static const QRegularExpression pattern(QStringLiteral("vornlib://([0-9]{10,20})(#[^\\s\"'<>()\\[\\]#]+)?"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

constexpr qsizetype kTitleReadLength = 150;

} // namespace

QString KPLSiteBuilder::feedDatePattern()
{
    return QStringLiteral("yyyy'-'MM'-'dd'T'HH':'mm':'ssZZZZZ");
}

QString KPLSiteBuilder::defaultSiteDatePattern()
{
    return QStringLiteral("M/d/yyyy H:m aa");
}

KPLSiteBuilder::~KPLSiteBuilder() = default;

std::unique_ptr<KPLSiteBuilder> KPLSiteBuilder::initWithCategory(const KPLCatTreeItemPtr &cat, const QUrl &,
                                                                 const KPLSiteBuildContext &context)
{
    if (!cat || !context.dbManager) {
        return nullptr;
    }
    std::unique_ptr<KPLSiteBuilder> builder(new KPLSiteBuilder());
    KPLSiteBuilder &b = *builder;
    b.m_context = context;
    b.m_cat = cat;
    b.m_dbManager = context.dbManager;

    // The builder's own connection: its reads never wait for, nor hold up, the manager's caches.
    SqlConnection db(b.m_dbManager->dbURL(), b.m_dbManager->busyTimeoutMs());
    db.open();
    bool ok = false;
    const std::optional<KPLDBCat> record = b.m_dbManager->itemDBCatWithUUID(cat->uuid(), &db, &ok);
    if (!record) {
        return nullptr;
    }
    b.m_dbCat = *record;
    const qint64 lastBuild = b.m_dbCat.siteLastBuildDate();
    b.m_lastBuildDate = b.dateFromSeconds(lastBuild);
    b.m_markdownDocURL = context.docsPath;
    b.m_markdownDocMediaURL = context.docsPath.isEmpty() ? QString() : context.docsPath + QStringLiteral("/media");

    const QString theme = b.m_dbCat.siteSkinName();
    if (theme.isEmpty()) {
        return nullptr;
    }
    b.m_skinURL = SitePaths::resolveInside(context.siteThemesPath, theme);
    if (b.m_skinURL.isEmpty()) {
        return nullptr;
    }
    b.m_outputBaseURL = context.buildSitesPath;
    // Must come before the output folder is resolved, as it gives a site without a build path one.
    b.setupBuildPath(db);
    // Resolved before `readLibrary` replaces the row: if a new build path could not be saved, the
    // fresh row lacks it, but the output folder is already set. An empty result leaves the output
    // URLs empty, and the builder is still made.
    const QString output = SitePaths::resolveInside(b.m_outputBaseURL, b.m_dbCat.siteBuildPath());
    if (!output.isEmpty()) {
        b.m_outputURL = output;
        b.m_outputMediaURL = output + QStringLiteral("/media");
    }
    b.readLibrary(db);
    db.close();

    b.m_engine = std::make_unique<TQTemplateEngine>();
    b.m_engine->setDelegate(&b);
    b.m_engine->setMatcher(ICUTemplateMatcher::matcherWithTemplateEngine(b.m_engine.get()));
    b.m_engine->loadFilter(std::make_shared<SiteXmlFilters>());
    if (context.clock) {
        b.m_engine->setClock(context.clock);
    }
    return builder;
}

void KPLSiteBuilder::setupBuildPath(SqlConnection &db)
{
    if (!m_dbCat.siteBuildPath().isEmpty()) {
        return;
    }
    QString candidate = m_dbCat.name().isEmpty() ? QString::number(m_dbCat.uuid()) : SitePaths::plainName(m_dbCat.name());

    // The build paths of the site's siblings, in tree order.
    QStringList taken;
    if (const KPLCatTreeItemPtr parent = m_cat->parent()) {
        for (const auto &child : parent->children()) {
            const KPLCatTreeItemPtr sibling = KPLCatTreeItem::fromItem(child);
            if (!sibling || sibling == m_cat || sibling->uuid() == m_dbCat.uuid()) {
                continue;
            }
            if (const auto record = m_dbManager->itemDBCatWithUUID(sibling->uuid(), &db)) {
                taken.append(record->siteBuildPath());
            }
        }
    }
    // Compared until no sibling holds the candidate, so two sites never share a folder.
    qint64 counter = 1;
    // Runs another pass after any rename, since the new name may equal a path already compared.
    // For "Blog" with "Blog-1" and "Blog" taken, the first pass gives "Blog-1", the second
    // "Blog-1-2", as the counter goes on, and the third finds no match.
    for (bool renamed = true; renamed;) {
        renamed = false;
        for (const QString &path : std::as_const(taken)) {
            if (path == candidate) {
                // Appended, not formatted: a site's name may hold "%1" or "%2" itself.
                candidate += QLatin1Char('-') + QString::number(counter++);
                renamed = true;
            }
        }
    }
    m_dbCat.setSiteBuildPath(candidate);
    // Saved through the manager, outside any read of the builder's connection. A failed save
    // leaves the row without path; this build still uses it.
    m_dbManager->saveItemDBCat(m_dbCat);
}

void KPLSiteBuilder::readLibrary(SqlConnection &db)
{
    // One read transaction: the site's rows as they were at one moment. It ends before any
    // render, so saves of the main thread never wait for the build.
    bool ok = db.beginDeferred();
    // Each read reports through `part`, and one failure makes `ok` false for good, though the
    // remaining reads still run and the transaction is ended either way.
    bool part = false;
    // Replaces the row read before the transaction, so that it belongs to the same moment as the
    // other rows; when none is found the earlier one stays.
    if (auto fresh = m_dbManager->itemDBCatWithUUID(m_dbCat.uuid(), &db, &part)) {
        m_dbCat = *fresh;
    }
    ok = ok && part;
    m_allCategories = m_dbManager->allDBCatChildItemsWidthCatUUID(m_dbCat.uuid(), &db, &part);
    ok = ok && part;
    m_siteArticles = m_dbManager->getItemsDBArticleWithCatID(m_dbCat.uuid(), m_dbCat.sortType(), &db, &part);
    ok = ok && part;
    m_dicUUIDCatMaps = m_dbManager->dicUUIDCatMaps(&db, &part);
    ok = ok && part;
    m_dicArticleCatsMaps = m_dbManager->dicArticleCatsMaps(&db, &part);
    ok = ok && part;
    db.commit();
    m_libraryReadOk = ok;
    if (!ok) {
        addFileError(m_dbManager->dbURL(), QStringLiteral("the library could not be read"));
    }
}

void KPLSiteBuilder::addFileError(const QString &path, const QString &reason)
{
    m_fileErrors.append(path + QStringLiteral(": ") + reason);
}

void KPLSiteBuilder::addUnwrittenFile(const QString &path, const QString &reason)
{
    addFileError(path, reason);
    ++m_unwrittenFiles;
}

void KPLSiteBuilder::templateEngineEncounteredError(TQTemplateEngine *, const TQTemplateEngineError &error, bool)
{
    m_errorArray.append(error);
}

// ---- Names, URLs and links -------------------------------------------------------------------

QString KPLSiteBuilder::postAnchorPrefix(qint64 uuid)
{
    // Both link rewriters put this before a place's name: toc_1 in document 42 becomes
    // post-42-toc_1.
    return QStringLiteral("post-%1-").arg(uuid);
}

QString KPLSiteBuilder::percentEscaped(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// An empty result sends `createPostURLByArticles` to the id, so a name that is not plain never
// becomes a page name there.
QString KPLSiteBuilder::usableDocName(const KPLDBArticle &art)
{
    const QString name = art.docName();
    return SitePaths::isPlainName(name) ? name : QString();
}

QString KPLSiteBuilder::createPostURLByArticles(const KPLLibraryListDataItemPtr &item, bool isEscapes) const
{
    if (!item || !item->art()) {
        return QString();
    }
    const QString docName = usableDocName(*item->art());
    if (docName.isEmpty()) {
        return QStringLiteral("%1.html").arg(item->art()->uuid());
    }
    // A document named "My post" gives My%20post.html when escaped and My post.html otherwise. The
    // id form above is made of digits and needs no escaping.
    return (isEscapes ? percentEscaped(docName) : docName) + QStringLiteral(".html");
}

QString KPLSiteBuilder::categoryURL(const KPLDBCat &cat)
{
    return percentEscaped(cat.docName()) + QStringLiteral(".html");
}

QString KPLSiteBuilder::replaceLibraryLinkToStaticWebsiteLink(const QString &markdown) const
{
    QString out;
    qsizetype copied = 0;
    auto it = libraryLinkPattern().globalMatch(markdown);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        bool ok = false;
        const qint64 id = match.captured(1).toLongLong(&ok);
        // Up to 20 digits match, more than a qint64 can hold. A number that overflows, or an
        // unknown id below, leaves the link as written, because `copied` does not move.
        if (!ok || id < 1) {
            continue;
        }
        const auto found = m_dicAllPostsAndPagesUUIDMap.constFind(id);
        if (found == m_dicAllPostsAndPagesUUIDMap.cend()) {
            continue;
        }
        out += QStringView(markdown).mid(copied, match.capturedStart() - copied);
        // For id 1234567890 named "intro", a link ending in #toc_1 becomes
        // intro.html#post-1234567890-toc_1; `mid(1)` drops the old `#` before the prefix goes in.
        out += createPostURLByArticles(*found, true);
        // The page names the places of its post as the post's body does.
        if (match.capturedLength(2) > 1) {
            out += QLatin1Char('#') + postAnchorPrefix(id) + match.captured(2).mid(1);
        }
        copied = match.capturedEnd();
    }
    if (copied == 0) {
        return markdown;
    }
    out += QStringView(markdown).mid(copied);
    return out;
}

QString KPLSiteBuilder::linkSiblingDocuments(const QString &html) const
{
    // Matches whole anchors with a relative address to an .md file: a colon, which a scheme needs,
    // and a leading slash are both excluded. Group 1 is the path, 2 the fragment with its `#`, 3
    // the link's content.
    static const QRegularExpression link(
        QStringLiteral("<a\\s(?:[^<>]*?\\s)?href=\"([^\":#?/][^\":?]*\\.md)(#[^\"]*)?\"[^<>]*>(.*?)</a>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    if (!html.contains(QLatin1String(".md"), Qt::CaseInsensitive)) {
        return html;
    }
    QString out;
    qsizetype copied = 0;
    for (auto it = link.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString path = QUrl::fromPercentEncoding(m.captured(1).toUtf8());
        if (path.startsWith(QLatin1String("./"))) {
            path = path.mid(2);
        }
        out += QStringView(html).mid(copied, m.capturedStart() - copied);
        // Moved for every match, also for one that is not resolved, because its tag has to be left
        // out as well.
        copied = m.capturedEnd();
        bool isId = false;
        // Cuts ".md", so 1234567890.md gives the id 1234567890; a path with a folder or a name
        // that is no number counts as not found.
        const qint64 id = path.chopped(3).toLongLong(&isId);
        const auto found = isId && !path.contains(QLatin1Char('/')) ? m_dicAllPostsAndPagesUUIDMap.constFind(id)
                                                                     : m_dicAllPostsAndPagesUUIDMap.cend();
        if (found == m_dicAllPostsAndPagesUUIDMap.cend()) {
            // Not a known post or page: only the link's content stays, and the anchor around it is
            // dropped.
            out += m.captured(3);
            continue;
        }
        const QString fragment = m.captured(2).size() > 1 ? QLatin1Char('#') + postAnchorPrefix(id) + m.captured(2).mid(1)
                                                          : QString();
        out += QStringView(html).mid(m.capturedStart(), m.capturedStart(1) - m.capturedStart());
        // The address goes back into an HTML attribute and is escaped for it; the fragment comes
        // from that HTML and is used as it stands.
        out += createPostURLByArticles(*found, true).toHtmlEscaped() + fragment;
        // The rest of the tag starts after the old fragment, or after the path when there was
        // none, in which case `capturedEnd(2)` is -1.
        out += QStringView(html).mid(m.capturedEnd(2) >= 0 ? m.capturedEnd(2) : m.capturedEnd(1),
                                     m.capturedEnd() - (m.capturedEnd(2) >= 0 ? m.capturedEnd(2) : m.capturedEnd(1)));
    }
    if (copied == 0) {
        return html;
    }
    out += QStringView(html).mid(copied);
    return out;
}

// ---- Articles ------------------------------------------------------------------------------------

QString KPLSiteBuilder::markdownFilePath(qint64 uuid) const
{
    // With an empty docs folder this would name a file in the root folder, so the method below
    // tests `m_markdownDocURL` first.
    return m_markdownDocURL + QStringLiteral("/%1.md").arg(uuid);
}

KPLLibraryListDataItemPtr KPLSiteBuilder::libraryListDataItemWithDBArticle(const KPLDBArticle &art) const
{
    auto item = KPLLibraryListDataItem::LibraryListDataItemWithDBArticle(std::make_shared<const KPLDBArticle>(art),
                                                                         m_dicArticleCatsMaps, {});
    const QString path = markdownFilePath(art.uuid());
    if (!m_markdownDocURL.isEmpty() && QFileInfo(path).isFile() && !LibraryDocumentFile::isRefused(path)) {
        if (const auto head = StringExt::readFileContentWithPath(path, 1, kTitleReadLength)) {
            item->setTitle(StringExt::stringByTrimmingEmptyCharacters(StringExt::documentTitleRemoveMark(*head)));
        }
    }
    return item;
}

void KPLSiteBuilder::setupPostsAndPages(const QList<KPLLibraryListDataItemPtr> &posts,
                                        const QList<KPLLibraryListDataItemPtr> &pages)
{
    m_allArticlesPosts = posts;
    // Emptied first, so a second call leaves no entries of the first. An id in both lists ends up
    // with its page, as pages are inserted last.
    m_dicAllPostsAndPagesUUIDMap.clear();
    for (const auto &list : {posts, pages}) {
        for (const KPLLibraryListDataItemPtr &item : list) {
            if (item && item->art()) {
                m_dicAllPostsAndPagesUUIDMap.insert(item->art()->uuid(), item);
            }
        }
    }
}

// ---- Dates -----------------------------------------------------------------------------------------

QString KPLSiteBuilder::formatDate(const QDateTime &date, const QString &pattern)
{
    // One formatter is kept per pattern. A pattern ICU refuses is kept as null, so it is not
    // parsed again and gives an empty text each time.
    auto it = m_dateFormatters.find(pattern);
    if (it == m_dateFormatters.end()) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString icuPattern(reinterpret_cast<const UChar *>(pattern.utf16()), int32_t(pattern.size()));
        auto format = std::make_shared<icu::SimpleDateFormat>(icuPattern, icu::Locale::getDefault(), status);
        if (U_FAILURE(status)) {
            format.reset();
        }
        it = m_dateFormatters.insert(pattern, format);
    }
    if (!*it || !date.isValid()) {
        return QStringLiteral("");
    }
    icu::UnicodeString text;
    (*it)->format(UDate(date.toMSecsSinceEpoch()), text);
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

QDateTime KPLSiteBuilder::dateFromSeconds(qint64 seconds) const
{
    // Values up to 1000, 0 among them, count as no date and become the current time; 1001 is
    // already taken as a real time.
    return seconds > 1000 ? QDateTime::fromSecsSinceEpoch(seconds) : m_context.now();
}

QString KPLSiteBuilder::siteDatePattern() const
{
    const QString pattern = m_dbCat.siteDateFormat();
    return pattern.isEmpty() ? defaultSiteDatePattern() : pattern;
}

// Theme files, template composition, media and the files of a built site.
#include "site/KPLSiteBuilder.h"

#include "site/SiteFiles.h"
#include "site/SitePaths.h"
#include "site/SiteXmlCheck.h"

#include "app/MediaExport.h"
#include "librarydb/OtherMedia.h"
#include "platform/TextEncoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// <!-- include(NAME) -->: the capture is greedy within the line.
const QRegularExpression &includePattern()
{
    // A dot does not match a line break, so a directive has to sit on one line. Being greedy, the
    // capture runs to the last ") -->" of that line, so a line can hold one directive. The pattern
    // is a function-local static and so is compiled once.
    static const QRegularExpression pattern(QStringLiteral("<\\!-- include\\((.+)\\) -->"));
    return pattern;
}

// An empty part still brings its separator, so a theme without a sidebar just leaves one more
// space between the body and the footer.
QString joined(std::initializer_list<QString> parts)
{
    QStringList list(parts);
    return list.join(QLatin1Char(' '));
}

} // namespace

// An empty file that opens still gives a value, so a caller can tell "empty" from "could not be
// opened".
std::optional<QString> KPLSiteBuilder::getStringWithPath(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return TextEncoding::detect(file.readAll()).text;
}

// The path of a theme file, when it resolves inside the theme folder; empty (and noted) when it
// would lead out of it.
QString KPLSiteBuilder::themeFilePath(const QString &fileName)
{
    const QString path = SitePaths::resolveInside(m_skinURL, fileName);
    // There is no resolved path to report here, so the error carries the name as it was asked for.
    if (path.isEmpty()) {
        addFileError(fileName, QStringLiteral("the theme file would lie outside the theme folder"));
    }
    return path;
}

// Gives an empty string both for a missing file, which is no error as a theme may leave files out,
// and for one that can't be read, which is noted. The included files are looked up from the theme
// folder too, whatever folder the including file is in.
QString KPLSiteBuilder::readSkinContentByFileName(const QString &fileName)
{
    // Set before the lookup, so it names this file even when nothing is found. A caller that falls
    // back to a default template has to set the name again, or the engine's errors would name the
    // wrong file.
    m_templateFileName = fileName;
    const QString path = themeFilePath(fileName);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        return QStringLiteral("");
    }
    const std::optional<QString> read = getStringWithPath(path);
    if (!read) {
        addFileError(path, QStringLiteral("the theme file could not be read"));
        return QStringLiteral("");
    }
    const QString &text = *read;

    // The place of a directive in the unexpanded text, and what goes there. The positions stay
    // valid because the text is not changed while the matches are being collected.
    struct Include {
        qsizetype start;
        qsizetype length;
        QString text;
    };
    QList<Include> includes;
    // The theme file's own text is all that is searched. A directive inside an included file is
    // inserted as it stands, which also means that two files including each other can't loop.
    auto it = includePattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(1);
        // Absolute names and parent steps count as missing files.
        if (QDir::isAbsolutePath(name) || name.split(QLatin1Char('/')).contains(QStringLiteral(".."))) {
            // The test is on whole path steps: "parts/../nav.html" is refused although it would
            // end inside the theme, while "nav..old.html" passes. The skipped directive stays in
            // the text.
            addFileError(name, QStringLiteral("the included file would lie outside the theme folder"));
            continue;
        }
        const QString includePath = themeFilePath(name);
        if (includePath.isEmpty() || !QFileInfo(includePath).isFile()) {
            // The directive stays in the output, where a browser takes it for an HTML comment and
            // shows nothing.
            continue;
        }
        if (const auto included = getStringWithPath(includePath)) {
            includes.append({match.capturedStart(), match.capturedLength(), *included});
        }
    }
    if (includes.isEmpty()) {
        return text;
    }
    // Splices in one pass, `copied` being the end of the last directive in the original text. With
    // "A<!-- include(x) -->B" the directive starts at 1 and is 19 long: "A" is copied, then the
    // included text, `copied` becomes 20, and the tail from there is "B".
    QString out;
    qsizetype copied = 0;
    for (const Include &include : std::as_const(includes)) {
        out += QStringView(text).mid(copied, include.start - copied);
        out += include.text;
        copied = include.start + include.length;
    }
    out += QStringView(text).mid(copied);
    return out;
}

// Has to run before a template is composed, as the methods below join these members and don't read
// the default files again. A file the theme lacks leaves its member empty. The last read leaves
// `m_templateFileName` at "sitemap.xml", so the name must be set anew for the first page rendered.
void KPLSiteBuilder::setupDefaultTemplateString()
{
    m_templateHeaderString = readSkinContentByFileName(QStringLiteral("header.html"));
    m_templateFooterString = readSkinContentByFileName(QStringLiteral("footer.html"));
    m_templateCategoryString = readSkinContentByFileName(QStringLiteral("category.html"));
    m_templateSidebarString = readSkinContentByFileName(QStringLiteral("sidebar.html"));
    m_templatePostString = readSkinContentByFileName(QStringLiteral("post.html"));
    m_templatePageString = readSkinContentByFileName(QStringLiteral("page.html"));
    m_templateArchivesString = readSkinContentByFileName(QStringLiteral("archives.html"));
    m_templateATOMString = readSkinContentByFileName(QStringLiteral("atom.xml"));
    m_templateSitemapString = readSkinContentByFileName(QStringLiteral("sitemap.xml"));
}

// Although const, it also sets the mutable `m_templateFileName`. Call it directly before the
// render, as in the argument of doBuildSitePageByVars, so that no other template read comes
// between and changes the name.
QString KPLSiteBuilder::postTemplateString() const
{
    m_templateFileName = QStringLiteral("post.html");
    return joined({m_templateHeaderString, m_templatePostString, m_templateSidebarString, m_templateFooterString});
}

QString KPLSiteBuilder::archivesTemplateString() const
{
    m_templateFileName = QStringLiteral("archives.html");
    return joined({m_templateHeaderString, m_templateArchivesString, m_templateSidebarString, m_templateFooterString});
}

// A category with the HTML name "news" gets "category-news.html" when the theme has it. The name
// comes from stored text, but the read goes through themeFilePath, which keeps it inside the
// theme.
QString KPLSiteBuilder::categoryTemplateStringWithCat(const std::optional<KPLDBCat> &cat)
{
    QString body;
    if (cat && !cat->docName().isEmpty()) {
        body = readSkinContentByFileName(QStringLiteral("category-%1.html").arg(cat->docName()));
    }
    // Reached without a category, without an HTML name, and when the category's own template is
    // missing, unreadable or empty. The failed read has left its own file name behind, hence the
    // reset.
    if (body.isEmpty()) {
        body = m_templateCategoryString;
        m_templateFileName = QStringLiteral("category.html");
    }
    return joined({m_templateHeaderString, body, m_templateSidebarString, m_templateFooterString});
}

// Works like categoryTemplateStringWithCat, with "page-NAME.html" before "page.html", but the
// sidebar is not part of a page document. An HTML name that can't name a file counts as none.
QString KPLSiteBuilder::pageTemplateStringWithArticle(const KPLLibraryListDataItemPtr &item)
{
    QString body;
    const QString docName = item && item->art() ? usableDocName(*item->art()) : QString();
    if (!docName.isEmpty()) {
        body = readSkinContentByFileName(QStringLiteral("page-%1.html").arg(docName));
    }
    if (body.isEmpty()) {
        body = m_templatePageString;
        m_templateFileName = QStringLiteral("page.html");
    }
    return joined({m_templateHeaderString, body, m_templateFooterString});
}

QString KPLSiteBuilder::doBuildSitePageByVars(const QVariantMap &vars, const QString &templateString)
{
    // The feed and sitemap templates are recognised by address, not by content. Callers must pass
    // the member itself: a copy, such as the one templateATOMString() returns, would keep the file
    // name of the template used before it.
    if (&templateString == &m_templateATOMString) {
        m_templateFileName = QStringLiteral("atom.xml");
    } else if (&templateString == &m_templateSitemapString) {
        m_templateFileName = QStringLiteral("sitemap.xml");
    }
    m_engine->setTemplateName(m_templateFileName);
    // No result becomes an empty page, which looks the same as a template that renders to nothing.
    // Callers therefore check `m_errorArray`, which the engine's delegate call fills, before they
    // write the page.
    return m_engine->processTemplate(templateString, vars).value_or(QStringLiteral(""));
}

void KPLSiteBuilder::setupPostMedia(const KPLLibraryListDataItemPtr &item)
{
    if (!item || !item->art()) {
        return;
    }
    if (m_outputURL.isEmpty() || m_markdownDocURL.isEmpty()) {
        return;
    }
    const KPLDBArticle &art = *item->art();
    const QStringList otherMedia = OtherMedia::decode(art.otherMedia());
    // The order matters. Current media of the earlier site is linked in first, then copies that
    // differ from the library's are removed, and the export last fills the gaps. Removing after
    // the export would leave gaps that nothing fills.
    reuseCurrentMedia(art.uuid(), otherMedia);
    removeStaleMedia(art.uuid(), otherMedia);
    const MediaExport::Result result = MediaExport::exportDocumentMedia(art.uuid(), otherMedia, m_markdownDocURL, m_outputURL);
    for (const QString &failure : result.failed) {
        // These texts are complete entries already, so they are appended as they are.
        m_fileErrors.append(failure);
    }
    // Counts towards the pass's unwritten files, and a pass with any of those does not replace the
    // site.
    m_unwrittenFiles += result.unwritten;
}

// The candidates come from the library's side: the entries of "media/ID" there and the article's
// other media. A file that is in the site's media folder but no longer in the library's is thus
// not looked at. A subfolder is one entry and is handled as a whole.
void KPLSiteBuilder::removeStaleMedia(qint64 uuid, const QStringList &otherMedia)
{
    // The media as paths below the library's documents folder, which are their paths in the site too.
    const QString own = QStringLiteral("media/") + QString::number(uuid);
    QStringList relatives;
    // Hidden entries are listed too, so that they are compared like the others. An article without
    // a media folder gives an empty list.
    const QStringList names = QDir(m_markdownDocURL + QLatin1Char('/') + own)
                                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names) {
        relatives.append(own + QLatin1Char('/') + name);
    }
    relatives += otherMedia;
    for (const QString &entry : std::as_const(relatives)) {
        // Folds the steps before the path is split into folder and name: "media/42/../7/a.png"
        // becomes "media/7/a.png".
        const QString relative = QDir::cleanPath(entry);
        const QFileInfo parts(relative);
        const QString name = parts.fileName();
        if (relative.isEmpty() || QDir::isAbsolutePath(relative) || name.isEmpty() || name == QLatin1String("..")) {
            continue;
        }
        // Only an entry of a folder inside the site is ever removed, and a link as itself.
        const QString folder = SitePaths::resolveInside(m_outputURL, parts.path());
        if (folder.isEmpty()) {
            continue;
        }
        const QString copy = folder + QLatin1Char('/') + name;
        const QFileInfo copyInfo(copy);
        // exists() follows a link and is false for one whose target is gone. The second test
        // catches such a link, which still occupies the name the copy needs.
        if (!copyInfo.exists() && !copyInfo.isSymLink()) {
            continue;
        }
        // A source that is gone, or lies outside the library, has nothing to bring: its copy stays.
        const QString source = SitePaths::resolveInside(m_markdownDocURL, relative);
        if (source.isEmpty() || !QFileInfo::exists(source) || SiteFiles::isCurrentCopy(source, copy)) {
            continue;
        }
        QString error;
        // When removal fails the older copy stays in the site, and the loop goes on with the next
        // entry.
        if (!SiteFiles::removeEntry(copy, &error)) {
            addFileError(copy, QStringLiteral("the site's copy is older than the library's, and could not be replaced (%1)")
                                   .arg(error));
        }
    }
}

// A non-empty `m_liveOutputURL` means that a pass is building into its fresh folder, and it
// decides both how the target is found and how it is written. Each way to false has recorded its
// reason by then, so callers may ignore the result and go on with the next page.
bool KPLSiteBuilder::writeSiteFile(const QString &fileName, const QString &text)
{
    if (m_outputURL.isEmpty()) {
        addFileError(fileName, QStringLiteral("the site has no output folder"));
        return false;
    }
    // A plain name in the fresh folder of a pass is a new file there: writing never follows a link.
    const bool plainNameInFreshFolder = !m_liveOutputURL.isEmpty() && !fileName.isEmpty() && SitePaths::isPlainName(fileName)
                                        && fileName != QLatin1String(".") && fileName != QLatin1String("..");
    // "." and ".." are kept from the short way because, joined to the folder, they would name a
    // folder. Other names, and every name when building in place, are resolved and must end inside
    // the site.
    const QString target = plainNameInFreshFolder ? m_outputURL + QLatin1Char('/') + fileName
                                                  : SitePaths::resolveInside(m_outputURL, fileName);
    if (target.isEmpty()) {
        addFileError(fileName, QStringLiteral("the page would lie outside the site folder"));
        return false;
    }
    const QFileInfo info(target);
    // A file can't be renamed over a folder, so this case gets a clear reason of its own before
    // anything is written.
    if (info.isDir()) {
        addFileError(target, QStringLiteral("a folder is in the page's place"));
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    // Sites are rebuilt whole, so pages are not flushed to disk one by one. In the fresh folder of
    // a pass no reader sees a page before the folder is complete; in the site's own folder the
    // rename keeps a reader from seeing half a page.
    if (!m_liveOutputURL.isEmpty()) {
        QString error;
        if (!SiteFiles::writeNewFile(target, bytes, &error)) {
            addUnwrittenFile(target, error);
            return false;
        }
    } else if (!writeThroughTemporaryFile(target, bytes)) {
        // The reason has been reported by writeThroughTemporaryFile.
        return false;
    }
    m_writtenFiles.append(fileName);
    // Feeds and sitemaps are read by programs that refuse a file that is not well-formed. A theme
    // without the template writes an empty file: no feed, nothing to read.
    if (fileName.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) && !text.trimmed().isEmpty()) {
        // The check comes after the write and does not undo it: a malformed feed stays in the
        // site, is listed among the written files and still gives true, with the problem noted in
        // `fileErrors`.
        const QString problem = SiteXmlCheck::problemOf(bytes);
        if (!problem.isEmpty()) {
            addFileError(target, QStringLiteral("the file is not well-formed XML (%1)").arg(problem));
        }
    }
    return true;
}

bool KPLSiteBuilder::writeThroughTemporaryFile(const QString &target, const QByteArray &bytes)
{
    const QFileInfo info(target);
    // Made in the target's own folder, so that the rename stays within one file system; across two
    // it would fail. For "all.html" the name is ".all.html." and six characters that Qt fills in.
    // On every early return below, auto-remove deletes the file.
    QTemporaryFile temporary(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    temporary.setAutoRemove(true);
    if (!temporary.open()) {
        addUnwrittenFile(target, temporary.errorString());
        return false;
    }
    // write() may just fill Qt's buffer, so a full disk can first show at the flush. Without this
    // test a cut-off page could replace a good one.
    if (temporary.write(bytes) != bytes.size() || !temporary.flush()) {
        addUnwrittenFile(target, temporary.errorString());
        return false;
    }
    // A temporary file is created for its owner alone. A web server running as another user could
    // not read the page after the rename.
    temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                             | QFileDevice::ReadOther);
    temporary.close();
    // rename() replaces an existing target in one step, whereas QFile::rename refuses when the
    // target exists.
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
        addUnwrittenFile(target, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Turned off after the rename has succeeded, since the file now belongs to the site under its
    // final name. A failed rename leaves it on, and the temporary file is cleaned up.
    temporary.setAutoRemove(false);
    return true;
}

// The index counts from 0 and the first page has no number: "news" gives "news.html",
// "news_1.html", "news_2.html". Callers pass the plain base for a file on disk and the
// percent-escaped one for a link, so both must be built here to stay in step.
QString KPLSiteBuilder::listingFileName(const QString &base, qint64 index)
{
    // Joined, not filled in with arg(): a name holding "%1" stays as it is.
    if (index == 0) {
        return base + QStringLiteral(".html");
    }
    return base + QLatin1Char('_') + QString::number(index) + QStringLiteral(".html");
}

void KPLSiteBuilder::createCategoriesHTMLByArticles(const QList<KPLLibraryListDataItemPtr> &items,
                                                    const std::optional<KPLDBCat> &createCat,
                                                    const std::optional<QVariantMap> &subCategoryTreeAndPosts,
                                                    bool isCreatePostPage)
{
    // No items means no listing file at all, not an empty one. It also keeps the page size below
    // from becoming 0 and being divided by.
    if (items.isEmpty()) {
        return;
    }
    const qint64 count = items.size();
    qint64 pageSize = m_dbCat.sitePageSize();
    // A site without a usable page size gets one page with everything.
    if (pageSize < 1) {
        pageSize = count;
    }
    // Rounds up: 45 items at 20 a page give (45 + 19) / 20 = 3 pages, starting at items 0, 20 and
    // 40. mid() cuts the last one short, to 5 items.
    const qint64 pages = (count + pageSize - 1) / pageSize;
    for (qint64 page = 0; page < pages; ++page) {
        createCategoryPageStringByCurrentCat(createCat, items.mid(page * pageSize, pageSize), subCategoryTreeAndPosts,
                                             page, pages, isCreatePostPage);
    }
}

// Makes one listing page and, with `isCreatePostPage`, first the page of each post on it. The
// records gathered in the loop become the listing's "posts", so the listing has to be rendered
// last.
void KPLSiteBuilder::createCategoryPageStringByCurrentCat(const std::optional<KPLDBCat> &currentCat,
                                                          const QList<KPLLibraryListDataItemPtr> &articles,
                                                          const std::optional<QVariantMap> &subCategoryTreeAndPosts,
                                                          qint64 currentPageIndex, qint64 totalPage, bool isCreatePostPage)
{
    QVariantMap vars = baseSiteInfoDictionary();
    // Post pages get variables of their own: a "post" left in the listing's variables would stand
    // in for the loop variable of a theme's `for post in posts`.
    QVariantMap postVars = vars;
    QVariantList posts;
    for (const KPLLibraryListDataItemPtr &item : articles) {
        // A listing without post pages computes its records directly and does not touch the post
        // cache.
        if (!isCreatePostPage) {
            posts.append(setupPostDictionary(item));
            continue;
        }
        const QVariantMap post = cachedPostDictionary(item);
        posts.append(post);
        // Every build brings what the site lacks of the post's media and what changed in the library
        // since its copy was made, whatever the post's own date says (a picture edited under the same
        // name leaves the post as it was).
        setupPostMedia(item);
        // The same three variables are replaced for each post, so nothing of the previous post
        // carries over into the next page.
        postVars.insert(QStringLiteral("post"), post);
        postVars.insert(QStringLiteral("postNav"), setupPrevAndNextPosts(item));
        postVars.insert(QStringLiteral("pageTitle"), setupPageTitle(item && !item->title().isNull()
                                                                        ? std::optional<QString>(item->title())
                                                                        : std::nullopt));
        const QString page = doBuildSitePageByVars(postVars, postTemplateString());
        // `m_errorArray` holds the errors of the whole pass, so an earlier one stops the work here
        // as well. The post being rendered, the posts after it and the listing are then not
        // written.
        if (!m_errorArray.isEmpty()) {
            return;
        }
        // The name is left unescaped because it names the file on disk. A failed write is
        // recorded, and the loop goes on with the next post.
        writeSiteFile(createPostURLByArticles(item, false), page);
    }

    const QString base = currentCat ? currentCat->docName() : QStringLiteral("all");
    // The pager links name the files percent-escaped, as a category's own URL does: a category
    // called "C#", "Why?" or 'Q<A> "quoted"' links to its own next page, and the link stays whole
    // inside a quoted attribute.
    const QString linkBase = percentEscaped(base);
    // Both pager variables are set on every page, empty where there is no neighbour. Of three
    // "all" pages, the first has next "all_1.html", the second has prev "all.html" and next
    // "all_2.html", and the last has prev "all_1.html" alone.
    QString prev = QStringLiteral("");
    if (currentPageIndex >= 1) {
        prev = listingFileName(linkBase, currentPageIndex - 1);
    }
    QString next = QStringLiteral("");
    if (totalPage > 1 && currentPageIndex < totalPage - 1) {
        next = listingFileName(linkBase, currentPageIndex + 1);
    }
    vars.insert(QStringLiteral("prevPageUrl"), prev);
    vars.insert(QStringLiteral("nextPageUrl"), next);
    vars.insert(QStringLiteral("posts"), posts);
    if (!currentCat) {
        vars.insert(QStringLiteral("currentCat"), QVariantMap());
        vars.insert(QStringLiteral("pageTitle"), setupPageTitle(std::nullopt));
    } else {
        // The caller's record of the category wins when there is one; otherwise a theme gets the
        // name and URL and nothing more.
        vars.insert(QStringLiteral("currentCat"),
                    subCategoryTreeAndPosts ? *subCategoryTreeAndPosts
                                            : QVariantMap{{QStringLiteral("name"), currentCat->name()},
                                                          {QStringLiteral("url"), categoryURL(*currentCat)}});
        vars.insert(QStringLiteral("pageTitle"), setupPageTitle(currentCat->name()));
    }
    const QString page = doBuildSitePageByVars(vars, categoryTemplateStringWithCat(currentCat));
    if (m_errorArray.isEmpty()) {
        writeSiteFile(listingFileName(base, currentPageIndex), page);
    }
}

// One set of variables serves all page documents: "posts" is the same for each, while "post" and
// "pageTitle" are replaced in every round. The posts come in site order through the cache, so
// records already made for the listings are used again.
void KPLSiteBuilder::createPagesHTMLByArticles(const QList<KPLLibraryListDataItemPtr> &items)
{
    QVariantMap vars = baseSiteInfoDictionary();
    QVariantList posts;
    for (qsizetype i = 0; i < m_allArticlesPosts.size() && i < kRecentPostsCount; ++i) {
        posts.append(cachedPostDictionary(m_allArticlesPosts[i]));
    }
    vars.insert(QStringLiteral("posts"), posts);

    bool wroteIndex = false;
    for (const KPLLibraryListDataItemPtr &item : items) {
        const QString fileName = createPostURLByArticles(item, false);
        // Noted before rendering: once a document claims "index.html", no copy of the listing
        // takes its place, even if writing the document fails. The comparison is exact as to
        // letter case.
        if (fileName == QLatin1String("index.html")) {
            wroteIndex = true;
        }
        setupPostMedia(item);
        vars.insert(QStringLiteral("post"), setupPostDictionary(item));
        vars.insert(QStringLiteral("pageTitle"),
                    setupPageTitle(item && !item->title().isNull() ? std::optional<QString>(item->title()) : std::nullopt));
        const QString page = doBuildSitePageByVars(vars, pageTemplateStringWithArticle(item));
        // Ends the whole method, so after a template error "index.html" is not made from the
        // listing either.
        if (!m_errorArray.isEmpty()) {
            return;
        }
        writeSiteFile(fileName, page);
    }
    if (wroteIndex || m_outputURL.isEmpty()) {
        return;
    }
    // The listing of all posts must have been written before this. A site without posts has no
    // "all.html" here and gets no index from it.
    const QString all = SitePaths::resolveInside(m_outputURL, QStringLiteral("all.html"));
    if (all.isEmpty() || !QFileInfo(all).isFile()) {
        return;
    }
    QFile file(all);
    if (!file.open(QIODevice::ReadOnly)) {
        addFileError(all, file.errorString());
        return;
    }
    // Decoding as UTF-8 matches how writeSiteFile encoded the page. Going through it again,
    // instead of copying the file, lists "index.html" among the written files and uses the same
    // way of writing as the other pages.
    writeSiteFile(QStringLiteral("index.html"), QString::fromUtf8(file.readAll()));
}

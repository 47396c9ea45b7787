// The build pass: one whole static site, step by step.
#include "site/KPLSiteBuilder.h"

#include "site/SiteFiles.h"
#include "site/SitePaths.h"

#include "librarydb/LibraryDocumentFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// Top-level entries of a site that a clear and rebuild removes.
bool isClearedEntry(const QString &name)
{
    if (name.compare(QLatin1String("asset"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("media"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) {
        return false;
    }
    const QStringView extension = QStringView(name).mid(dot + 1);
    return extension == QLatin1String("html") || extension == QLatin1String("xml");
}

QString titleOf(const KPLLibraryListDataItemPtr &item)
{
    return item->title().isNull() ? QStringLiteral("") : item->title();
}

} // namespace

QString KPLSiteBuilder::firstErrorText() const
{
    if (!m_errorArray.isEmpty()) {
        return m_errorArray.first().localizedDescription;
    }
    if (!m_fileErrors.isEmpty()) {
        return m_fileErrors.first();
    }
    return QString();
}

bool KPLSiteBuilder::buildSiteWithType(quint64 type)
{
    m_isClearAndRebuildAll = type != 0;
    m_errorArray.clear();
    m_recentPostsArr.clear();
    m_siteWasReplaced = false;
    m_writtenFiles.clear();
    m_skippedParts.clear();

    // A site whose build path leads out of the folder for built sites is not touched at all.
    if (m_outputURL.isEmpty()) {
        addFileError(m_dbCat.siteBuildPath(),
                     QStringLiteral("the site's folder would lie outside the folder for built sites (%1)")
                         .arg(m_outputBaseURL));
        return false;
    }
    // Without its theme folder every template would read as empty: the pass would put blank pages
    // in the place of the site's and report nothing.
    if (!QFileInfo(m_skinURL).isDir()) {
        addFileError(m_skinURL, QStringLiteral("the site's theme \"%1\" is not in the site themes folder; choose a "
                                               "theme in the site's settings, then build it again")
                                    .arg(m_dbCat.siteSkinName()));
        return false;
    }

    setupDefaultTemplateString();
    m_unwrittenFiles = 0;
    const Staging staging = startStagedBuild();
    if (staging == Staging::Failed) {
        return false;
    }
    const bool result = runPass();
    const bool cancelled = std::any_of(m_errorArray.cbegin(), m_errorArray.cend(), [](const TQTemplateEngineError &error) {
        return error.code == TQTemplateEngineErrorCancelled;
    });
    if (staging == Staging::Staged) {
        return finishStagedBuild(cancelled) && result;
    }
    m_siteWasReplaced = !cancelled && m_unwrittenFiles == 0;
    return result;
}

bool KPLSiteBuilder::runPass()
{
    const bool isEnableChart = m_dbCat.isEnableChart();
    if (!prepareOutputFolder()) {
        return false;
    }
    if (m_isClearAndRebuildAll) {
        copyThemeAssets();
    }
    if (isEnableChart) {
        copyChartScripts();
    }

    // Posts and pages, as the library held them when the builder read it.
    QList<KPLLibraryListDataItemPtr> posts;
    QList<KPLLibraryListDataItemPtr> pages;
    for (const KPLDBArticle &art : std::as_const(m_siteArticles)) {
        // A post or page without its Markdown file has nothing to show: it is left out of the
        // site (pages, listings, feeds, links) and reported. So is one whose file is a link to a
        // file outside the library, which the site would publish.
        if (LibraryDocumentFile::isRefused(markdownFilePath(art.uuid()))) {
            addFileError(markdownFilePath(art.uuid()),
                         QStringLiteral("%1; it is left out of the site").arg(LibraryDocumentFile::refusalReason()));
            continue;
        }
        if (!QFileInfo(markdownFilePath(art.uuid())).isFile()) {
            addFileError(markdownFilePath(art.uuid()),
                         QStringLiteral("the document's file is missing; it is left out of the site"));
            continue;
        }
        const KPLLibraryListDataItemPtr item = libraryListDataItemWithDBArticle(art);
        if (art.type() == KPLArticleTypePage) {
            pages.append(item);
        } else {
            posts.append(item);
        }
    }
    if (posts.isEmpty() && pages.isEmpty()) {
        m_skippedParts.append(QStringLiteral("pages"));
        return true;
    }
    sortPostsInSiteOrder(posts, m_dbCat.sortType());
    setupPostsAndPages(posts, pages);

    if (m_afterLibraryReadHook) {
        m_afterLibraryReadHook();
    }
    renderArticleBodies(posts + pages);

    if (!posts.isEmpty()) {
        setupPostsVariables();
        if (!buildFeeds()) {
            return false;
        }
        // Post pages and the listing of all posts.
        createCategoriesHTMLByArticles(m_allArticlesPosts, std::nullopt, std::nullopt, true);

        QVariantMap vars = baseSiteInfoDictionary();
        vars.insert(QStringLiteral("posts"), m_archivesArr);
        vars.insert(QStringLiteral("pageTitle"), setupPageTitle(QStringLiteral("Archives")));
        const QString archives = doBuildSitePageByVars(vars, archivesTemplateString());
        if (!m_errorArray.isEmpty()) {
            return false;
        }
        writeSiteFile(QStringLiteral("archives.html"), archives);

        buildSitemap(pages);
        buildCategoryListings();
    }
    buildPageDocuments(pages);
    return true;
}

QString KPLSiteBuilder::stagingFolderPath() const
{
    const QFileInfo live(m_liveOutputURL.isEmpty() ? m_outputURL : m_liveOutputURL);
    return live.absolutePath() + QStringLiteral("/.") + live.fileName() + QStringLiteral(".building");
}

// A reader of the site, or a pass that is killed, never sees a half-written page or a mix of two
// builds: pages are written into a fresh folder that holds, as hard links, what the pass keeps of
// the site (everything on a plain build; all but pages, feeds, assets and media on a clear and
// rebuild), and that folder replaces the site's at the end.
KPLSiteBuilder::Staging KPLSiteBuilder::startStagedBuild()
{
    const QFileInfo live(m_outputURL);
    if (live.isSymLink() || (live.exists() && !live.isDir())) {
        return Staging::InPlace;
    }
    const QString staging = stagingFolderPath();
    const auto fail = [&](const QString &reason) {
        addFileError(m_outputURL, QStringLiteral("the site was left as it was: its new pages could not be prepared (%1)").arg(reason));
        SiteFiles::removeEntry(staging, nullptr);
        return Staging::Failed;
    };
    // What an interrupted earlier pass left beside the site.
    SiteFiles::removeEntry(staging, nullptr);
    SiteFiles::removeEntry(staging + QStringLiteral(".old"), nullptr);
    const QString parent = live.absolutePath();
    if (!QFileInfo(parent).isDir() && !QDir().mkpath(parent)) {
        return fail(QStringLiteral("%1 could not be created").arg(parent));
    }
    if (::mkdir(QFile::encodeName(staging).constData(), 0777) != 0) {
        return fail(staging + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (live.isDir()) {
        // The site's folder keeps its owner, group and permissions (a web server may read it through them).
        SiteFiles::takeFolderAttributes(m_outputURL, staging);
        const QStringList names = QDir(m_outputURL).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                                                  | QDir::System,
                                                              QDir::Name);
        for (const QString &name : names) {
            if (m_isClearAndRebuildAll && isClearedEntry(name)) {
                continue;
            }
            QString error;
            if (!SiteFiles::linkTree(m_outputURL + QLatin1Char('/') + name, staging + QLatin1Char('/') + name, &error)) {
                return fail(error);
            }
        }
        const QFileInfo media(m_outputMediaURL);
        if (m_isClearAndRebuildAll && media.isDir() && !media.isSymLink()) {
            m_previousMediaURL = m_outputMediaURL;
        }
    } else {
        m_isClearAndRebuildAll = true;
    }
    m_liveOutputURL = m_outputURL;
    m_outputURL = staging;
    m_outputMediaURL = staging + QStringLiteral("/media");
    return Staging::Staged;
}

bool KPLSiteBuilder::finishStagedBuild(bool cancelled)
{
    const QString staging = m_outputURL;
    m_outputURL = m_liveOutputURL;
    m_outputMediaURL = m_outputURL + QStringLiteral("/media");
    m_liveOutputURL.clear();
    m_previousMediaURL.clear();
    // Problems name the site's folder, not the one the pass wrote into.
    const QString prefix = staging + QLatin1Char('/');
    for (QString &error : m_fileErrors) {
        if (error.startsWith(prefix)) {
            error.replace(0, staging.size(), m_outputURL);
        }
    }
    // A cancelled pass leaves the site as it was.
    if (cancelled) {
        SiteFiles::removeEntry(staging, nullptr);
        return false;
    }
    // So does a pass that could not write every file (a full disk): a site with pages missing or
    // cut short never takes the place of the one that works. Said first, so the user reads it.
    if (m_unwrittenFiles > 0) {
        SiteFiles::removeEntry(staging, nullptr);
        m_fileErrors.prepend(m_outputURL
                             + QStringLiteral(": the site was left as it was, because %1 of its files could not be written")
                                   .arg(m_unwrittenFiles));
        return false;
    }
    QString previous;
    QString error;
    if (!SiteFiles::replaceFolder(staging, m_outputURL, &previous, &error)) {
        addFileError(m_outputURL, QStringLiteral("the built site could not take the folder's place (%1)").arg(error));
        SiteFiles::removeEntry(staging, nullptr);
        return false;
    }
    m_siteWasReplaced = true;
    if (!previous.isEmpty() && !SiteFiles::removeEntry(previous, &error)) {
        m_fileErrors.append(error);
    }
    return true;
}

void KPLSiteBuilder::reuseCurrentMedia(qint64 uuid, const QStringList &otherMedia)
{
    Q_UNUSED(otherMedia);
    if (m_previousMediaURL.isEmpty() || m_markdownDocMediaURL.isEmpty()) {
        return;
    }
    const QString id = QString::number(uuid);
    const QString source = m_markdownDocMediaURL + QLatin1Char('/') + id;
    const QString previous = m_previousMediaURL + QLatin1Char('/') + id;
    const QString target = m_outputMediaURL + QLatin1Char('/') + id;
    if (!QFileInfo(previous).isDir() || QFileInfo(previous).isSymLink() || QFileInfo(source).isSymLink()) {
        return;
    }
    const QStringList names = QDir(source).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                                     QDir::Name);
    bool made = QFileInfo(target).isDir();
    for (const QString &name : names) {
        const QString copy = previous + QLatin1Char('/') + name;
        if (!SiteFiles::isCurrentCopy(source + QLatin1Char('/') + name, copy)) {
            continue;
        }
        if (!made && !(made = QDir().mkdir(target))) {
            return;
        }
        const QString linked = target + QLatin1Char('/') + name;
        QString error;
        // What can't be linked is left for the copy.
        if (!QFileInfo::exists(linked) && !QFileInfo(linked).isSymLink() && !SiteFiles::linkTree(copy, linked, &error)) {
            SiteFiles::removeEntry(linked, nullptr);
        }
    }
}

// The output folder exists (a missing one makes the pass a clear and rebuild) and, on a clear and
// rebuild, holds no pages, feeds, assets or media of earlier builds. False when it can't be made.
bool KPLSiteBuilder::prepareOutputFolder()
{
    const QFileInfo output(m_outputURL);
    if (!m_liveOutputURL.isEmpty()) {
        // The fresh folder holds only what the pass keeps.
    } else if (!output.isDir()) {
        m_isClearAndRebuildAll = true;
        if (!QDir().mkpath(m_outputURL)) {
            addFileError(m_outputURL, QStringLiteral("the site's folder could not be created"));
            return false;
        }
    } else if (m_isClearAndRebuildAll) {
        clearOutputFolder();
    }
    const QFileInfo media(m_outputMediaURL);
    if (!media.isDir() && !media.isSymLink() && !QDir().mkdir(m_outputMediaURL)) {
        addUnwrittenFile(m_outputMediaURL, QStringLiteral("the media folder could not be created"));
    }
    return true;
}

void KPLSiteBuilder::clearOutputFolder()
{
    const QStringList names = QDir(m_outputURL).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                                              | QDir::System,
                                                          QDir::Name);
    for (const QString &name : names) {
        if (!isClearedEntry(name)) {
            continue;
        }
        QString error;
        if (!SiteFiles::removeEntry(m_outputURL + QLatin1Char('/') + name, &error)) {
            m_fileErrors.append(error);
        }
    }
}

void KPLSiteBuilder::copyThemeAssets()
{
    const QString themeAssets = m_skinURL + QStringLiteral("/asset");
    const QFileInfo info(themeAssets);
    if (!info.isDir()) {
        return;
    }
    const QString target = SitePaths::resolveInside(m_outputURL, QStringLiteral("asset"));
    if (target.isEmpty() || QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        addFileError(m_outputURL + QStringLiteral("/asset"), QStringLiteral("the theme's assets could not be copied"));
        return;
    }
    SiteFiles::copyFolder(themeAssets, m_skinURL, target, &m_fileErrors, &m_unwrittenFiles);
}

void KPLSiteBuilder::copyChartScripts()
{
    const QString source = m_context.chartScriptsPath;
    if (source.isEmpty() || !QFileInfo(source).isDir()) {
        addFileError(source.isEmpty() ? QStringLiteral("asset/chart") : source,
                     QStringLiteral("the chart scripts are missing from the program's resources"));
        return;
    }
    const QString target = SitePaths::resolveInside(m_outputURL, QStringLiteral("asset/chart"));
    if (target.isEmpty()) {
        addFileError(m_outputURL + QStringLiteral("/asset/chart"),
                     QStringLiteral("the folder would lie outside the site's folder"));
        return;
    }
    // Already there: a plain build keeps what an earlier build copied.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        return;
    }
    const QString parent = QFileInfo(target).absolutePath();
    if (!QFileInfo(parent).isDir() && !QDir().mkpath(parent)) {
        addUnwrittenFile(parent, QStringLiteral("the folder could not be created"));
        return;
    }
    SiteFiles::copyFolder(source, source, target, &m_fileErrors, &m_unwrittenFiles);
}

void KPLSiteBuilder::sortPostsInSiteOrder(QList<KPLLibraryListDataItemPtr> &posts, quint64 sortType)
{
    // Stable sorts: equal keys keep the database's order, so a site is the same from build to build.
    const auto by = [&posts](auto less) { std::stable_sort(posts.begin(), posts.end(), less); };
    using Item = KPLLibraryListDataItemPtr;
    switch (sortType) {
    case KPLListOrderTypeDateAddAsc:
        by([](const Item &a, const Item &b) { return a->art()->dateArt() < b->art()->dateArt(); });
        break;
    case KPLListOrderTypeCustom:
        by([](const Item &a, const Item &b) { return a->art()->sort() > b->art()->sort(); });
        break;
    case KPLListOrderTypeTitleAsc:
        // Titles compare by their UTF-16 code units, whatever the locale.
        by([](const Item &a, const Item &b) { return titleOf(a) < titleOf(b); });
        break;
    case KPLListOrderTypeTitleDesc:
        by([](const Item &a, const Item &b) { return titleOf(b) < titleOf(a); });
        break;
    case KPLListOrderTypeDateModifDesc:
        by([](const Item &a, const Item &b) { return a->art()->dateModif() > b->art()->dateModif(); });
        break;
    case KPLListOrderTypeDateModifAsc:
        by([](const Item &a, const Item &b) { return a->art()->dateModif() < b->art()->dateModif(); });
        break;
    default:
        by([](const Item &a, const Item &b) { return a->art()->dateArt() > b->art()->dateArt(); });
        break;
    }
}

// The site feed and the category feeds, when the site has a URL. False on a template error.
bool KPLSiteBuilder::buildFeeds()
{
    if (m_dbCat.siteURL().isEmpty()) {
        m_skippedParts.append(QStringLiteral("feeds"));
        return true;
    }
    QVariantMap vars = baseSiteInfoDictionary();
    QVariantList recent;
    for (qsizetype i = 0; i < m_allArticlesPosts.size() && i < kRecentPostsCount; ++i) {
        recent.append(cachedPostDictionary(m_allArticlesPosts[i]));
    }
    vars.insert(QStringLiteral("posts"), recent);
    const QString feed = doBuildSitePageByVars(vars, m_templateATOMString);
    if (!m_errorArray.isEmpty()) {
        return false;
    }
    writeSiteFile(QStringLiteral("atom.xml"), feed);

    for (const KPLDBCat &cat : std::as_const(m_allCategories)) {
        if (!m_categoriesWithFeed.contains(cat.uuid())) {
            continue;
        }
        const QString fileName = cat.docName() + QStringLiteral("-atom.xml");
        QVariantMap catVars = baseSiteInfoDictionary();
        QVariantList posts;
        for (const KPLLibraryListDataItemPtr &item : postsOfCategory(cat.uuid())) {
            posts.append(cachedPostDictionary(item));
        }
        catVars.insert(QStringLiteral("posts"), posts);
        const QString text = doBuildSitePageByVars(catVars, readSkinContentByFileName(fileName));
        if (!m_errorArray.isEmpty()) {
            return false;
        }
        writeSiteFile(fileName, text);
    }
    return true;
}

void KPLSiteBuilder::buildSitemap(const QList<KPLLibraryListDataItemPtr> &pages)
{
    if (m_dbCat.siteURL().isEmpty()) {
        m_skippedParts.append(QStringLiteral("sitemap"));
        return;
    }
    QVariantMap vars = baseSiteInfoDictionary();
    vars.insert(QStringLiteral("archives"), m_archivesArr);
    vars.insert(QStringLiteral("pages"), sitemapPageEntries(pages));
    vars.insert(QStringLiteral("nowDateGTM"), formatDate(now(), feedDatePattern()));
    const QString sitemap = doBuildSitePageByVars(vars, m_templateSitemapString);
    // A render that reported an error is not written, the sitemap included.
    if (m_errorArray.isEmpty()) {
        writeSiteFile(QStringLiteral("sitemap.xml"), sitemap);
    }
}

void KPLSiteBuilder::buildCategoryListings()
{
    for (const KPLDBCat &cat : std::as_const(m_allCategories)) {
        const QList<KPLLibraryListDataItemPtr> posts = postsOfCategory(cat.uuid());
        if (posts.isEmpty()) {
            continue;
        }
        createCategoriesHTMLByArticles(posts, cat, categoryTreeNode(cat.uuid()), false);
    }
}

void KPLSiteBuilder::buildPageDocuments(const QList<KPLLibraryListDataItemPtr> &pages)
{
    createPagesHTMLByArticles(pages);
}

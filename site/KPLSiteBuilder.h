#pragma once

#include "site/KPLSiteBuildContext.h"
#include "site/TQTemplateEngine.h"
#include "site/TQTemplateEngineDelegate.h"
#include "site/TQTemplateEngineError.h"

#include "librarydb/KPLCatTreeItem.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBCat.h"
#include "librarydb/KPLLibraryTypes.h"
#include "library/KPLLibraryListDataItem.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <unicode/smpdtfmt.h>

class SqlConnection;


// Makes a static web site of one site category of a library: its posts become post pages and
// paginated listings, its pages page documents, its sub-categories category listings, each page
// one run of the template engine over templates composed from the theme's files, with the
// variables theme authors rely on.
//
// A builder serves one build on one worker thread. Creation reads everything the build needs of
// the database (on a connection of the builder's own, in one read transaction) into copies; from
// then on only the derived build path is ever written back. Every path made from stored text is
// confined to its folder (theme files to the theme, the site to the folder of built sites, media
// sources to the library's documents); what can't be used, and every folder, copy or write that
// fails, is recorded in `fileErrors` as "PATH: reason" without changing what else is produced.
class KPLSiteBuilder : public TQTemplateEngineDelegate
{
public:
    // The number of posts of the recent-posts list, of the site feed and of page documents.
    static constexpr int kRecentPostsCount = 20;
    // The feed and sitemap date pattern (date, time and numeric time-zone offset).
    static QString feedDatePattern();
    // The site date pattern of a site that has none.
    static QString defaultSiteDatePattern();

    // A builder for the site category `cat` of the library `libURL`; nothing when the category
    // has no theme name, or one whose folder would lie outside the site-themes folder. A build
    // path that would lie outside the folder for built sites gives a builder without output
    // folder (`outputURL` empty).
    static std::unique_ptr<KPLSiteBuilder> initWithCategory(const KPLCatTreeItemPtr &cat, const QUrl &libURL,
                                                            const KPLSiteBuildContext &context);
    ~KPLSiteBuilder() override;
    // ---- The build pass ----
    // Builds the site: type 0 a plain build, any other value a clear and rebuild. The theme is
    // read, the output folder prepared, assets, chart scripts and media copied, and the feeds,
    // post pages with their listings, archives page, sitemap, category listings and page documents
    // rendered and written in that order. False when the pass ended at a feed or at the archives
    // page on a template error, or when the site has no folder (outside the folder for built sites:
    // nothing is touched; or one that can't be made); true otherwise. Success is judged by `errorArray` (template errors) and `fileErrors`.
    bool buildSiteWithType(quint64 type);
    // Called by the pass on its thread after it has taken everything it reads of the library and
    // made its list items, before its first render.
    void setAfterLibraryReadHook(std::function<void()> hook) { m_afterLibraryReadHook = std::move(hook); }
    // A flag the main thread raises to cancel the pass: the render under way stops at its next
    // marker with a template error, and the pass ends there. Not owned; null for none.
    void setCancelFlag(const std::atomic<bool> *cancel)
    {
        m_cancelFlag = cancel;
        m_engine->setCancelFlag(cancel);
    }
    // What a user is told about the last pass: the first template error, else the first file
    // error; empty after a clean pass.
    QString firstErrorText() const;
    // True when the last pass's site is the one in the site's folder now: its fresh folder took
    // the old one's place, or, building in place, it ran to its end with every file written. A
    // pass that was cancelled or could not write a file (a full disk) left the old site.
    bool siteWasReplaced() const { return m_siteWasReplaced; }

    KPLSiteBuilder(const KPLSiteBuilder &) = delete;
    KPLSiteBuilder &operator=(const KPLSiteBuilder &) = delete;

    // ---- State ----
    QString skinURL() const { return m_skinURL; }
    QString outputBaseURL() const { return m_outputBaseURL; }
    QString outputURL() const { return m_outputURL; }
    QString outputMediaURL() const { return m_outputMediaURL; }
    QString markdownDocURL() const { return m_markdownDocURL; }
    QString markdownDocMediaURL() const { return m_markdownDocMediaURL; }
    KPLCatTreeItemPtr cat() const { return m_cat; }
    const KPLDBCat &dbCat() const { return m_dbCat; }
    // The categories below the site category, depth first, siblings by their sort value. The
    // builder's own copies: HTML names derived for a build are set here and never saved.
    QList<KPLDBCat> &allCategories() { return m_allCategories; }
    QVariantList recentPostsArr() const { return m_recentPostsArr; }
    // The posts in site order.
    const QList<KPLLibraryListDataItemPtr> &allArticlesPosts() const { return m_allArticlesPosts; }
    // Article id to its post record, or to nothing: a placeholder that the first listing needing
    // the record replaces.
    const QHash<qint64, std::optional<QVariantMap>> &postDicCaches() const { return m_postDicCaches; }
    QVariantList allCategoriesVarsArr() const { return m_allCategoriesVarsArr; }
    QVariantList categoriesTreeArr() const { return m_categoriesTreeArr; }
    QVariantMap rootCat() const { return m_rootCat; }
    bool isClearAndRebuildAll() const { return m_isClearAndRebuildAll; }
    void setIsClearAndRebuildAll(bool value) { m_isClearAndRebuildAll = value; }
    QDateTime lastBuildDate() const { return m_lastBuildDate; }
    // The build's clock (a sitemap's "nowDateGTM").
    QDateTime now() const { return m_context.now(); }
    TQTemplateEngine *engine() const { return m_engine.get(); }
    QString templateHeaderString() const { return m_templateHeaderString; }
    QString templateFooterString() const { return m_templateFooterString; }
    QString templateCategoryString() const { return m_templateCategoryString; }
    QString templateSidebarString() const { return m_templateSidebarString; }
    QString templatePostString() const { return m_templatePostString; }
    QString templatePageString() const { return m_templatePageString; }
    QString templateArchivesString() const { return m_templateArchivesString; }
    QString templateATOMString() const { return m_templateATOMString; }
    QString templateSitemapString() const { return m_templateSitemapString; }
    std::shared_ptr<KPLDBManager> dbManager() const { return m_dbManager; }
    const QHash<qint64, KPLLibraryListDataItemPtr> &dicAllPostsAndPagesUUIDMap() const
    {
        return m_dicAllPostsAndPagesUUIDMap;
    }
    // The engine errors of the current pass, in the order reported.
    QList<TQTemplateEngineError> errorArray() const { return m_errorArray; }
    void setErrorArray(const QList<TQTemplateEngineError> &errors) { m_errorArray = errors; }
    // What could not be read, made, copied or written: "PATH: reason" each, in order.
    QStringList fileErrors() const { return m_fileErrors; }
    void setFileErrors(const QStringList &errors) { m_fileErrors = errors; }
    void addFileError(const QString &path, const QString &reason);
    // The files the current pass wrote (their names in the site's folder, in order), and what it
    // left out: "pages" when the site has no posts or pages, "feeds" and "sitemap" when it has no
    // URL for them.
    QStringList writtenFiles() const { return m_writtenFiles; }
    QStringList skippedParts() const { return m_skippedParts; }

    // ---- What creation read of the database ----
    // Every article in state 1 of the site category and the categories below it, each once, in
    // the database's order.
    const QList<KPLDBArticle> &siteArticles() const { return m_siteArticles; }
    // False when the database could not be read (the site then looks empty).
    bool isLibraryReadOk() const { return m_libraryReadOk; }

    // ---- Names, URLs and links ----
    // The page of an article: its HTML name + ".html" (percent-escaped in UTF-8 with `isEscapes`),
    // else its id + ".html". An HTML name holding "/", "\" or NUL is not used.
    QString createPostURLByArticles(const KPLLibraryListDataItemPtr &item, bool isEscapes) const;
    // The listing URL of a category: its HTML name + ".html", percent-escaped.
    static QString categoryURL(const KPLDBCat &cat);
    // The Markdown text with every "vornlib://ID" (10 to 20 digits, any letter case) of a post or
    // page of this site replaced by the page's URL; a place in the document ("#toc_1") becomes that
    // place on the page ("#post-ID-toc_1", see postAnchorPrefix).
    QString replaceLibraryLinkToStaticWebsiteLink(const QString &markdown) const;
    // What the ids and anchor names of a post's body begin with on the site's pages ("post-ID-"),
    // so that they stay unique on a page that shows several posts.
    static QString postAnchorPrefix(qint64 uuid);
    // A rendered body's links to the Markdown files beside it ("1700000000.md", "INSTALL.md"): one
    // to a post or page of the site leads to its page (its fragment to the anchor there); any other
    // gives way to its text, as the site holds no such file.
    QString linkSiblingDocuments(const QString &html) const;
    // Every byte of the text's UTF-8 outside A-Z a-z 0-9 - . _ ~ as %XX.
    static QString percentEscaped(const QString &text);

    // ---- Articles ----
    // A list item of an article: the record, its categories (from the category map read at
    // creation) and its title (the first line of its Markdown file without heading marks,
    // trimmed; none when the file can't be read).
    KPLLibraryListDataItemPtr libraryListDataItemWithDBArticle(const KPLDBArticle &art) const;
    // The posts (in site order) and pages of this pass: `allArticlesPosts` and the link map.
    void setupPostsAndPages(const QList<KPLLibraryListDataItemPtr> &posts,
                            const QList<KPLLibraryListDataItemPtr> &pages);
    // The file of an article's Markdown text.
    QString markdownFilePath(qint64 uuid) const;

    // ---- Variables ----
    QVariantMap baseSiteInfoDictionary();
    // The post record of a post or page; empty when its Markdown file does not exist.
    QVariantMap setupPostDictionary(const KPLLibraryListDataItemPtr &item);
    // "next" and "prev" ({"title", "url"}) of a post, each when that neighbour exists.
    QVariantMap setupPrevAndNextPosts(const KPLLibraryListDataItemPtr &item) const;
    // The post's categories below the site, as {"name", "url"}, in the database's order.
    QVariantList createCategoriesListsWithArticles(const KPLLibraryListDataItemPtr &item) const;
    // The article's "ext_" variables.
    QVariantMap fetchPostDictionaryByArt(const KPLLibraryListDataItemPtr &item) const;
    // "TITLE - SITE NAME", or the site name alone without a title.
    QString setupPageTitle(const std::optional<QString> &title) const;
    // A date in an ICU pattern, in the default locale and time zone (empty for a bad pattern).
    QString formatDate(const QDateTime &date, const QString &pattern);
    // The site's date pattern.
    QString siteDatePattern() const;

    // ---- Category, archive, tree and root records of a pass with posts ----
    // HTML names for this pass: a category without one takes its name (with "/", "\" and NUL
    // as "-"), made unique with "-1", "-2"...; a stored name holding those characters is not
    // used. Also notes which categories have a feed template in the theme.
    void setupCategoryHTMLNames();
    // The categories that get a feed ("%@-atom.xml" of their HTML name exists in the theme).
    const QSet<qint64> &categoriesWithFeed() const { return m_categoriesWithFeed; }
    // One archive entry of a post.
    QVariantMap archiveEntryWithArticle(const KPLLibraryListDataItemPtr &item);
    // The archive entries of all posts, newest article date first; the year only on the first
    // entry of each year.
    void setupArchives();
    const QVariantList &archivesArr() const { return m_archivesArr; }
    // The posts of each category and its sub-categories, and the archive entries of each
    // category's own posts, in site order.
    void setupCategoryPostLists();
    QList<KPLLibraryListDataItemPtr> postsOfCategory(qint64 uuid) const { return m_categoryPosts.value(uuid); }
    // "allCategories", "categoriesTree" and "rootCategory".
    void setupCategoriesVars();
    // The tree node of a first-level category with posts; nothing for others.
    std::optional<QVariantMap> categoryTreeNode(qint64 uuid) const;
    // The first 20 posts as recent-post entries; each gets the placeholder in the post cache.
    void setupRecentPosts();
    // The above, in order, for the posts of `allArticlesPosts`.
    void setupPostsVariables();
    // One entry per page document not named "index" (any letter case), in the given order.
    QVariantList sitemapPageEntries(const QList<KPLLibraryListDataItemPtr> &pages);
    // The post record through the post cache: a cached record, else one computed (and cached
    // when the post has the placeholder).
    QVariantMap cachedPostDictionary(const KPLLibraryListDataItemPtr &item);

    // ---- Theme files, templates and pages ----
    // The text of a file, its encoding detected; nothing when it can't be read.
    static std::optional<QString> getStringWithPath(const QString &path);
    // A theme file with its include directives expanded (one level); empty when there is none.
    QString readSkinContentByFileName(const QString &fileName);
    void setupDefaultTemplateString();
    QString postTemplateString() const;
    QString archivesTemplateString() const;
    QString categoryTemplateStringWithCat(const std::optional<KPLDBCat> &cat);
    QString pageTemplateStringWithArticle(const KPLLibraryListDataItemPtr &item);
    // One run of the engine; its errors reach `errorArray`.
    QString doBuildSitePageByVars(const QVariantMap &vars, const QString &templateString);
    // Brings the article's media into the site: what the site lacks is copied, and a copy that is no
    // longer what the library holds (a picture edited under the same name) is replaced; a current
    // copy stays as it is.
    void setupPostMedia(const KPLLibraryListDataItemPtr &item);
    // Writes a page of the site as UTF-8: straight into the fresh folder a pass builds, else (a site
    // folder that is a link) through a temporary file renamed over the target.
    bool writeSiteFile(const QString &fileName, const QString &text);
    bool writeThroughTemporaryFile(const QString &target, const QByteArray &bytes);
    // The listing pages of the items (and their post pages), cut by the site's page size. Each post
    // page brings the post's media (setupPostMedia).
    void createCategoriesHTMLByArticles(const QList<KPLLibraryListDataItemPtr> &items,
                                        const std::optional<KPLDBCat> &createCat,
                                        const std::optional<QVariantMap> &subCategoryTreeAndPosts,
                                        bool isCreatePostPage);
    void createCategoryPageStringByCurrentCat(const std::optional<KPLDBCat> &currentCat,
                                              const QList<KPLLibraryListDataItemPtr> &articles,
                                              const std::optional<QVariantMap> &subCategoryTreeAndPosts,
                                              qint64 currentPageIndex, qint64 totalPage, bool isCreatePostPage);
    // The page documents, each with its media (setupPostMedia); "index.html" becomes a copy of
    // "all.html" unless one of them is it.
    void createPagesHTMLByArticles(const QList<KPLLibraryListDataItemPtr> &items);

    // ---- Engine delegate ----
    void templateEngineEncounteredError(TQTemplateEngine *engine, const TQTemplateEngineError &error,
                                        bool isContinuing) override;

private:
    KPLSiteBuilder() = default;

    void setupBuildPath(SqlConnection &db);
    void readLibrary(SqlConnection &db);
    // The article's HTML name when it can name a file, else empty.
    static QString usableDocName(const KPLDBArticle &art);
    // The derived or stored HTML name of a category of this site.
    QString htmlNameOf(const KPLDBCat &cat) const;
    const KPLDBCat *categoryOfSite(qint64 uuid) const;
    QVariantMap extensionVariables(const QString &json) const;
    QVariantMap categoryEntry(const KPLDBCat &cat) const;
    // The HTML body of an article's Markdown file; nothing when the file does not exist.
    std::optional<QString> htmlBodyOfArticle(qint64 uuid);
    struct ArticleBody {
        std::optional<QString> body;
        // A file that could not be read, and why.
        QString errorPath;
        QString error;
    };
    ArticleBody readArticleBody(qint64 uuid) const;
    // Reads and renders the bodies of the articles on several cores, once for the pass.
    void renderArticleBodies(const QList<KPLLibraryListDataItemPtr> &items);
    QString themeFilePath(const QString &fileName);
    QString siteMenuJson() const;
    QVariantList siteMenu() const;
    QString chartScript() const;
    static QString listingFileName(const QString &base, qint64 index);
    // A stored date; the build's clock for a value of 1000 or less (none).
    QDateTime dateFromSeconds(qint64 seconds) const;
    // Steps of the pass.
    bool runPass();
    // The pass builds into a fresh hidden folder beside the site's, which then takes the site
    // folder's place in one step, and only when every file of the pass was written. InPlace when
    // the site folder is a link (the pass then works in the site's folder itself); Failed, with
    // the reason reported, when the fresh folder could not be made or what the site holds could
    // not be carried over into it (a full disk): the site is left as it was.
    enum class Staging { Staged, InPlace, Failed };
    Staging startStagedBuild();
    // Puts the fresh folder in the site's place; false (the site left as it was, and why
    // reported) when the pass was cancelled, a file of it could not be written, or the folders
    // could not be exchanged.
    bool finishStagedBuild(bool cancelled);
    // A file the pass meant to put into the site and could not write: reported, and the site is
    // not replaced.
    void addUnwrittenFile(const QString &path, const QString &reason);
    QString stagingFolderPath() const;
    bool prepareOutputFolder();
    // Hard-links media of the earlier site that are still current into the fresh folder, so that
    // copying the media of the article only copies what changed.
    void reuseCurrentMedia(qint64 uuid, const QStringList &otherMedia);
    void clearOutputFolder();
    void copyThemeAssets();
    void copyChartScripts();
    static void sortPostsInSiteOrder(QList<KPLLibraryListDataItemPtr> &posts, quint64 sortType);
    bool buildFeeds();
    void buildSitemap(const QList<KPLLibraryListDataItemPtr> &pages);
    void buildCategoryListings();
    void buildPageDocuments(const QList<KPLLibraryListDataItemPtr> &pages);
    // Removes the site's copies of the article's media that are no longer what the library holds,
    // for the copy that follows to bring the library's.
    void removeStaleMedia(qint64 uuid, const QStringList &otherMedia);

    KPLSiteBuildContext m_context;
    QString m_skinURL;
    QString m_outputBaseURL;
    QString m_outputURL;
    QString m_outputMediaURL;
    QString m_markdownDocURL;
    QString m_markdownDocMediaURL;
    KPLCatTreeItemPtr m_cat;
    KPLDBCat m_dbCat;
    QList<KPLDBCat> m_allCategories;
    QVariantList m_recentPostsArr;
    QList<KPLLibraryListDataItemPtr> m_allArticlesPosts;
    QHash<qint64, std::optional<QVariantMap>> m_postDicCaches;
    QVariantList m_allCategoriesVarsArr;
    QVariantList m_categoriesTreeArr;
    QVariantMap m_rootCat;
    bool m_isClearAndRebuildAll = false;
    QDateTime m_lastBuildDate;
    std::unique_ptr<TQTemplateEngine> m_engine;
    QString m_templateHeaderString;
    QString m_templateFooterString;
    QString m_templateCategoryString;
    QString m_templateSidebarString;
    QString m_templatePostString;
    QString m_templatePageString;
    QString m_templateArchivesString;
    QString m_templateATOMString;
    QString m_templateSitemapString;
    QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> m_dateFormatters;
    std::shared_ptr<KPLDBManager> m_dbManager;
    QHash<qint64, KPLLibraryListDataItemPtr> m_dicAllPostsAndPagesUUIDMap;
    QList<TQTemplateEngineError> m_errorArray;
    QStringList m_fileErrors;
    QStringList m_writtenFiles;
    QStringList m_skippedParts;
    std::function<void()> m_afterLibraryReadHook;
    const std::atomic<bool> *m_cancelFlag = nullptr;
    // The bodies of this pass's articles, by id.
    QHash<qint64, ArticleBody> m_articleBodies;
    // While a pass builds into a fresh folder: the site's own folder (`m_outputURL` then names
    // the fresh one), and its media folder to reuse current media from.
    QString m_liveOutputURL;
    QString m_previousMediaURL;
    // How many files of the pass could not be written.
    int m_unwrittenFiles = 0;
    bool m_siteWasReplaced = false;
    // The theme file whose page the next render makes, for the engine's limit errors.
    mutable QString m_templateFileName;

    // Read at creation.
    QList<KPLDBArticle> m_siteArticles;
    QHash<qint64, KPLDBCat> m_dicUUIDCatMaps;
    QHash<qint64, KPLDBLinkNames> m_dicArticleCatsMaps;
    bool m_libraryReadOk = true;

    // Made by a pass with posts.
    QSet<qint64> m_categoriesWithFeed;
    QVariantList m_archivesArr;
    QHash<qint64, QVariantMap> m_archiveByArticle;
    QHash<qint64, QList<KPLLibraryListDataItemPtr>> m_categoryPosts;
    QHash<qint64, QVariantList> m_categoryArchives;
    QHash<qint64, QVariantMap> m_categoryTreeNodes;
};

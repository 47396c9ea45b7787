// The variables a site's templates receive: site, post, navigation, category, archive, tree and
// root records.
#include "site/KPLSiteBuilder.h"

#include "site/SitePaths.h"

#include "core/MyPreferences.h"
#include "core/StringExt.h"
#include "librarydb/LibraryDocumentFile.h"
#include "render/MarkdownWrap.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

namespace {

const QString kMoreMarker = QStringLiteral("<!-- more -->");
const QString kMoreSpan = QStringLiteral("<span id=\"more\"></span>");
constexpr int kDefaultListTextLength = 300;

QVariantMap menuEntry(const QString &name, const QString &url, const QString &className, const QString &target)
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("url"), url},
            {QStringLiteral("className"), className},
            {QStringLiteral("target"), target}};
}

QString jsonText(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QStringLiteral("");
}

// A menu item opens in a new window when its "target" is a true boolean or a number other than 0.
bool opensNewWindow(const QJsonValue &target)
{
    if (target.isBool()) {
        return target.toBool();
    }
    if (target.isDouble()) {
        return target.toDouble() != 0;
    }
    return false;
}

// Replaces the value (group 3) of every match of `pattern` in `text` by what `replace` makes of it.
QString replaceAttributeValues(const QString &text, const QRegularExpression &pattern,
                      const std::function<QString(const QString &value)> &replace)
{
    QString out;
    qsizetype last = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart(3) - last);
        out += replace(m.captured(3));
        last = m.capturedEnd(3);
    }
    out += QStringView(text).mid(last);
    return out;
}

// The ids a post's body gives its elements, and the names of its anchors, written with `prefix` in
// front, so that they stay unique on a page that shows several posts; the body's links to them
// follow. Links to fragments the body does not name stay as they are.
QString withPostAnchors(const QString &body, const QString &prefix)
{
    static const QRegularExpression ids(
        QStringLiteral("(<[A-Za-z][A-Za-z0-9-]*\\s(?:[^<>]*?\\s)?id\\s*=\\s*)([\"'])([^\"'<>]*)\\2"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression names(QStringLiteral("(<a\\s(?:[^<>]*?\\s)?name\\s*=\\s*)([\"'])([^\"'<>]*)\\2"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression links(QStringLiteral("(\\shref\\s*=\\s*)([\"'])(#[^\"'<>]*)\\2"),
                                          QRegularExpression::CaseInsensitiveOption);
    QSet<QString> named;
    const auto rename = [&named, &prefix](const QString &value) {
        if (value.isEmpty()) {
            return value;
        }
        named.insert(value);
        return prefix + value;
    };
    QString out = replaceAttributeValues(body, ids, rename);
    out = replaceAttributeValues(out, names, rename);
    if (named.isEmpty()) {
        return out;
    }
    return replaceAttributeValues(out, links, [&named, &prefix](const QString &href) {
        const QString fragment = href.mid(1);
        const bool names = named.contains(fragment) ||
                           named.contains(QUrl::fromPercentEncoding(fragment.toUtf8()).toHtmlEscaped());
        return names ? QLatin1Char('#') + prefix + fragment : href;
    });
}

// An excerpt's links to anchors of its post that the excerpt does not hold lead to the post's page.
QString withLinksToThePost(const QString &excerpt, const QString &prefix, const QString &postURL)
{
    static const QRegularExpression ids(
        QStringLiteral("(<[A-Za-z][A-Za-z0-9-]*\\s(?:[^<>]*?\\s)?(?:id|name)\\s*=\\s*)([\"'])([^\"'<>]*)\\2"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression links(QStringLiteral("(\\shref\\s*=\\s*)([\"'])(#[^\"'<>]*)\\2"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (postURL.isEmpty() || !excerpt.contains(QLatin1Char('#') + prefix)) {
        return excerpt;
    }
    QSet<QString> held;
    for (auto it = ids.globalMatch(excerpt); it.hasNext();) {
        held.insert(it.next().captured(3));
    }
    return replaceAttributeValues(excerpt, links, [&](const QString &href) {
        const QString fragment = href.mid(1);
        return fragment.startsWith(prefix) && !held.contains(fragment) ? postURL.toHtmlEscaped() + href : href;
    });
}

// The first `length` UTF-16 units, one less where the cut would split a surrogate pair.
QString cutText(const QString &text, qsizetype length)
{
    if (text.size() <= length) {
        return text;
    }
    qsizetype end = length;
    if (end > 0 && text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate()) {
        --end;
    }
    return text.left(end);
}

} // namespace

QVariantMap KPLSiteBuilder::extensionVariables(const QString &json) const
{
    QVariantMap variables;
    if (json.isEmpty()) {
        return variables;
    }
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    if (!document.isObject()) {
        return variables;
    }
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QVariant value = it.value().isNull() || it.value().isUndefined() ? QVariant(QStringLiteral(""))
                                                                               : it.value().toVariant();
        variables.insert(QStringLiteral("ext_") + it.key(), value);
    }
    return variables;
}

QVariantList KPLSiteBuilder::siteMenu() const
{
    const QString text = m_dbCat.siteMainMenuData();
    if (text.isEmpty()) {
        return {menuEntry(QStringLiteral("Home"), QStringLiteral("index.html"), QStringLiteral(""), QStringLiteral("_self")),
                menuEntry(QStringLiteral("Archives"), QStringLiteral("archives.html"), QStringLiteral(""),
                          QStringLiteral("_self"))};
    }
    QVariantList menu;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isArray()) {
        return menu;
    }
    for (const QJsonValue &value : document.array()) {
        const QJsonObject item = value.toObject();
        menu.append(menuEntry(jsonText(item.value(QStringLiteral("name"))), jsonText(item.value(QStringLiteral("url"))),
                              jsonText(item.value(QStringLiteral("className"))),
                              opensNewWindow(item.value(QStringLiteral("target"))) ? QStringLiteral("_blank")
                                                                                    : QStringLiteral("_self")));
    }
    return menu;
}

QString KPLSiteBuilder::chartScript() const
{
    return QStringLiteral(
        "<script src=\"asset/chart/all-min.js\"></script>"
        "<script>$(function () {"
        "var vornChartIndex = 0;"
        "$(\"pre > code\").each(function () {"
        "vornChartIndex += 1;"
        "var code = $(this);"
        "var id = \"vorn-chart-ele-\" + vornChartIndex;"
        "if (code.hasClass(\"language-sequence\")) {"
        "code.addClass(\"nohighlight\");"
        "code.parent().after('<div id=\"' + id + '\"></div>');"
        "code.parent().hide();"
        "Diagram.parse(code.text()).drawSVG(id, {theme: \"simple\"});"
        "} else if (code.hasClass(\"language-flow\")) {"
        "code.addClass(\"nohighlight\");"
        "code.parent().after('<div id=\"' + id + '\"></div>');"
        "code.parent().hide();"
        "flowchart.parse(code.text()).drawSVG(id);"
        "}"
        "});"
        "});</script>");
}

QVariantMap KPLSiteBuilder::baseSiteInfoDictionary()
{
    QVariantMap site = extensionVariables(m_dbCat.siteExtValue());

    QString siteURL = m_dbCat.siteURL();
    QString domain;
    if (!siteURL.isEmpty()) {
        if (!siteURL.endsWith(QLatin1Char('/'))) {
            siteURL += QLatin1Char('/');
        }
        domain = m_dbCat.siteURL();
        if (domain.startsWith(QLatin1String("https://"))) {
            domain = domain.mid(8);
        } else if (domain.startsWith(QLatin1String("http://"))) {
            domain = domain.mid(7);
        }
        if (domain.endsWith(QLatin1Char('/'))) {
            domain.chop(1);
        }
    }
    site.insert(QStringLiteral("siteURL"), siteURL.isNull() ? QStringLiteral("") : siteURL);
    site.insert(QStringLiteral("siteDomain"), domain.isNull() ? QStringLiteral("") : domain);
    site.insert(QStringLiteral("siteName"), m_dbCat.siteName());
    site.insert(QStringLiteral("pageTitle"), m_dbCat.siteName());
    site.insert(QStringLiteral("siteDes"), m_dbCat.siteDes());
    site.insert(QStringLiteral("siteMenu"), siteMenu());
    site.insert(QStringLiteral("mathJaxSupport"), m_dbCat.isEnableLaTeX() ? m_context.mathJaxScript : QStringLiteral(""));
    site.insert(QStringLiteral("seqAndFlowChartSupport"), m_dbCat.isEnableChart() ? chartScript() : QStringLiteral(""));
    site.insert(QStringLiteral("commentAndShareCode"), m_dbCat.siteShareCode());
    site.insert(QStringLiteral("lastBuildDate"), formatDate(m_lastBuildDate, feedDatePattern()));
    site.insert(QStringLiteral("siteOther"), m_dbCat.siteOther());
    site.insert(QStringLiteral("recentPosts"), m_recentPostsArr);
    site.insert(QStringLiteral("allCategories"), m_allCategoriesVarsArr);
    site.insert(QStringLiteral("categoriesTree"), m_categoriesTreeArr);
    site.insert(QStringLiteral("rootCategory"), m_rootCat);
    return site;
}

QVariantMap KPLSiteBuilder::fetchPostDictionaryByArt(const KPLLibraryListDataItemPtr &item) const
{
    if (!item || !item->art()) {
        return {};
    }
    return extensionVariables(item->art()->postExtValue());
}

QString KPLSiteBuilder::setupPageTitle(const std::optional<QString> &title) const
{
    if (!title) {
        return m_dbCat.siteName();
    }
    return QStringLiteral("%1 - %2").arg(*title, m_dbCat.siteName());
}

KPLSiteBuilder::ArticleBody KPLSiteBuilder::readArticleBody(qint64 uuid) const
{
    ArticleBody out;
    const QString path = markdownFilePath(uuid);
    if (m_markdownDocURL.isEmpty() || !QFileInfo(path).isFile()) {
        return out;
    }
    QString error;
    const std::optional<QByteArray> bytes = LibraryDocumentFile::read(path, &error);
    if (!bytes) {
        out.errorPath = path;
        out.error = error;
        out.body = QStringLiteral("");
        return out;
    }
    const QString text = replaceLibraryLinkToStaticWebsiteLink(QString::fromUtf8(*bytes));
    // The first line is the title; the rest, from its line break on, is the body.
    if (text.indexOf(QLatin1Char('\n')) < 0) {
        out.body = QStringLiteral("");
        return out;
    }
    // Headings always carry anchors, numbered as the preview numbers them (the title counts), so
    // that a post's links reach them; every id of a post is its own on a page that shows several.
    const QString html = MarkdownWrap::markdownBodyAfterTitleToHtml(
        text, MyPreferences::sharedInstance()->isTranslateNewlineToBRtags(), MarkdownRenderTypeDefault, nullptr);
    out.body = withPostAnchors(linkSiblingDocuments(html), postAnchorPrefix(uuid));
    return out;
}

void KPLSiteBuilder::renderArticleBodies(const QList<KPLLibraryListDataItemPtr> &items)
{
    m_articleBodies.clear();
    std::vector<qint64> ids;
    ids.reserve(size_t(items.size()));
    for (const KPLLibraryListDataItemPtr &item : items) {
        if (item && item->art()) {
            ids.push_back(item->art()->uuid());
        }
    }
    std::vector<std::optional<ArticleBody>> bodies(ids.size());
    std::atomic<size_t> next{0};
    // Reading and rendering one article touches nothing shared: the work is spread over the cores.
    const auto work = [&] {
        for (size_t i = next++; i < ids.size(); i = next++) {
            if (m_cancelFlag && m_cancelFlag->load()) {
                return;
            }
            bodies[i] = readArticleBody(ids[i]);
        }
    };
    const unsigned helpers = std::min<unsigned>(std::max(std::thread::hardware_concurrency(), 1u), 8u) - 1;
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < helpers && i + 1 < ids.size(); ++i) {
        threads.emplace_back(work);
    }
    work();
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (size_t i = 0; i < ids.size(); ++i) {
        if (bodies[i]) {
            m_articleBodies.insert(ids[i], std::move(*bodies[i]));
        }
    }
}

std::optional<QString> KPLSiteBuilder::htmlBodyOfArticle(qint64 uuid)
{
    const auto cached = m_articleBodies.constFind(uuid);
    const ArticleBody body = cached != m_articleBodies.constEnd() ? *cached : readArticleBody(uuid);
    if (!body.error.isEmpty()) {
        addFileError(body.errorPath, body.error);
    }
    return body.body;
}

QVariantMap KPLSiteBuilder::setupPostDictionary(const KPLLibraryListDataItemPtr &item)
{
    if (!item || !item->art()) {
        return {};
    }
    const KPLDBArticle &art = *item->art();
    const std::optional<QString> body = htmlBodyOfArticle(art.uuid());
    if (!body) {
        return {};
    }
    QVariantMap post = fetchPostDictionaryByArt(item);

    const qsizetype more = body->indexOf(kMoreMarker);
    QString content = *body;
    if (more >= 0) {
        content.insert(more, kMoreSpan);
    }
    qsizetype length = m_dbCat.siteListTextNum();
    if (length <= 0) {
        length = kDefaultListTextLength;
    }
    const QDateTime date = dateFromSeconds(art.dateArt());
    const QDateTime added = dateFromSeconds(art.dateAdd());

    post.insert(QStringLiteral("title"), item->title().isNull() ? QStringLiteral("") : item->title());
    post.insert(QStringLiteral("content"), content);
    const QString url = createPostURLByArticles(item, true);
    post.insert(QStringLiteral("desContent"),
                more >= 0 ? withLinksToThePost(body->left(more), postAnchorPrefix(art.uuid()), url) : *body);
    post.insert(QStringLiteral("desContentTextOnly"), cutText(StringExt::stringByStrippingHTML(content), length));
    post.insert(QStringLiteral("date"), formatDate(date, siteDatePattern()));
    post.insert(QStringLiteral("dateGTM"), formatDate(date, feedDatePattern()));
    post.insert(QStringLiteral("artDate"), formatDate(added, feedDatePattern()));
    post.insert(QStringLiteral("cats"), createCategoriesListsWithArticles(item));
    post.insert(QStringLiteral("readMore"), more >= 0 ? QStringLiteral("YES") : QStringLiteral(""));
    post.insert(QStringLiteral("url"), url);
    return post;
}

QVariantMap KPLSiteBuilder::setupPrevAndNextPosts(const KPLLibraryListDataItemPtr &item) const
{
    QVariantMap nav;
    if (!item || !item->art()) {
        return nav;
    }
    const qint64 id = item->art()->uuid();
    qsizetype at = -1;
    for (qsizetype i = 0; i < m_allArticlesPosts.size(); ++i) {
        const auto &post = m_allArticlesPosts[i];
        if (post && post->art() && post->art()->uuid() == id) {
            at = i;
            break;
        }
    }
    if (at < 0) {
        return nav;
    }
    const auto link = [&](const KPLLibraryListDataItemPtr &post) {
        return QVariantMap{{QStringLiteral("title"), post->title().isNull() ? QStringLiteral("") : post->title()},
                           {QStringLiteral("url"), createPostURLByArticles(post, true)}};
    };
    if (at + 1 < m_allArticlesPosts.size()) {
        nav.insert(QStringLiteral("next"), link(m_allArticlesPosts[at + 1]));
    }
    if (at > 0) {
        nav.insert(QStringLiteral("prev"), link(m_allArticlesPosts[at - 1]));
    }
    return nav;
}

const KPLDBCat *KPLSiteBuilder::categoryOfSite(qint64 uuid) const
{
    for (const KPLDBCat &cat : m_allCategories) {
        if (cat.uuid() == uuid) {
            return &cat;
        }
    }
    return nullptr;
}

QVariantList KPLSiteBuilder::createCategoriesListsWithArticles(const KPLLibraryListDataItemPtr &item) const
{
    QVariantList cats;
    if (!item) {
        return cats;
    }
    for (qint64 id : item->catsIIDS()) {
        if (id == m_dbCat.uuid()) {
            continue;
        }
        if (const KPLDBCat *cat = categoryOfSite(id)) {
            cats.append(QVariantMap{{QStringLiteral("name"), cat->name()}, {QStringLiteral("url"), categoryURL(*cat)}});
        }
    }
    return cats;
}

QVariantMap KPLSiteBuilder::cachedPostDictionary(const KPLLibraryListDataItemPtr &item)
{
    const qint64 id = item && item->art() ? item->art()->uuid() : 0;
    auto it = m_postDicCaches.find(id);
    if (it == m_postDicCaches.end()) {
        return setupPostDictionary(item);
    }
    if (!*it) {
        const QVariantMap record = setupPostDictionary(item);
        m_postDicCaches.insert(id, record);
        return record;
    }
    return **it;
}

// ---- Records of a pass with posts -----------------------------------------------------------------

void KPLSiteBuilder::setupCategoryHTMLNames()
{
    QSet<QString> used;
    m_categoriesWithFeed.clear();
    for (KPLDBCat &cat : m_allCategories) {
        // A stored HTML name that can't name a file is treated as missing.
        if (!SitePaths::isPlainName(cat.docName())) {
            cat.setDocName(QString());
        }
        if (!cat.docName().isEmpty()) {
            used.insert(cat.docName());
            if (QFileInfo(themeFilePath(cat.docName() + QStringLiteral("-atom.xml"))).isFile()) {
                m_categoriesWithFeed.insert(cat.uuid());
            }
            continue;
        }
        if (cat.name().isEmpty()) {
            continue;
        }
        QString name = SitePaths::plainName(cat.name());
        for (qint64 counter = 1; used.contains(name); ++counter) {
            // Appended, not formatted: a name may hold "%1" or "%2" itself.
            name += QLatin1Char('-') + QString::number(counter);
        }
        cat.setDocName(name);
        used.insert(name);
    }
}

QVariantMap KPLSiteBuilder::archiveEntryWithArticle(const KPLLibraryListDataItemPtr &item)
{
    QVariantMap entry = fetchPostDictionaryByArt(item);
    if (!item || !item->art()) {
        return entry;
    }
    const KPLDBArticle &art = *item->art();
    const QDateTime date = dateFromSeconds(art.dateArt());
    const QDateTime added = dateFromSeconds(art.dateAdd());
    entry.insert(QStringLiteral("year"), QStringLiteral(""));
    entry.insert(QStringLiteral("title"), item->title().isNull() ? QStringLiteral("") : item->title());
    entry.insert(QStringLiteral("url"), createPostURLByArticles(item, true));
    entry.insert(QStringLiteral("cats"), createCategoriesListsWithArticles(item));
    entry.insert(QStringLiteral("date"), formatDate(date, siteDatePattern()));
    entry.insert(QStringLiteral("dateMonth"), formatDate(date, QStringLiteral("MMM")));
    entry.insert(QStringLiteral("dateDay"), formatDate(date, QStringLiteral("dd")));
    entry.insert(QStringLiteral("dateYear"), formatDate(date, QStringLiteral("yyyy")));
    entry.insert(QStringLiteral("dateGTM"), formatDate(date, feedDatePattern()));
    entry.insert(QStringLiteral("artDate"), formatDate(added, feedDatePattern()));
    return entry;
}

void KPLSiteBuilder::setupArchives()
{
    QList<KPLLibraryListDataItemPtr> byDate;
    for (const auto &item : std::as_const(m_allArticlesPosts)) {
        if (item && item->art()) {
            byDate.append(item);
        }
    }
    std::stable_sort(byDate.begin(), byDate.end(), [](const auto &a, const auto &b) {
        return a->art()->dateArt() > b->art()->dateArt();
    });
    m_archivesArr.clear();
    m_archiveByArticle.clear();
    QString previousYear;
    for (const auto &item : std::as_const(byDate)) {
        QVariantMap entry = archiveEntryWithArticle(item);
        const QString year = entry.value(QStringLiteral("dateYear")).toString();
        if (year != previousYear) {
            entry.insert(QStringLiteral("year"), year);
        }
        previousYear = year;
        m_archivesArr.append(entry);
        m_archiveByArticle.insert(item->art()->uuid(), entry);
    }
}

void KPLSiteBuilder::setupCategoryPostLists()
{
    m_categoryPosts.clear();
    m_categoryArchives.clear();
    QHash<qint64, QSet<qint64>> postsIn;    // category id -> article ids in its post list
    QHash<qint64, QSet<qint64>> archivedIn; // category id -> article ids in its archive list
    for (const auto &item : std::as_const(m_allArticlesPosts)) {
        if (!item || !item->art()) {
            continue;
        }
        const qint64 id = item->art()->uuid();
        for (qint64 catId : item->catsIIDS()) {
            if (!archivedIn[catId].contains(id)) {
                archivedIn[catId].insert(id);
                m_categoryArchives[catId].append(m_archiveByArticle.value(id));
            }
            if (catId == m_dbCat.uuid()) {
                continue;
            }
            // The category and each of its parents within the site.
            QSet<qint64> visited;
            for (const KPLDBCat *cat = categoryOfSite(catId); cat && !visited.contains(cat->uuid());
                 cat = categoryOfSite(cat->pid())) {
                visited.insert(cat->uuid());
                if (!postsIn[cat->uuid()].contains(id)) {
                    postsIn[cat->uuid()].insert(id);
                    m_categoryPosts[cat->uuid()].append(item);
                }
            }
        }
    }
}

QVariantMap KPLSiteBuilder::categoryEntry(const KPLDBCat &cat) const
{
    return {{QStringLiteral("name"), cat.name()},
            {QStringLiteral("url"), categoryURL(cat)},
            {QStringLiteral("count"), qint64(m_categoryPosts.value(cat.uuid()).size())}};
}

void KPLSiteBuilder::setupCategoriesVars()
{
    m_allCategoriesVarsArr.clear();
    m_categoriesTreeArr.clear();
    m_categoryTreeNodes.clear();
    for (const KPLDBCat &cat : std::as_const(m_allCategories)) {
        if (!m_categoryPosts.value(cat.uuid()).isEmpty()) {
            m_allCategoriesVarsArr.append(categoryEntry(cat));
        }
    }
    for (const KPLDBCat &cat : std::as_const(m_allCategories)) {
        if (cat.pid() != m_dbCat.uuid() || m_categoryPosts.value(cat.uuid()).isEmpty()) {
            continue;
        }
        QVariantMap node = categoryEntry(cat);
        node.insert(QStringLiteral("posts"), m_categoryArchives.value(cat.uuid()));
        QVariantList children;
        for (const KPLDBCat &child : std::as_const(m_allCategories)) {
            if (child.pid() != cat.uuid() || m_categoryPosts.value(child.uuid()).isEmpty()) {
                continue;
            }
            QVariantMap childNode = categoryEntry(child);
            childNode.insert(QStringLiteral("posts"), m_categoryArchives.value(child.uuid()));
            children.append(childNode);
        }
        node.insert(QStringLiteral("children"), children);
        m_categoriesTreeArr.append(node);
        m_categoryTreeNodes.insert(cat.uuid(), node);
    }
    m_rootCat = {{QStringLiteral("name"), m_dbCat.name()},
                 {QStringLiteral("url"), QStringLiteral("all.html")},
                 {QStringLiteral("count"), qint64(m_allArticlesPosts.size())},
                 {QStringLiteral("posts"), m_categoryArchives.value(m_dbCat.uuid())}};
}

std::optional<QVariantMap> KPLSiteBuilder::categoryTreeNode(qint64 uuid) const
{
    const auto it = m_categoryTreeNodes.constFind(uuid);
    if (it == m_categoryTreeNodes.cend()) {
        return std::nullopt;
    }
    return *it;
}

void KPLSiteBuilder::setupRecentPosts()
{
    m_recentPostsArr.clear();
    for (qsizetype i = 0; i < m_allArticlesPosts.size() && i < kRecentPostsCount; ++i) {
        const auto &item = m_allArticlesPosts[i];
        if (!item || !item->art()) {
            continue;
        }
        m_recentPostsArr.append(QVariantMap{{QStringLiteral("title"), item->title().isNull() ? QStringLiteral("") : item->title()},
                                            {QStringLiteral("url"), createPostURLByArticles(item, true)}});
        if (!m_postDicCaches.contains(item->art()->uuid())) {
            m_postDicCaches.insert(item->art()->uuid(), std::nullopt);
        }
    }
}

void KPLSiteBuilder::setupPostsVariables()
{
    if (m_allArticlesPosts.isEmpty()) {
        return;
    }
    setupCategoryHTMLNames();
    setupArchives();
    setupCategoryPostLists();
    setupCategoriesVars();
    setupRecentPosts();
}

QVariantList KPLSiteBuilder::sitemapPageEntries(const QList<KPLLibraryListDataItemPtr> &pages)
{
    QVariantList entries;
    for (const auto &item : pages) {
        if (!item || !item->art()) {
            continue;
        }
        const KPLDBArticle &art = *item->art();
        if (usableDocName(art).compare(QLatin1String("index"), Qt::CaseInsensitive) == 0) {
            continue;
        }
        const QDateTime date = dateFromSeconds(art.dateArt());
        const QDateTime modified = dateFromSeconds(art.dateModif());
        const QDateTime added = dateFromSeconds(art.dateAdd());
        entries.append(QVariantMap{
            {QStringLiteral("title"), item->title().isNull() ? QStringLiteral("") : item->title()},
            {QStringLiteral("url"), createPostURLByArticles(item, true)},
            {QStringLiteral("date"), formatDate(date, siteDatePattern())},
            {QStringLiteral("dateMonth"), formatDate(date, QStringLiteral("MMM"))},
            {QStringLiteral("dateDay"), formatDate(date, QStringLiteral("dd"))},
            {QStringLiteral("dateGTM"), formatDate(modified, feedDatePattern())},
            {QStringLiteral("artDate"), formatDate(added, feedDatePattern())},
        });
    }
    return entries;
}

#pragma once

#include "tests/site/SiteTestSupport.h"
#include "tests/support/TestSupport.h"

#include "librarydb/KPLDBManager.h"
#include "librarydb/LibrarySchema.h"
#include "librarydb/SqlConnection.h"
#include "librarydb/SqlStatement.h"
#include "site/KPLSiteBuilder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace SiteTest {

// Ids of the fixture library (data/library/library.sql).
constexpr qint64 kBlog = 17000000000100;
constexpr qint64 kNews = 17000000000110;
constexpr qint64 kLocal = 17000000000111;
constexpr qint64 kNotes = 17000000000120;
constexpr qint64 kHostile = 17000000000130;
constexpr qint64 kOtherSite = 17000000000200;
constexpr qint64 kElsewhere = 17000000000300;
constexpr qint64 kBare = 17000000000400;
constexpr qint64 kEscape = 17000000000500;
constexpr qint64 kFirst = 17000000001001;  // News and Elsewhere, "first post", more marker, media
constexpr qint64 kSecond = 17000000001002; // Local, no HTML name
constexpr qint64 kThird = 17000000001003;  // Notes and Hostile, long text
constexpr qint64 kFourth = 17000000001004; // the site itself, HTML name "a/b"
constexpr qint64 kFifth = 17000000001005;  // Hostile, no Markdown file
constexpr qint64 kAbout = 17000000002001;
constexpr qint64 kContact = 17000000002002;
constexpr qint64 kTrashed = 17000000003001;
constexpr qint64 kOutside = 17000000004001;

// Copies a folder with everything in it.
inline bool copyFolder(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to)) {
        return false;
    }
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            if (!QDir().mkpath(target)) {
                return false;
            }
        } else if (!QFile::copy(path, target)) {
            return false;
        }
    }
    return true;
}

// Makes the fixture library (schema, rows, Markdown files and media) in `lib`.
inline bool makeFixtureLibrary(const QString &lib)
{
    const QString data = QStringLiteral(VORN_TEST_DATA_DIR);
    if (!copyFolder(data + QStringLiteral("/library/docs"), lib + QStringLiteral("/docs"))
        || !LibrarySchema::createDatabase(lib + QStringLiteral("/mainlib.db"))) {
        return false;
    }
    SqlConnection db(lib + QStringLiteral("/mainlib.db"));
    return db.open() && db.execBatch(VornTest::readFile(data + QStringLiteral("/library/library.sql")).constData());
}

// The fixture library and themes in a temporary folder, a manager on the library and builders of
// its sites with a fixed clock.
class SiteFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useUtcAndPlainLocale();
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(makeFixtureLibrary(lib()));
        ASSERT_TRUE(copyFolder(QStringLiteral(VORN_TEST_DATA_DIR) + QStringLiteral("/themes"), themes()));
        manager = std::make_shared<KPLDBManager>(lib() + QStringLiteral("/mainlib.db"), 300);
    }

    QString root() const { return m_dir.path(); }
    QString lib() const { return m_dir.filePath(QStringLiteral("lib")); }
    QString docs() const { return lib() + QStringLiteral("/docs"); }
    QString themes() const { return m_dir.filePath(QStringLiteral("themes")); }
    QString sites() const { return m_dir.filePath(QStringLiteral("sites")); }

    static QDateTime now() { return QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC); }

    KPLSiteBuildContext context() const
    {
        KPLSiteBuildContext c;
        c.siteThemesPath = themes();
        c.buildSitesPath = sites();
        c.docsPath = docs();
        c.dbManager = manager;
        c.mathJaxScript = QStringLiteral("<script mathjax></script>");
        c.clock = [] { return now(); };
        return c;
    }

    // The library's category tree below a group node, as the library window holds it.
    KPLCatTreeItemPtr siteNode(qint64 uuid)
    {
        m_group = std::make_shared<KPLCatTreeItem>();
        const KPLCatTreeItemPtr &group = m_group;
        group->setName(QStringLiteral("LIBRARY"));
        group->setCatType(KPLCatTypeGroup);
        for (const KPLCatTreeItemPtr &top : manager->getAllItemDBCatTree()) {
            top->setParent(group);
            group->children().append(top);
        }
        return find(group->childNodes(), uuid);
    }

    std::unique_ptr<KPLSiteBuilder> builder(qint64 uuid = kBlog)
    {
        const KPLCatTreeItemPtr node = siteNode(uuid);
        return node ? KPLSiteBuilder::initWithCategory(node, QUrl(), context()) : nullptr;
    }

    // List items of the builder for the ids, in their order.
    static QList<KPLLibraryListDataItemPtr> items(KPLSiteBuilder &b, const QList<qint64> &ids)
    {
        QList<KPLLibraryListDataItemPtr> out;
        for (qint64 id : ids) {
            for (const KPLDBArticle &art : b.siteArticles()) {
                if (art.uuid() == id) {
                    out.append(b.libraryListDataItemWithDBArticle(art));
                }
            }
        }
        return out;
    }

    // The site's posts (newest first) and pages registered with the builder, its records made.
    static void prepare(KPLSiteBuilder &b, const QList<qint64> &posts = {kFirst, kSecond, kThird, kFourth},
                        const QList<qint64> &pages = {kAbout, kContact})
    {
        b.setupPostsAndPages(items(b, posts), items(b, pages));
        b.setupPostsVariables();
    }

    void exec(const QString &sql)
    {
        SqlConnection db(lib() + QStringLiteral("/mainlib.db"));
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.execBatch(sql.toUtf8().constData())) << sql.toStdString();
        // The manager's caches must see the change.
        manager = std::make_shared<KPLDBManager>(lib() + QStringLiteral("/mainlib.db"), 300);
    }

    // Adds `count` posts to the category, one day apart (the newest first in the returned list),
    // each with a Markdown file "# Post N".
    QList<qint64> addPosts(int count, qint64 cat = kNotes)
    {
        QList<qint64> ids;
        QString sql;
        for (int i = 0; i < count; ++i) {
            const qint64 id = 17000000005000 + i;
            const qint64 date = 1700000000 - i * 86400;
            sql += QStringLiteral("INSERT INTO article (uuid, type, state, sort, dateAdd, dateModif, dateArt, docName) "
                                  "VALUES (%1, 0, 1, %2, %3, %3, %3, 'post-%2');"
                                  "INSERT INTO cat_article (aid, rid) VALUES (%1, %4);")
                       .arg(id)
                       .arg(i)
                       .arg(date)
                       .arg(cat);
            VornTest::writeFile(docs() + QStringLiteral("/%1.md").arg(id), QStringLiteral("# Post %1\nText %1.\n").arg(i).toUtf8());
            ids.append(id);
        }
        exec(sql);
        return ids;
    }

    static QString read(const QString &path) { return QString::fromUtf8(VornTest::readFile(path)); }

    std::shared_ptr<KPLDBManager> manager;

private:
    static KPLCatTreeItemPtr find(const QList<KPLCatTreeItemPtr> &nodes, qint64 uuid)
    {
        for (const auto &n : nodes) {
            if (n->uuid() == uuid) {
                return n;
            }
            if (auto found = find(n->childNodes(), uuid)) {
                return found;
            }
        }
        return nullptr;
    }

    QTemporaryDir m_dir;
    KPLCatTreeItemPtr m_group; // keeps the tree's parent links alive
};

} // namespace SiteTest

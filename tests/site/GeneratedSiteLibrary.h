#pragma once

#include "librarydb/LibrarySchema.h"
#include "librarydb/SqlConnection.h"

#include <QDir>
#include <QFile>
#include <QString>

// A generated site library, for the build benchmark and the tests that check it builds: one site
// ("Generated", theme "Plain", page size 10, charts on) with 20 categories in two levels (4 with 4
// below each), and articles of about 3 KB (headings, a list, code, a link to an earlier post) with
// a 20-KB image each; the last `pages` articles are pages.
namespace GeneratedSiteLibrary {

constexpr qint64 kSite = 19000000000100;

inline qint64 categoryId(int index) { return 19000000000200 + index; }
inline qint64 articleId(int index) { return 19000000100000 + index; }

// Makes the library in `lib` (which must not hold one yet). False when something could not be written.
inline bool make(const QString &lib, int posts, int pages)
{
    const QString docs = lib + QStringLiteral("/docs");
    if (!QDir().mkpath(docs + QStringLiteral("/media")) || !LibrarySchema::createDatabase(lib + QStringLiteral("/mainlib.db"))) {
        return false;
    }
    QString sql = QStringLiteral("BEGIN;"
                                 "INSERT INTO cat (pid, uuid, name, docName, catType, sort, sortType, siteURL, siteSkinName, "
                                 "siteLastBuildDate, siteBuildPath, siteDateFormat, sitePageSize, siteListTextNum, siteName, "
                                 "siteDes, siteShareCode, siteOther, siteMainMenuData, siteExtDef, siteExtValue, sitePostExtDef, "
                                 "siteEnableLaTeX, siteEnableChart) VALUES (0, %1, 'Generated', '', 11, 1, 0, "
                                 "'https://generated.example.org', 'Plain', 0, 'generated', 'MMMM d, yyyy', 10, 120, "
                                 "'Generated', 'A generated site', '', '', '', '', '', '', 0, 1);")
                      .arg(kSite);
    for (int i = 0; i < 20; ++i) {
        const bool top = i % 5 == 0;
        const qint64 parent = top ? kSite : categoryId(i - i % 5);
        sql += QStringLiteral("INSERT INTO cat (pid, uuid, name, docName, catType, sort) VALUES (%1, %2, 'Category %3', '%4', 13, %3);")
                   .arg(parent)
                   .arg(categoryId(i))
                   .arg(i)
                   .arg(i % 2 ? QStringLiteral("category-%1").arg(i) : QString());
    }
    // A deterministic 20-KB image body (a PNG signature and filler).
    QByteArray image("\x89PNG\r\n\x1a\n", 8);
    for (int i = 0; image.size() < 20 * 1024; ++i) {
        image.append(char((i * 131 + 7) & 0xff));
    }
    const int total = posts + pages;
    for (int i = 0; i < total; ++i) {
        const qint64 id = articleId(i);
        const bool page = i >= posts;
        const qint64 date = 1700000000 - qint64(i) * 3600;
        sql += QStringLiteral("INSERT INTO article (uuid, type, state, sort, dateAdd, dateModif, dateArt, docName, otherMedia, "
                              "postExtValue) VALUES (%1, %2, 1, %3, %4, %4, %4, '%5', '', '');"
                              "INSERT INTO cat_article (aid, rid) VALUES (%1, %6);")
                   .arg(id)
                   .arg(page ? 1 : 0)
                   .arg(i)
                   .arg(date)
                   .arg(page ? QStringLiteral("page-%1").arg(i) : (i % 3 ? QStringLiteral("post-%1").arg(i) : QString()))
                   .arg(page ? kSite : categoryId(i % 20));
        QString text = QStringLiteral("# Article %1\n\nAn introduction to article %1, which links [an earlier one](vornlib://%2).\n\n"
                                      "<!-- more -->\n\n")
                           .arg(i)
                           .arg(articleId(i > 0 && i <= posts ? i - 1 : 0));
        int section = 0;
        while (text.size() < 3000) {
            ++section;
            text += QStringLiteral("## Section %1\n\nSome text of section %1 with *emphasis*, **strong words** and `code`.\n\n"
                                   "- first point of %1\n- second point\n- third point\n\n"
                                   "```cpp\nint section%1() { return %1; }\n```\n\n")
                        .arg(section);
        }
        text += QStringLiteral("![Figure](media/%1/figure.png)\n").arg(id);
        QFile md(docs + QStringLiteral("/%1.md").arg(id));
        const QString mediaFolder = docs + QStringLiteral("/media/%1").arg(id);
        QFile png(mediaFolder + QStringLiteral("/figure.png"));
        if (!md.open(QIODevice::WriteOnly) || md.write(text.toUtf8()) < 0 || !QDir().mkpath(mediaFolder)
            || !png.open(QIODevice::WriteOnly) || png.write(image) != image.size()) {
            return false;
        }
    }
    sql += QStringLiteral("COMMIT;");
    SqlConnection db(lib + QStringLiteral("/mainlib.db"));
    return db.open() && db.execBatch(sql.toUtf8().constData());
}

} // namespace GeneratedSiteLibrary

#include "bench/support/BenchLibrary.h"

#include "librarydb/KPLDBManager.h"
#include "librarydb/LibrarySchema.h"
#include "librarydb/SqlStatement.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <random>

namespace {

constexpr int kMidPerTop = 3;
constexpr int kLeavesPerMid = 7; // 12 + 36 + 252 = 300 categories

const char *const kWords[] = {
    "river",  "stone",   "lantern", "garden", "winter", "market", "signal", "harbor",  "copper", "meadow",
    "paper",  "window",  "thunder", "orbit",  "violet", "anchor", "quiet",  "number",  "silver", "forest",
    "bridge", "candle",  "engine",  "letter", "mirror", "planet", "rocket", "shadow",  "travel", "village",
    "the",    "and",     "of",      "to",     "in",     "a",      "with",   "for",     "is",     "on",
    "notes",  "project", "draft",   "review", "budget", "meeting", "report", "summary", "design", "plan",
};
const char *const kAccented[] = {
    "café", "crème", "naïve", "résumé", "Straße", "über", "façade", "élan", "año", "smörgåsbord",
    "cafe\xcc\x81", "re\xcc\x81sume\xcc\x81", // decomposed
};
const char *const kCjk[] = {
    "中文文档的内容", "搜索引擎", "今天天气很好", "日本語のテキスト", "한국어 문장", "図書館の本",
};

// A Markdown document of about `size` bytes.
QByteArray document(std::mt19937_64 &rng, int index, int size)
{
    const bool accented = rng() % 8 == 0;
    const bool cjk = rng() % 12 == 0;
    QByteArray text = "# Document " + QByteArray::number(index) + " " + kWords[rng() % std::size(kWords)] + "\n\n";
    int column = 0;
    while (text.size() < size) {
        const char *word = kWords[rng() % std::size(kWords)];
        if (accented && rng() % 6 == 0) {
            word = kAccented[rng() % std::size(kAccented)];
        } else if (cjk && rng() % 6 == 0) {
            word = kCjk[rng() % std::size(kCjk)];
        }
        text += word;
        column += int(qstrlen(word)) + 1;
        if (column > 72) {
            text += rng() % 5 == 0 ? "\n\n" : "\n";
            column = 0;
        } else {
            text += ' ';
        }
    }
    return text;
}

} // namespace

BenchLibrary::BenchLibrary(bool withDocuments)
{
    QDir(dir.path()).mkpath(QStringLiteral("docs"));
    db = dir.filePath(QStringLiteral("mainlib.db"));
    if (!LibrarySchema::createDatabase(db)) {
        qFatal("cannot create the bench library");
    }
    std::mt19937_64 rng(42);
    SqlConnection c(db);
    c.open();
    c.beginImmediate();
    qint64 next = 17000000000000;
    {
        SqlStatement cat(c, "INSERT INTO cat (pid, uuid, name, docName, catType, sort, sortType) "
                            "VALUES (?, ?, ?, '', ?, ?, 0)");
        auto add = [&](qint64 pid, int type, int sort) {
            const qint64 uuid = ++next;
            cat.reset();
            cat.bind(1, pid).bind(2, uuid).bind(3, QStringLiteral("Category %1").arg(uuid % 100000));
            cat.bind(4, qint64(type)).bind(5, qint64(sort));
            cat.exec();
            cats.append(uuid);
            return uuid;
        };
        for (int t = 0; t < kTopCats; ++t) {
            const qint64 top = add(0, t == 0 ? KPLCatTypeSite : KPLCatTypeGeneral, t + 1);
            tops.append(top);
            for (int m = 0; m < kMidPerTop; ++m) {
                const qint64 mid = add(top, KPLCatTypeSubCategory, m + 1);
                for (int f = 0; f < kLeavesPerMid; ++f) {
                    add(mid, KPLCatTypeSubCategory, f + 1);
                }
            }
        }
    }
    {
        SqlStatement tag(c, "INSERT INTO tag (name) VALUES (?)");
        for (int i = 0; i < kTags; ++i) {
            tagNames << QStringLiteral("tag %1").arg(i);
            tag.reset();
            tag.bind(1, tagNames.last());
            tag.exec();
        }
    }
    {
        SqlStatement art(c, "INSERT INTO article (type, uuid, state, sort, dateAdd, dateModif, dateArt, docName, "
                            "otherMedia, buildResource, postExtValue) VALUES (0, ?, ?, ?, ?, ?, ?, '', '', '', '')");
        SqlStatement link(c, "INSERT INTO cat_article (aid, rid) VALUES (?, ?)");
        SqlStatement tagLink(c, "INSERT INTO tag_article (aid, rid) VALUES (?, ?)");
        std::uniform_int_distribution<int> anyCat(0, int(cats.size()) - 1);
        std::uniform_int_distribution<int> anyTag(1, kTags);
        for (int i = 0; i < kArticles; ++i) {
            const qint64 uuid = 17100000000000 + qint64(i) * 10;
            const qint64 seconds = uuid / 10000;
            art.reset();
            art.bind(1, uuid).bind(2, qint64(rng() % 50 == 0 ? 0 : 1)).bind(3, uuid);
            art.bind(4, seconds).bind(5, seconds).bind(6, seconds);
            art.exec();
            articles.append(uuid);
            const int catCount = 1 + int(rng() % 2);
            for (int k = 0; k < catCount; ++k) {
                link.reset();
                link.bind(1, uuid).bind(2, cats[anyCat(rng)]);
                link.exec();
            }
            const int tagCount = int(rng() % 4);
            for (int k = 0; k < tagCount; ++k) {
                tagLink.reset();
                tagLink.bind(1, uuid).bind(2, qint64(anyTag(rng)));
                tagLink.exec();
            }
        }
    }
    if (!c.commit()) {
        qFatal("cannot fill the bench library");
    }
    c.close();

    if (withDocuments) {
        // Sizes from 0.5 to 8 KB, most of them small: about 2 KB on average.
        std::mt19937_64 docs(7);
        std::exponential_distribution<double> extra(1.0 / 1600.0);
        for (int i = 0; i < articles.size(); ++i) {
            const int size = 512 + std::min(int(extra(docs)), 8192 - 512);
            QFile file(dir.filePath(QStringLiteral("docs/%1.md").arg(articles[i])));
            if (!file.open(QIODevice::WriteOnly) || file.write(document(docs, i, size)) < 0) {
                qFatal("cannot write the bench documents");
            }
        }
    }

    KPLDBManager manager(db);
    qint64 best = -1;
    for (const auto &root : manager.getAllItemDBCatTree()) {
        if (root->itemCount() > best) {
            best = root->itemCount();
            biggestTop = root->uuid();
        }
    }
}

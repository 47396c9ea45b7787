#pragma once

#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The generated library the benchmarks share, kept on the real disk (the system temporary folder)
// and removed when the object is destroyed: 20,000 documents, 300 categories three levels deep
// (12 top categories, one of them a site), 100 tags ("tag 0" .. "tag 99"); every document in one
// or two categories, with up to three tags, about one in fifty in the Trash. Made from a fixed seed,
// so every run sees the same library.
struct BenchLibrary {
    static constexpr int kArticles = 20000;
    static constexpr int kTopCats = 12;
    static constexpr int kTags = 100;

    // Makes the library; with `withDocuments` every document also gets its Markdown file
    // (0.5 to 8 KB, about 2 KB on average, some with accented and some with CJK text).
    explicit BenchLibrary(bool withDocuments);

    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/vorn-bench-library-XXXXXX")};
    QString db;
    QList<qint64> articles; // in insertion order
    QList<qint64> tops;
    QList<qint64> cats;
    qint64 biggestTop = 0;
    QStringList tagNames;
};

/*
 * Builds a small library on disk for EPUB export tests and reads the results back as plain values.
 * SetUp fills a database and a docs folder, options() points the builder at them, and build() runs
 * it. A test can then open the book with readZip or fetch single work files with work(), and take
 * their XML apart with elementsOf and named. Each library gets a numbered folder, but options()
 * gives the same work folder and book path every time, so builds with unchanged options share
 * both.
 */
#pragma once

#include "tests/support/TestSupport.h"

#include "export/KPLEpubBookBuilder.h"
#include "librarydb/DocumentId.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibrarySchema.h"
#include "platform/ResourceFolder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QXmlStreamReader>

#include <unzip.h>

#include <memory>

namespace EpubTest {

inline QString home(const QString &relative)
{
    return QDir(VornTest::homePath()).filePath(relative);
}

// The buffer writes straight into the returned array. A side of 0 gives a null image, which cannot
// be saved, so the result is then empty.
inline QByteArray pngBytes(int side = 4)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An element met while reading XML: its name, attributes and text, and the names of its ancestors.
struct Element {
    QString name;
    QHash<QString, QString> attributes;
    // Only the element's own text, joined across its children: a paragraph with "a", a bold "c"
    // and then "d" has the text "ad", and "c" belongs to the bold element.
    QString text;
    // Outermost first, so the last name is the parent; empty for the root.
    QStringList ancestors;
};

// Every element of the document in document order; `ok` false when it is not well-formed XML.
inline QList<Element> elementsOf(const QByteArray &xml, bool *ok = nullptr)
{
    QList<Element> out;
    // Indexes into `out` of the elements still open, innermost last. They are indexes and not
    // pointers because appending to `out` can move its elements.
    QList<qsizetype> open;
    QStringList path;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            Element e;
            e.name = reader.qualifiedName().toString();
            for (const QXmlStreamAttribute &a : reader.attributes()) {
                e.attributes.insert(a.qualifiedName().toString(), a.value().toString());
            }
            // Copied before the element's own name is pushed, so it does not count as its own
            // ancestor.
            e.ancestors = path;
            path << e.name;
            open << out.size();
            out << e;
        } else if (reader.isCharacters() && !open.isEmpty()) {
            out[open.last()].text += reader.text().toString();
        } else if (reader.isEndElement()) {
            path.removeLast();
            open.removeLast();
        }
    }
    // An XML error also makes atEnd() true, so the loop ends there and the elements met before the
    // error are still returned.
    if (ok) {
        *ok = !reader.hasError();
    }
    return out;
}

// Compares the whole qualified name, prefix included: "title" does not find "dc:title".
inline QList<Element> named(const QList<Element> &elements, const QString &name)
{
    QList<Element> out;
    for (const Element &e : elements) {
        if (e.name == name) {
            out << e;
        }
    }
    return out;
}

// The entries of a zip file in their order, with their bytes, method and local extra-field size.
struct ZipEntry {
    QString name;
    QByteArray bytes;
    // -1 marks an unset value, since 0 is a real zip method (stored).
    int method = -1;
    uLong extraSize = 0;
    uLong flag = 0;
};

inline QList<ZipEntry> readZip(const QString &path)
{
    QList<ZipEntry> entries;
    unzFile zip = unzOpen(QFile::encodeName(path).constData());
    // A file that cannot be opened gives the same empty list as an archive without entries.
    if (!zip) {
        return entries;
    }
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info info{};
        char name[1024] = {};
        unzGetCurrentFileInfo(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        ZipEntry entry;
        entry.name = QString::fromUtf8(name);
        entry.method = int(info.compression_method);
        entry.extraSize = info.size_file_extra;
        entry.flag = info.flag;
        if (unzOpenCurrentFile(zip) == UNZ_OK) {
            QByteArray buffer(int(info.uncompressed_size), '\0');
            const int read = unzReadCurrentFile(zip, buffer.data(), unsigned(buffer.size()));
            // A negative count is an error code and becomes empty bytes; a short read drops the
            // zero padding. The entry is listed even when its content could not be opened.
            entry.bytes = buffer.left(qMax(0, read));
            unzCloseCurrentFile(zip);
        }
        entries << entry;
    }
    unzClose(zip);
    return entries;
}

// A library on disk: category A (ordered by title) with a1 and a2, B below A without documents and
// C below B with c1; a1 holds an entity, a raw <br> and an image whose file name has a space; a
// document with math and one with a PNG outside the category.
class EpubLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        libPath = home(QStringLiteral("lib-%1").arg(++s_libraries));
        // Creating docs also creates the library folder that the database file goes into. A failed
        // ASSERT leaves SetUp at once, before the manager is made.
        ASSERT_TRUE(QDir().mkpath(libPath + QStringLiteral("/docs")));
        ASSERT_TRUE(LibrarySchema::createDatabase(libPath + QStringLiteral("/mainlib.db")));
        manager = std::make_shared<KPLDBManager>(libPath + QStringLiteral("/mainlib.db"));
        // Parents come first, because each child stores the id its parent was given.
        catA = addCat(QStringLiteral("A"), 0, 1, KPLListOrderTypeTitleAsc);
        catB = addCat(QStringLiteral("B"), catA, 1);
        catC = addCat(QStringLiteral("C"), catB, 1);
        // Added in the opposite order of their titles, so the title order shows.
        a2 = addDoc({catA}, "# Second page\n\nPlain.\n");
        a1 = addDoc({catA}, "# First & \\<page>\n\nCopyright &copy; here<br>next line.\n\n"
                            "![pic](media/ID/my%20pic.png)\n");
        // The name on disk has a real space where the Markdown link has %20. The path needs the
        // new id, so the image is written after addDoc returns.
        writeFile(QStringLiteral("docs/media/%1/my pic.png").arg(a1), pngBytes());
        c1 = addDoc({catC}, "# Inside C\n\nDeep.\n");
        math = addDoc({}, "# Math\n\n$$x^2+1$$\n");
        png = addDoc({}, "# Picture\n\n![p](media/ID/p.png)\n");
        writeFile(QStringLiteral("docs/media/%1/p.png").arg(png), pngBytes());
    }

    // Stands in for MathJax: each formula a square, with the attributes and extras MathJax's SVG
    // carries; the formulas of every call are noted.
    KPLEpubBookBuilder::MathTypesetter standInTypesetter() const
    {
        // The lambda holds its own shared pointer to the call list, so it can append from a const
        // method and does not depend on the fixture object.
        return [calls = typesetCalls](const QList<EpubXhtml::Formula> &formulas) {
            calls->append(formulas);
            QStringList svgs;
            for (const EpubXhtml::Formula &f : formulas) {
                // Widths of 9ex and 4ex tell display formulas from inline ones. The TeX is escaped
                // to keep the SVG well-formed, and filled in last so that a percent sign in it is
                // not taken for a placeholder.
                svgs << QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                                       "width=\"%1ex\" height=\"2.5ex\" style=\"vertical-align: -0.5ex;\" viewBox=\"0 -750 1000 "
                                       "1000\" role=\"img\" focusable=\"false\" aria-labelledby=\"t\"><title id=\"t\">%2</title>"
                                       "<g stroke=\"currentColor\" fill=\"currentColor\" transform=\"scale(1,-1)\">"
                                       "<path d=\"M0 0h900v700h-900z\" stroke-width=\"1\"/></g></svg>")
                            .arg(f.display ? 9 : 4)
                            .arg(f.tex.toHtmlEscaped());
            }
            return svgs;
        };
    }

    // A parent of 0 makes a top-level category. Failures are reported with EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    qint64 addCat(const QString &name, qint64 parent, qint64 sort, quint64 sortType = 0)
    {
        KPLDBCat cat;
        cat.setUuid(DocumentId::mint());
        cat.setPid(parent);
        cat.setName(name);
        cat.setCatType(parent ? KPLCatTypeSubCategory : KPLCatTypeGeneral);
        cat.setSort(sort);
        cat.setSortType(sortType);
        EXPECT_TRUE(manager->insertItemDBCat(cat));
        return cat.uuid();
    }

    // With no categories the document is left unlinked. Null text writes no file, while empty but
    // non-null text writes an empty one.
    qint64 addDoc(const QList<qint64> &cats, const QByteArray &text, qint64 dateArt = 0)
    {
        KPLDBArticle art;
        art.setUuid(DocumentId::mint());
        art.setState(KPLArticleStateNormal);
        art.setSort(art.uuid());
        // A date of 0 means the next counter value, so the first default is 1700000001 and later
        // documents get later dates.
        art.setDateArt(dateArt ? dateArt : 1700000000 + ++s_dates);
        art.setDateAdd(art.dateArt());
        art.setDateModif(art.dateArt());
        EXPECT_TRUE(manager->insertItemDBArticle(art));
        if (!cats.isEmpty()) {
            EXPECT_TRUE(manager->updateDBArticleWithCatIIDS(art.uuid(), cats));
        }
        if (!text.isNull()) {
            rewrite(art.uuid(), text);
        }
        return art.uuid();
    }

    // Replaces the ID placeholder, as the id is not known when the text is written: for document
    // 57, media/ID/p.png becomes media/57/p.png. Calling it again replaces the document's text.
    void rewrite(qint64 uuid, QByteArray text)
    {
        text.replace("media/ID/", "media/" + QByteArray::number(uuid) + "/");
        writeFile(QStringLiteral("docs/%1.md").arg(uuid), text);
    }

    // A failed ASSERT here ends only this helper; the caller carries on with the test marked as
    // failed.
    void writeFile(const QString &relative, const QByteArray &bytes)
    {
        ASSERT_TRUE(VornTest::writeFile(QDir(libPath).filePath(relative), bytes));
    }

    KPLEpubBookBuilder::Options options(int exportType) const
    {
        KPLEpubBookBuilder::Options o;
        o.exportType = exportType;
        o.dbManager = manager;
        o.libraryDocsPath = libPath + QStringLiteral("/docs");
        o.workFolder = home(QStringLiteral("work"));
        o.bookPath = home(QStringLiteral("book.epub"));
        o.styleSheetPath = ResourceFolder::filePath(QStringLiteral("epub.css"));
        o.mathTypesetter = standInTypesetter();
        o.language = QStringLiteral("en-GB");
        o.isEnableMath = true;
        return o;
    }

    // Takes the options by value, so a test can change a copy before the build. The null QImage
    // means no cover picture is supplied.
    KPLEpubBookBuilder::Result build(KPLEpubBookBuilder::Options o, const QString &name = QStringLiteral("Book"),
                                     const QString &author = QStringLiteral("Author"))
    {
        KPLEpubBookBuilder builder(std::move(o));
        return builder.buildEpubBookWithName(name, author, QImage());
    }

    // Looks in the folder set by options(), so it does not follow a test that changes workFolder.
    QByteArray work(const QString &relative) const
    {
        return VornTest::readFile(QDir(home(QStringLiteral("work"))).filePath(relative));
    }

    static QString page(qint64 uuid) { return QStringLiteral("%1.html").arg(uuid); }

    // Static, so the numbering runs on from test to test within one process.
    inline static int s_libraries = 0;
    inline static int s_dates = 0;
    QString libPath;
    std::shared_ptr<QList<QList<EpubXhtml::Formula>>> typesetCalls = std::make_shared<QList<QList<EpubXhtml::Formula>>>();
    std::shared_ptr<KPLDBManager> manager;
    qint64 catA = 0, catB = 0, catC = 0;
    qint64 a1 = 0, a2 = 0, c1 = 0, math = 0, png = 0;
};

} // namespace EpubTest

// EPUB books built from a small library: the package files, the table of contents, the reading
// order, escaping, math, media, the cover and the failures that leave no book.
#include "tests/export/epub/EpubFixture.h"

#include "library/KPLLibraryListDataItem.h"
#include "librarydb/OtherMedia.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

using namespace EpubTest;

namespace {

QStringList spineOf(const QByteArray &opf)
{
    QStringList ids;
    for (const Element &e : named(elementsOf(opf), QStringLiteral("itemref"))) {
        ids << e.attributes.value(QStringLiteral("idref"));
    }
    return ids;
}

// Manifest: href -> element.
QHash<QString, Element> manifestOf(const QByteArray &opf)
{
    QHash<QString, Element> items;
    for (const Element &e : named(elementsOf(opf), QStringLiteral("item"))) {
        items.insert(e.attributes.value(QStringLiteral("href")), e);
    }
    return items;
}

QString idOfHref(const QByteArray &opf, const QString &href)
{
    return manifestOf(opf).value(href).attributes.value(QStringLiteral("id"));
}

QString textOf(const QByteArray &xml, const QString &name)
{
    const QList<Element> found = named(elementsOf(xml), name);
    return found.isEmpty() ? QStringLiteral("<none>") : found.first().text;
}

QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(folder).relativeFilePath(it.next());
    }
    files.sort();
    return files;
}

} // namespace

class EpubBookBuilderTest : public EpubLibrary
{
protected:
    KPLLibraryListDataItemPtr row(qint64 uuid)
    {
        auto art = manager->itemDBArticleWithUUID(uuid);
        EXPECT_TRUE(art.has_value());
        KPLLibraryListDataItemPtr item = KPLLibraryListDataItem::LibraryListDataItemWithDBArticle(
            std::make_shared<const KPLDBArticle>(art.value_or(KPLDBArticle())), *manager);
        item->setupTitleAndContentWithFileURL(QUrl::fromLocalFile(QStringLiteral("%1/docs/%2.md").arg(libPath).arg(uuid)));
        return item;
    }

    KPLEpubBookBuilder::Result buildRows(const QList<qint64> &ids, const QString &name = QStringLiteral("Book"),
                                         const QString &author = QStringLiteral("Author"))
    {
        KPLEpubBookBuilder::Options o = options(KPLEpubBookBuilder::ExportListItems);
        for (qint64 id : ids) {
            o.listItems << row(id);
        }
        return build(o, name, author);
    }

    KPLEpubBookBuilder::Result buildCategory(qint64 cat)
    {
        KPLEpubBookBuilder::Options o = options(KPLEpubBookBuilder::ExportCategory);
        o.categoryUUID = cat;
        return build(o);
    }
};

TEST_F(EpubBookBuilderTest, CategoryBookNestsSubCategoriesInTheTableOfContentsAndListsEveryFile)
{
    const KPLEpubBookBuilder::Result r = buildCategory(catA);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.pages, 3);
    EXPECT_TRUE(r.problems.isEmpty()) << r.problems.join('\n').toStdString();
    EXPECT_FALSE(r.hasMath);

    // Table of contents: a1, a2 (by title), then C with c1 inside; B has no entry of its own.
    bool ok = false;
    const QList<Element> ncx = elementsOf(work("toc.ncx"), &ok);
    ASSERT_TRUE(ok);
    struct Entry {
        QString label, src, playOrder;
        int depth;
    };
    QList<Entry> entries;
    const QList<Element> points = named(ncx, "navPoint");
    const QList<Element> labels = named(ncx, "text").mid(1); // the first is the document title
    const QList<Element> contents = named(ncx, "content");
    ASSERT_EQ(points.size(), 4);
    ASSERT_EQ(labels.size(), 4);
    for (qsizetype i = 0; i < points.size(); ++i) {
        entries << Entry{labels[i].text, contents[i].attributes.value("src"), points[i].attributes.value("playOrder"),
                         int(points[i].ancestors.count("navPoint"))};
        EXPECT_TRUE(QRegularExpression("^[A-Za-z][-A-Za-z0-9_.]*$").match(points[i].attributes.value("id")).hasMatch())
            << points[i].attributes.value("id").toStdString();
    }
    const auto expect = [&](int i, const QString &label, qint64 doc, const QString &playOrder, int depth) {
        SCOPED_TRACE(label.toStdString());
        EXPECT_EQ(entries[i].label, label);
        EXPECT_EQ(entries[i].src, page(doc));
        EXPECT_EQ(entries[i].playOrder, playOrder);
        EXPECT_EQ(entries[i].depth, depth);
    };
    expect(0, "First & <page>", a1, "1", 0);
    expect(1, "Second page", a2, "2", 0);
    expect(2, "C", c1, "3", 0); // takes the place of the page it opens
    expect(3, "Inside C", c1, "3", 1);

    // One identifier for the package and the table of contents.
    const QByteArray opf = work("content.opf");
    elementsOf(opf, &ok);
    ASSERT_TRUE(ok);
    QString uid;
    for (const Element &e : named(ncx, "meta")) {
        if (e.attributes.value("name") == "dtb:uid") {
            uid = e.attributes.value("content");
        }
    }
    EXPECT_FALSE(uid.isEmpty());
    EXPECT_EQ(textOf(opf, "dc:identifier"), uid);
    EXPECT_EQ(textOf(opf, "dc:language"), "en-GB");
    EXPECT_EQ(named(ncx, "ncx").first().attributes.value("xml:lang"), "en-GB");

    // Manifest: every file of the book but the container's own, each once with its type; no
    // EPUB 3 properties; no MathJax without math.
    const QHash<QString, Element> manifest = manifestOf(opf);
    QStringList listed;
    for (auto it = manifest.cbegin(); it != manifest.cend(); ++it) {
        listed << QUrl::fromPercentEncoding(it.key().toUtf8());
        EXPECT_FALSE(it->attributes.contains("properties")) << it.key().toStdString();
    }
    listed.sort();
    QStringList files = filesBelow(home("work"));
    files.removeAll("mimetype");
    files.removeAll("META-INF/container.xml");
    files.removeAll("content.opf");
    EXPECT_EQ(listed, files);
    const QString picture = QStringLiteral("media/%1/my%20pic.png").arg(a1);
    EXPECT_EQ(manifest.value(picture).attributes.value("media-type"), "image/png");
    EXPECT_EQ(manifest.value("cover.jpg").attributes.value("media-type"), "image/jpeg");
    EXPECT_EQ(manifest.value("style.css").attributes.value("media-type"), "text/css");
    EXPECT_EQ(manifest.value("SUMMARY.html").attributes.value("id"), "htmlpage0");
    EXPECT_FALSE(QFileInfo::exists(home("work/asset")));

    // Reading order: title page, contents, then the pages as the contents list them.
    EXPECT_EQ(spineOf(opf), (QStringList{"titlepage", "htmlpage0", idOfHref(opf, page(a1)), idOfHref(opf, page(a2)),
                                         idOfHref(opf, page(c1))}));

    // Pages are XHTML: entities as characters, void elements closed, the image's address as the
    // manifest writes it, one language attribute.
    for (const QString &file : {page(a1), page(a2), page(c1), QStringLiteral("SUMMARY.html"),
                                QStringLiteral("titlepage.xhtml")}) {
        SCOPED_TRACE(file.toStdString());
        const QList<Element> xhtml = elementsOf(work(file), &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(named(xhtml, "html").first().attributes.value("xml:lang"), "en-GB");
        EXPECT_FALSE(named(xhtml, "html").first().attributes.contains("lang"));
    }
    const QString first = QString::fromUtf8(work(page(a1)));
    EXPECT_TRUE(first.contains(QStringLiteral("Copyright \u00a9 here<br />next line.")));
    EXPECT_EQ(named(elementsOf(work(page(a1))), "img").first().attributes.value("src"), picture);
    EXPECT_EQ(textOf(work(page(a1)), "title"), "First & <page>");

    // The contents page nests C's pages under C.
    const QList<Element> summary = elementsOf(work("SUMMARY.html"));
    QStringList links;
    for (const Element &a : named(summary, "a")) {
        links << QString::number(a.ancestors.count("ul")) + ":" + a.text;
    }
    EXPECT_EQ(links, (QStringList{"1:First & <page>", "1:Second page", "1:C", "2:Inside C"}));
}

TEST_F(EpubBookBuilderTest, BookFileHoldsTheWorkFolderWithTheMimetypeFirstStoredWithoutExtraField)
{
    ASSERT_TRUE(buildCategory(catA).ok);
    const QList<ZipEntry> entries = readZip(home("book.epub"));
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries.first().name, "mimetype");
    EXPECT_EQ(entries.first().method, 0);
    EXPECT_EQ(entries.first().extraSize, 0u);
    EXPECT_EQ(entries.first().bytes, "application/epub+zip");
    // The local header itself: name right after the 30 bytes, no extra field.
    const QByteArray head = VornTest::readFile(home("book.epub")).left(38);
    EXPECT_EQ(head.mid(30, 8), "mimetype");
    EXPECT_EQ(head.at(28), 0);
    EXPECT_EQ(head.at(29), 0);

    QStringList names;
    for (const ZipEntry &e : entries.mid(1)) {
        names << e.name;
        EXPECT_EQ(e.method, 8) << e.name.toStdString();
        EXPECT_EQ(e.bytes, work(e.name)) << e.name.toStdString();
    }
    QStringList files = filesBelow(home("work"));
    files.removeAll("mimetype");
    EXPECT_EQ(names, files); // sorted, as the work folder's files
}

TEST_F(EpubBookBuilderTest, NamesAndTitlesAreEscapedOnceEverywhere)
{
    const QString name = QStringLiteral("Tom & <Jerry>");
    const QString author = QStringLiteral("\"Q\" & 'A'");
    ASSERT_TRUE(buildRows({a1, a2}, name, author).ok);
    const QByteArray opf = work("content.opf");
    EXPECT_EQ(textOf(opf, "dc:title"), name);
    EXPECT_EQ(textOf(opf, "dc:creator"), author);
    EXPECT_EQ(textOf(opf, "dc:publisher"), author);
    EXPECT_EQ(textOf(work("toc.ncx"), "text"), name);
    EXPECT_EQ(textOf(work("SUMMARY.html"), "title"), name);
    for (const QString &file : {QStringLiteral("content.opf"), QStringLiteral("toc.ncx"), QStringLiteral("SUMMARY.html")}) {
        EXPECT_TRUE(work(file).contains("Tom &amp; &lt;Jerry&gt;")) << file.toStdString();
        EXPECT_FALSE(work(file).contains("&amp;amp;")) << file.toStdString();
    }
    // A document title is escaped once in the contents, the table of contents and its page.
    EXPECT_TRUE(work("toc.ncx").contains("First &amp; &lt;page&gt;"));
    EXPECT_TRUE(work("SUMMARY.html").contains(">First &amp; &lt;page&gt;</a>"));
}

TEST_F(EpubBookBuilderTest, ReadingOrderHoldsTheContentsPageOnlyForSeveralDocuments)
{
    struct Case {
        const char *what;
        int type;
        QList<qint64> docs;
        bool contentsInSpine;
    } cases[] = {
        {"one library document", KPLEpubBookBuilder::ExportDocument, {a2}, false},
        {"one row", KPLEpubBookBuilder::ExportListItems, {a2}, false},
        {"two rows in their order", KPLEpubBookBuilder::ExportListItems, {a2, a1}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        KPLEpubBookBuilder::Options o = options(c.type);
        if (c.type == KPLEpubBookBuilder::ExportDocument) {
            o.documentUUID = c.docs.first();
        } else {
            for (qint64 id : c.docs) {
                o.listItems << row(id);
            }
        }
        const KPLEpubBookBuilder::Result r = build(o);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.pages, c.docs.size());
        const QByteArray opf = work("content.opf");
        QStringList spine{"titlepage"};
        if (c.contentsInSpine) {
            spine << "htmlpage0";
        }
        for (qint64 id : c.docs) {
            spine << idOfHref(opf, page(id));
        }
        EXPECT_EQ(spineOf(opf), spine);
        EXPECT_EQ(idOfHref(opf, "SUMMARY.html"), "htmlpage0");
        EXPECT_EQ(idOfHref(opf, page(c.docs.first())), "htmlpage1");
    }
}

TEST_F(EpubBookBuilderTest, FormulasAreTypesetIntoPicturesAndTheBookCarriesNoScripts)
{
    rewrite(math, "# Math\n\nInline $a < b$ and\n\n$$x^2+1$$\n\n`\\(code\\)`\n");
    const KPLEpubBookBuilder::Result r = buildRows({math, png});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.hasMath);
    EXPECT_TRUE(r.problems.isEmpty()) << r.problems.join(QLatin1Char('\n')).toStdString();
    // One call for the page with math, with its formulas in reading order; code keeps its text.
    ASSERT_EQ(typesetCalls->size(), 1);
    EXPECT_EQ(typesetCalls->first(), (QList<EpubXhtml::Formula>{{QStringLiteral("a < b"), false},
                                                                {QStringLiteral("x^2+1"), true}}));

    // No MathJax, no scripts: each formula is a picture whose alternative text is its TeX.
    EXPECT_FALSE(QFileInfo::exists(home(QStringLiteral("work/asset"))));
    const QByteArray opf = work("content.opf");
    const QHash<QString, Element> manifest = manifestOf(opf);
    for (const char *svg : {"math/formula-1.svg", "math/formula-2.svg"}) {
        EXPECT_EQ(manifest.value(svg).attributes.value("media-type"), "image/svg+xml") << svg;
    }
    for (const Element &item : manifest) {
        EXPECT_FALSE(item.attributes.value("href").endsWith(".js")) << item.attributes.value("href").toStdString();
    }
    EXPECT_EQ(manifest.value(QStringLiteral("media/%1/p.png").arg(png)).attributes.value("media-type"), "image/png");
    EXPECT_FALSE(opf.contains("properties"));
    bool ok = false;
    const QList<Element> body = elementsOf(work(page(math)), &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(named(body, "script").isEmpty());
    const QList<Element> images = named(body, "img");
    ASSERT_EQ(images.size(), 2);
    EXPECT_EQ(images[0].attributes.value("src"), "math/formula-1.svg");
    EXPECT_EQ(images[0].attributes.value("alt"), "a < b");
    EXPECT_EQ(images[0].attributes.value("style"), "width: 4ex; height: 2.5ex; vertical-align: -0.5ex");
    EXPECT_EQ(images[1].attributes.value("src"), "math/formula-2.svg");
    EXPECT_EQ(images[1].attributes.value("alt"), "x^2+1");
    EXPECT_EQ(images[1].ancestors.last(), "span");
    EXPECT_TRUE(work(page(math)).contains("<code>\\(code\\)</code>"));

    // The pictures are SVG that draws and nothing else.
    const QList<Element> svg = elementsOf(work("math/formula-1.svg"), &ok);
    EXPECT_TRUE(ok);
    ASSERT_FALSE(svg.isEmpty());
    EXPECT_EQ(svg.first().name, "svg");
    EXPECT_TRUE(work("math/formula-1.svg").contains("<svg xmlns=\"http://www.w3.org/2000/svg\""));
    for (const char *gone : {"role", "focusable", "aria-labelledby", "style"}) {
        EXPECT_FALSE(svg.first().attributes.contains(gone)) << gone;
    }
    EXPECT_FALSE(work(page(png)).contains("math/"));
}

TEST_F(EpubBookBuilderTest, FormulasThatCouldNotBeTypesetStayTexAndAreReported)
{
    KPLEpubBookBuilder::Options o = options(KPLEpubBookBuilder::ExportListItems);
    o.listItems << row(math);
    o.mathTypesetter = [](const QList<EpubXhtml::Formula> &formulas) { return QStringList(formulas.size(), QString()); };
    const KPLEpubBookBuilder::Result r = build(o);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_EQ(r.problems.size(), 1);
    EXPECT_TRUE(r.problems.first().contains(QStringLiteral("could not be typeset"))) << r.problems.first().toStdString();
    EXPECT_TRUE(work(page(math)).contains("\\[x^2+1\\]"));
    EXPECT_FALSE(work(page(math)).contains("<img"));
    EXPECT_FALSE(QFileInfo::exists(home(QStringLiteral("work/math"))));
    EXPECT_FALSE(work("content.opf").contains("math/"));
}

TEST_F(EpubBookBuilderTest, AFormulaProblemNamesTheDocumentByAShortTitle)
{
    // A first line of 2,000 formulas: the title the list reads is all of it.
    QByteArray line;
    for (int i = 0; i < 2000; ++i) {
        line += "$x_{" + QByteArray::number(i) + "}$ ";
    }
    const qint64 formulas = addDoc({}, line + "\n\nText.\n");
    KPLEpubBookBuilder::Options o = options(KPLEpubBookBuilder::ExportListItems);
    o.listItems << row(formulas);
    o.mathTypesetter = [](const QList<EpubXhtml::Formula> &list) { return QStringList(list.size(), QString()); };
    const KPLEpubBookBuilder::Result r = build(o);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_EQ(r.problems.size(), 1);
    const QString problem = r.problems.first();
    EXPECT_TRUE(problem.startsWith(QStringLiteral("2000 of the formulas in “x_{0} x_{1}"))) << problem.toStdString();
    EXPECT_TRUE(problem.contains(QStringLiteral("…”"))) << problem.toStdString();
    EXPECT_LT(problem.size(), 150) << problem.toStdString();
}

TEST_F(EpubBookBuilderTest, EntriesPointAtPagesThatWereMadeAndADocumentGetsOnePage)
{
    // C's first document by title can't be read; a2 is also filed in C.
    const qint64 unreadable = addDoc({catC}, QByteArray());
    ASSERT_TRUE(manager->updateDBArticleWithCatIIDS(a2, {catA, catC}));
    const KPLEpubBookBuilder::Result r = buildCategory(catA);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.pages, 3);
    EXPECT_EQ(r.problems.size(), 1) << r.problems.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(home("work/" + page(unreadable))));

    const QList<Element> ncx = elementsOf(work("toc.ncx"));
    QStringList srcs;
    for (const Element &e : named(ncx, "content")) {
        srcs << e.attributes.value("src");
    }
    EXPECT_EQ(srcs, (QStringList{page(a1), page(a2), page(c1), page(c1)}));
    EXPECT_EQ(work("content.opf").count(page(a2).toUtf8()), 1);
}

TEST_F(EpubBookBuilderTest, ABookWithoutPagesIsNotMadeAndTheEarlierBookStays)
{
    ASSERT_TRUE(buildRows({a2}).ok);
    const QByteArray earlier = VornTest::readFile(home("book.epub"));
    ASSERT_FALSE(earlier.isEmpty());

    const qint64 gone = addDoc({}, QByteArray()); // no file
    KPLEpubBookBuilder::Options notInLibrary = options(KPLEpubBookBuilder::ExportDocument);
    notInLibrary.documentUUID = 0;
    KPLEpubBookBuilder::Options missingCategory = options(KPLEpubBookBuilder::ExportCategory);
    missingCategory.categoryUUID = 17000000000999;
    KPLEpubBookBuilder::Options noLibrary = options(KPLEpubBookBuilder::ExportDocument);
    noLibrary.documentUUID = a2;
    noLibrary.dbManager = std::make_shared<KPLDBManager>(home("nowhere/mainlib.db"));

    const KPLEpubBookBuilder::Result rows = buildRows({gone});
    EXPECT_EQ(rows.problems.size(), 1);
    for (const KPLEpubBookBuilder::Result &r : {rows, build(notInLibrary), build(missingCategory), build(noLibrary)}) {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.pages, 0);
        EXPECT_FALSE(r.error.isEmpty());
    }
    EXPECT_EQ(VornTest::readFile(home("book.epub")), earlier);
}

TEST_F(EpubBookBuilderTest, ARowThatIsALinkOutOfTheLibraryGetsNoPageAndIsReported)
{
    const QString secret = home(QStringLiteral("secret.txt"));
    ASSERT_TRUE(VornTest::writeFile(secret, "# Secret title\n\nsecret content\n"));
    const qint64 linked = addDoc({}, QByteArray());
    ASSERT_TRUE(QFile::link(secret, QStringLiteral("%1/docs/%2.md").arg(libPath).arg(linked)));

    const KPLEpubBookBuilder::Result r = buildRows({a2, linked});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.pages, 1);
    ASSERT_EQ(r.problems.size(), 1);
    EXPECT_TRUE(r.problems[0].endsWith(QStringLiteral("could not be read: it is a link to a file outside the library")))
        << r.problems[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(home("work/" + page(linked))));
    QDirIterator files(home(QStringLiteral("work")), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QByteArray bytes = VornTest::readFile(files.next());
        EXPECT_FALSE(bytes.contains("Secret") || bytes.contains("secret content")) << files.filePath().toStdString();
    }
}

TEST_F(EpubBookBuilderTest, DrawnCoverIsTheSameJpegForTheSameTextsAndTransparencyTurnsWhite)
{
    ASSERT_TRUE(buildRows({a2}, "Name", "Author").ok);
    const QByteArray first = work("cover.jpg");
    const QImage image = QImage::fromData(first, "JPEG");
    EXPECT_EQ(image.size(), QSize(900, 1180));
    ASSERT_TRUE(buildRows({a1}, "Name", "Author").ok);
    EXPECT_EQ(work("cover.jpg"), first);
    ASSERT_TRUE(buildRows({a1}, "Name", "Another").ok);
    EXPECT_NE(work("cover.jpg"), first);

    QImage clear(20, 10, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    const QImage flat = QImage::fromData(KPLEpubBookBuilder::coverJpegData(clear), "JPEG");
    ASSERT_FALSE(flat.isNull());
    EXPECT_GT(qGray(flat.pixel(5, 5)), 245);
}

TEST_F(EpubBookBuilderTest, WorkFolderIsEmptiedWithoutFollowingLinks)
{
    const QString keep = home("keep/file.txt");
    ASSERT_TRUE(VornTest::writeFile(keep, "kept"));
    ASSERT_TRUE(VornTest::writeFile(home("work/stale/old.html"), "old"));
    ASSERT_TRUE(QFile::link(home("keep"), home("work/outside")));
    ASSERT_TRUE(buildRows({a2}).ok);
    EXPECT_FALSE(QFileInfo::exists(home("work/stale")));
    EXPECT_FALSE(QFileInfo(home("work/outside")).isSymLink());
    EXPECT_EQ(VornTest::readFile(keep), "kept");
}

TEST_F(EpubBookBuilderTest, BorrowedImagesComeAlongOnlyFromTheMediaFolders)
{
    writeFile(QStringLiteral("docs/media/%1/shared.png").arg(png), pngBytes());
    writeFile(QStringLiteral("docs/images/loose.png"), pngBytes());
    KPLDBArticle art = *manager->itemDBArticleWithUUID(a2);
    art.setOtherMedia(OtherMedia::encode({QStringLiteral("media/%1/shared.png").arg(png), QStringLiteral("images/loose.png")}));
    ASSERT_TRUE(manager->saveItemDBArticle(art));
    ASSERT_TRUE(buildRows({a2}).ok);
    EXPECT_TRUE(manifestOf(work("content.opf")).contains(QStringLiteral("media/%1/shared.png").arg(png)));
    EXPECT_FALSE(QFileInfo::exists(home("work/images/loose.png")));
}

// A link leads only to what the book holds: a page of the book (with an element of the id its
// fragment names) or a web or mail address. Any other link keeps its text and loses the link.
TEST_F(EpubBookBuilderTest, LinksToWhatTheBookDoesNotHoldBecomeText)
{
    const QByteArray readme = "# Read me\n\n## Install\n\n"
                              "[install](INSTALL.md) [part](#discussion) [here](#toc_1) [top](#) "
                              "[a2](" + page(a2).toUtf8() + "#toc_0) [a2 nowhere](" + page(a2).toUtf8() + "#toc_9) "
                              "[up](../" + page(a2).toUtf8() + ") [root](/etc/passwd) [file](file:///etc/passwd) "
                              "[ftp](ftp://example.org/f) [web](https://example.org/a#b) [mail](mailto:a@example.org) "
                              "<hr@company.com> [pic](media/ID/p.png)\n\n<a id=\"kept\" href=\"gone.md\">named</a>\n";
    rewrite(a1, readme);
    writeFile(QStringLiteral("docs/media/%1/p.png").arg(a1), pngBytes());
    const KPLEpubBookBuilder::Result r = buildRows({a1, a2});
    ASSERT_TRUE(r.ok) << r.error.toStdString();

    bool wellFormed = false;
    const QList<Element> anchors = named(elementsOf(work(page(a1)), &wellFormed), QStringLiteral("a"));
    ASSERT_TRUE(wellFormed);
    QStringList links;
    QStringList texts;
    for (const Element &a : anchors) {
        texts << a.text;
        if (a.attributes.contains(QStringLiteral("href"))) {
            links << a.attributes.value(QStringLiteral("href"));
        }
    }
    EXPECT_EQ(links, (QStringList{"#toc_1", "#", page(a2) + "#toc_0", "https://example.org/a#b",
                                  "mailto:a@example.org", "mailto:hr@company.com"}));
    EXPECT_EQ(texts, (QStringList{"install", "part", "here", "top", "a2", "a2 nowhere", "up", "root", "file", "ftp",
                                  "web", "mail", "hr@company.com", "pic", "named"}));
    EXPECT_TRUE(work(page(a1)).contains("<a id=\"kept\">named</a>"));
}

// A picture shows only when the book holds its file: web badges and missing files give way to
// their alternative text.
TEST_F(EpubBookBuilderTest, PicturesTheBookDoesNotHoldGiveWayToTheirText)
{
    rewrite(a1, "# Badges\n\n"
                "[![Build status](https://img.shields.io/badge/build-passing-green.svg)](https://example.org/) "
                "![here](media/ID/p.png) ![gone](media/ID/gone.png) ![outside](../outside.png) "
                "<img src=\"//example.org/x.png\" alt=\"protocol-relative\"> <img src=\"media/ID/p.png?v=2\" alt=\"query\"> "
                "<img src=\"https://example.org/no-text.png\"> end\n");
    writeFile(QStringLiteral("docs/media/%1/p.png").arg(a1), pngBytes());
    const KPLEpubBookBuilder::Result r = buildRows({a1});
    ASSERT_TRUE(r.ok) << r.error.toStdString();

    bool wellFormed = false;
    const QList<Element> elements = elementsOf(work(page(a1)), &wellFormed);
    ASSERT_TRUE(wellFormed);
    const QList<Element> images = named(elements, QStringLiteral("img"));
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images.first().attributes.value(QStringLiteral("src")), QStringLiteral("media/%1/p.png").arg(a1));
    const QList<Element> paragraphs = named(elements, QStringLiteral("p"));
    ASSERT_EQ(paragraphs.size(), 1);
    EXPECT_EQ(paragraphs.first().text.simplified(), "gone outside protocol-relative query end");
    const QList<Element> links = named(elements, QStringLiteral("a"));
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links.first().text, "Build status");
}

// The table of contents, the contents page and each page's title name a document by the text its
// page shows for its title line, not by the line's Markdown.
TEST_F(EpubBookBuilderTest, TitlesAreListedAsTheirPagesShowThem)
{
    const struct {
        const char *line;
        const char *shown;
    } cases[] = {
        {"# [![Build status](https://ci.example.org/badge.svg)](https://ci.example.org/build)", "Build status"},
        {"# [libcbor](https://github.com/PJK/libcbor) for *C*", "libcbor for C"},
        {"Notes on `std::map<K, V>` &amp; <b>more</b>", "Notes on std::map<K, V> & more"},
        {"## C#", "C#"},
        {"# Spaces $L^2$ and $x_1 * y_2$", "Spaces L^2 and x_1 * y_2"},
        {"# ![](https://ci.example.org/badge.svg)", "Untitled"},
    };
    QList<qint64> ids;
    for (const auto &c : cases) {
        ids << addDoc({}, QByteArray(c.line) + "\n\nText.\n");
    }
    const KPLEpubBookBuilder::Result r = buildRows(ids);
    ASSERT_TRUE(r.ok) << r.error.toStdString();

    const QList<Element> labels = named(elementsOf(work("toc.ncx")), "text").mid(1); // the first is the book's
    const QList<Element> entries = named(elementsOf(work("SUMMARY.html")), "a");
    ASSERT_EQ(labels.size(), std::size(cases));
    ASSERT_EQ(entries.size(), std::size(cases));
    for (qsizetype i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(cases[i].line);
        const QString shown = QString::fromUtf8(cases[i].shown);
        EXPECT_EQ(labels[i].text, shown);
        EXPECT_EQ(entries[i].text, shown);
        EXPECT_EQ(textOf(work(page(ids[i])), "title"), shown);
    }
}

TEST(EpubBookPieces, ListOrdersSortByTheirKeyAndKeepTiesInOrder)
{
    struct Doc {
        QString title;
        qint64 added, modified, sort;
    };
    // x and z tie on the added date, y and z on the modified date.
    const QList<Doc> docs = {{"x", 200, 10, 2}, {"Y", 100, 30, 3}, {"z", 200, 30, 1}};
    QList<KPLLibraryListDataItemPtr> items;
    for (const Doc &d : docs) {
        KPLDBArticle art;
        art.setUuid(d.sort);
        art.setDateArt(d.added);
        art.setDateModif(d.modified);
        art.setSort(d.sort);
        auto item = KPLLibraryListDataItem::LibraryListDataItemWithDBArticle(std::make_shared<const KPLDBArticle>(art), {}, {});
        item->setTitle(d.title);
        items << item;
    }
    const QHash<quint64, QString> expected = {
        {0, "xzY"}, {1, "Yxz"}, {2, "Yxz"}, {3, "Yxz"}, {4, "zxY"}, {5, "Yzx"}, {6, "xYz"}, {42, "xzY"},
    };
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QList<KPLLibraryListDataItemPtr> sorted = items;
        KPLEpubBookBuilder::sortListItems(sorted, it.key());
        QString order;
        for (const auto &item : sorted) {
            order += item->title();
        }
        EXPECT_EQ(order, it.value()) << "sort type " << it.key();
    }
}

TEST(EpubBookPieces, MediaTypesAndManifestAddresses)
{
    const QList<std::pair<QString, QString>> types = {
        {"js", "application/x-javascript"}, {"png", "image/png"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"},
        {"html", "application/xhtml+xml"}, {"xhtml", "application/xhtml+xml"}, {"gif", "image/gif"},
        {"css", "text/css"}, {"svg", "image/svg+xml"}, {"otf", "application/vnd.ms-opentype"},
        {"ttf", "application/vnd.ms-opentype"}, {"woff", "application/font-woff"},
        // A file without a type the system knows (a LICENSE) is no font.
        {"zzqqx", "application/octet-stream"}, {"", "application/octet-stream"},
    };
    for (const auto &[ext, type] : types) {
        EXPECT_EQ(KPLEpubBookBuilder::mediaTypeWithFileExt(ext), type) << ext.toStdString();
    }
    EXPECT_EQ(KPLEpubBookBuilder::manifestHref("media/1/my pic.png"), "media/1/my%20pic.png");
    EXPECT_EQ(KPLEpubBookBuilder::manifestHref("media/1/caf\u00e9 #1?.png"), "media/1/caf%C3%A9%20%231%3F.png");
    EXPECT_EQ(KPLEpubBookBuilder::manifestHref("media/1/a(1)&b%.png"), "media/1/a(1)%26b%25.png");
}

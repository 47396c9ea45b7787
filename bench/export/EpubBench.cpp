// EPUB book timings in a temporary home, as the export sheet's worker builds them:
//   - a category of 200 documents (about 5 KB of Markdown and one 100 KB PNG each, no math) to a
//     finished book.epub: pages rendered and made well-formed, media copied, package files
//     written, zipped;
//   - the same category with one more document that holds math, whose formulas become pictures in the
//     book.
// Targets on the CI machine: 2.5 s and 6 s.
#include "bench/export/EpubBenchLibrary.h"
#include "bench/support/BenchHome.h"
#include "core/MyPreferences.h"
#include "export/KPLEpubBookBuilder.h"
#include "librarydb/DocumentId.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibrarySchema.h"
#include "platform/ResourceFolder.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

constexpr int kDocuments = 200;

using namespace EpubBenchLibrary;

// A PNG of noise, which does not compress: about 100 KB.
QByteArray noisePng()
{
    QImage image(184, 184, QImage::Format_RGB888);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < image.width() * 3; ++x) {
            line[x] = uchar(random.bounded(256));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// About 5 KB: a title, sections with prose, a list, a table and the document's picture.
QByteArray documentText(int n, qint64 uuid)
{
    QByteArray text = "# Chapter " + QByteArray::number(n) + "\n\n";
    for (int section = 1; section <= 4; ++section) {
        text += "## Section " + QByteArray::number(section) + "\n\n";
        for (int p = 0; p < 3; ++p) {
            text += "Some prose with *emphasis*, **strong words**, `code` and a [link](https://example.org/) "
                    "to fill the page with text a reader would read, sentence after sentence. ";
            text += "It goes on a little longer &amp; ends here.\n\n";
        }
        text += "- one item\n- another item\n\n";
    }
    text += "| a | b |\n|---|---|\n| 1 | 2 |\n\n";
    text += "![picture](media/" + QByteArray::number(uuid) + "/picture.png)\n";
    return text;
}

struct Category {
    Library lib;
    qint64 category = 0;
};

Category makeLibrary(const QString &name, bool withMath)
{
    Category book{newLibrary(name)};
    const Library &lib = book.lib;
    KPLDBCat cat;
    cat.setUuid(DocumentId::mint());
    cat.setName(QStringLiteral("Book"));
    cat.setCatType(KPLCatTypeGeneral);
    cat.setSort(1);
    cat.setSortType(KPLListOrderTypeTitleAsc);
    lib.manager->insertItemDBCat(cat);
    book.category = cat.uuid();
    const QByteArray png = noisePng();
    const int count = kDocuments + (withMath ? 1 : 0);
    for (int n = 1; n <= count; ++n) {
        const qint64 id = addDocument(lib, n);
        lib.manager->updateDBArticleWithCatIIDS(id, {cat.uuid()});
        QByteArray text = documentText(n, id);
        if (n > kDocuments) {
            text = "# Math\n\n$$\\sum_{i=1}^n i = \\frac{n(n+1)}{2}$$\n";
        } else {
            write(QStringLiteral("%1/docs/media/%2/picture.png").arg(lib.path).arg(id), png);
        }
        writeDocument(lib, id, text);
    }
    return book;
}

KPLEpubBookBuilder::Options optionsFor(const Category &book)
{
    KPLEpubBookBuilder::Options options = bookOptions(book.lib);
    options.exportType = KPLEpubBookBuilder::ExportCategory;
    options.categoryUUID = book.category;
    // The book's own work: typesetting in a web page is the web engine's, timed elsewhere.
    options.mathTypesetter = [](const QList<EpubXhtml::Formula> &formulas) {
        return QStringList(formulas.size(), QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4ex\" "
                                                           "height=\"2ex\"><path d=\"M0 0h10v10z\"/></svg>"));
    };
    return options;
}

void buildBook(benchmark::State &state, const Category &book, bool expectMath)
{
    for (auto _ : state) {
        KPLEpubBookBuilder builder(optionsFor(book));
        const KPLEpubBookBuilder::Result result = builder.buildEpubBookWithName(QStringLiteral("Book"),
                                                                                QStringLiteral("Author"), QImage());
        if (!result.ok || result.pages < kDocuments || result.hasMath != expectMath) {
            state.SkipWithError("the book was not made as expected");
            return;
        }
    }
    state.counters["MB"] = double(QFileInfo(homePath(QStringLiteral("book.epub"))).size()) / 1e6;
}

void BM_Category200DocumentsToBook(benchmark::State &state)
{
    static const Category book = makeLibrary(QStringLiteral("plain"), false);
    buildBook(state, book, false);
}
BENCHMARK(BM_Category200DocumentsToBook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Category200DocumentsAndMathToBook(benchmark::State &state)
{
    static const Category book = makeLibrary(QStringLiteral("math"), true);
    buildBook(state, book, true);
}
BENCHMARK(BM_Category200DocumentsAndMathToBook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    BenchHome homeFolder;
    if (!homeFolder.isValid()) {
        return 3;
    }
    home() = &homeFolder.dir;
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("fenwold"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorn"));
    MyPreferences::sharedInstance()->setIsEnableMath(true);
    return runBenchmarks(argc, argv);
}

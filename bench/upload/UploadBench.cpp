// Image upload timings, in a home of their own (settings, library and accounts in a temporary
// folder), against the custom-endpoint stand-in on 127.0.0.1 (tests/standins/image_hosts.py):
//   - one batch of the local-images sheet uploading 100 images (target: within 3 s);
//   - the sheet's rows of a 1 MB library document showing 200 images: render, scan, file checks
//     (target: within 300 ms).
#include "bench/support/BenchHome.h"
#include "tests/support/StandIn.h"

#include "tests/kit/AppDelegateHolder.h"
#include "app/LibraryRegistry.h"
#include "app/KPLDocument.h"
#include "core/MyPreferences.h"
#include "librarydb/LibrarySchema.h"
#include "platform/Bookmark.h"
#include "platform/keychain/MemorySecretStore.h"
#include "upload/KPLImagesUploadRecord.h"
#include "upload/core/KPLImagesUploadServiceManager.h"
#include "upload/KPLLocalImagesUploadWindowController.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr qint64 kDoc = 17000000000001;

QByteArray png(int seed)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(QColor(seed % 256, (seed / 256) % 256, 128));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A library whose document shows `images` images amid prose filling about `bytes` bytes.
struct Library {
    QString root;
    QString document;

    Library(const QString &home, int images, qsizetype bytes)
    {
        root = home + QStringLiteral("/lib");
        const QString media = root + QStringLiteral("/docs/media/%1").arg(kDoc);
        QDir().mkpath(media);
        LibrarySchema::createDatabase(root + QStringLiteral("/mainlib.db"));
        QByteArray text = "# Many images\n\n";
        const QByteArray prose = "A paragraph of prose that fills the document between its images, line after line. ";
        const qsizetype perImage = bytes / images;
        for (int i = 0; i < images; ++i) {
            writeFile(media + QStringLiteral("/image %1.png").arg(i), png(i));
            qsizetype start = text.size();
            while (text.size() - start < perImage) {
                text += prose;
            }
            text += "\n\n![image " + QByteArray::number(i) + "](media/" + QByteArray::number(kDoc) + "/image%20"
                + QByteArray::number(i) + ".png)\n\n";
        }
        document = root + QStringLiteral("/docs/%1.md").arg(kDoc);
        writeFile(document, text);
    }
};

struct Environment {
    BenchHome home; // settings and data go into a home of the benchmark's own
    AppDelegateHolder app;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::shared_ptr<KPLImagesUploadServiceManager> accounts;

    void pointAtLibrary(const QString &library)
    {
        MyPreferences::sharedInstance()->setBookmarkForMainLibrarySaveURL(Bookmark::dataForPath(library));
        app.owners().libraries->clearAndSetupLibrarySecurityScoped();
    }
};

Environment *environment = nullptr;

std::unique_ptr<KPLDocument> openDocument(const QString &path)
{
    auto doc = std::make_unique<KPLDocument>();
    doc->readFromURL(QUrl::fromLocalFile(path), KPLDocument::markdownTypeName(), nullptr);
    return doc;
}

void BM_UploadOneBatchOfHundredImages(benchmark::State &state)
{
    StandIn hosts;
    QString error;
    if (!hosts.start(QStringLiteral("image_hosts.py"), {}, &error)) {
        state.SkipWithError(error.toUtf8().constData());
        return;
    }
    const QString home = environment->home.path() + QStringLiteral("/batch");
    Library library(home, 100, 100 * 1024);
    environment->pointAtLibrary(library.root);
    auto custom = std::make_shared<KPLImagesUploadServiceItem>();
    custom->setServiceType(KPLImagesUploadServiceTypeCustom);
    custom->setName(QStringLiteral("Stand-in"));
    custom->setApiURL(hosts.url(QStringLiteral("/custom/upload")).toString());
    custom->setFileDataName(QStringLiteral("file"));
    custom->setResponseURLPath(QStringLiteral("data/url"));
    environment->accounts->setServices({custom});
    auto doc = openDocument(library.document);
    KPLLocalImagesUploadWindowController sheet;
    sheet.setServiceManager(environment->accounts.get());
    sheet.window();
    bool failed = false;
    for (auto _ : state) {
        state.PauseTiming();
        if (!sheet.uploadedImagesDataMetaDataPath().isEmpty()) {
            QFile::remove(sheet.uploadedImagesDataMetaDataPath());
        }
        sheet.setDoc(doc.get()); // every image new again
        bool ended = false;
        const auto connection = QObject::connect(&sheet, &KPLLocalImagesUploadWindowController::uploadBatchDidFinish,
                                                 [&ended] { ended = true; });
        state.ResumeTiming();
        sheet.uploadsImagesAction();
        QDeadlineTimer deadline(60000);
        while (!ended && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        }
        state.PauseTiming();
        QObject::disconnect(connection);
        int uploaded = 0;
        for (const KPLLocalImageRow &row : sheet.mediaContentArray()) {
            uploaded += row.remoteURL.isEmpty() ? 0 : 1;
        }
        failed = failed || !ended || uploaded != 100;
        state.ResumeTiming();
    }
    if (failed) {
        state.SkipWithError("a batch did not upload all 100 images");
    }
    state.counters["images"] = 100;
}
BENCHMARK(BM_UploadOneBatchOfHundredImages)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RowsOfAMegabyteDocumentWithTwoHundredImages(benchmark::State &state)
{
    const QString home = environment->home.path() + QStringLiteral("/rows");
    Library library(home, 200, 1024 * 1024);
    environment->pointAtLibrary(library.root);
    environment->accounts->setServices({});
    auto doc = openDocument(library.document);
    KPLLocalImagesUploadWindowController sheet;
    sheet.setServiceManager(environment->accounts.get());
    sheet.window();
    for (auto _ : state) {
        sheet.setDoc(doc.get());
    }
    if (sheet.mediaContentArray().size() != 200) {
        state.SkipWithError(QStringLiteral("%1 of 200 images listed; media folder \"%2\"").arg(sheet.mediaContentArray().size()).arg(sheet.mediaBasePath()).toUtf8().constData());
    }
    state.counters["rows"] = double(sheet.mediaContentArray().size());
    state.counters["document_bytes"] = double(QFileInfo(library.document).size());
}
BENCHMARK(BM_RowsOfAMegabyteDocumentWithTwoHundredImages)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    auto *env = new Environment;
    if (!env->home.isValid()) {
        return 3;
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    env->app.make();
    env->accounts = std::make_shared<KPLImagesUploadServiceManager>(env->home.path() + QStringLiteral("/support"), env->secrets);
    environment = env;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    environment = nullptr;
    delete env;
    return 0;
}

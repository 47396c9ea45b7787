#include "app/SharedServices.h"
#include "tests/upload/UploadTestSupport.h"

#include "app/KPLDocument.h"
#include "app/KPLPreferencesWindowController.h"
#include "app/LibraryRegistry.h"
#include "app/SharedWindows.h"
#include "app/KPLDocumentControllerInterface.h"
#include "core/MyPreferences.h"
#include "core/StringExt.h"
#include "librarydb/LibrarySchema.h"
#include "platform/Bookmark.h"
#include "platform/NotificationCenter.h"
#include "platform/UrlOpener.h"
#include "tests/kit/AppDelegateHolder.h"
#include "upload/KPLImagesUploadRecord.h"
#include "upload/core/KPLImagesUploadServiceManager.h"
#include "upload/KPLLocalImagesRowDelegate.h"
#include "upload/KPLLocalImagesUploadWindowController.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QPushButton>
#include <QMouseEvent>
#include <QTextDocument>

#include <list>

using namespace UploadTest;

namespace {

struct FakeWindowController : QObject, KPLBaseWindowControllerInterface {
    KPLDocument *document() const override { return nullptr; }
    bool isExternalWindow() const override { return false; }
    void updateTabsTitlesAndRearrangeData() override {}
    void updateTheListContentData() override {}
    bool isShowInfoPopoverInOpen() const override { return false; }
    KPLEditorViewController *currentEditorViewController() const override { return nullptr; }
    int highlighted = 0;
    int rendered = 0;
    void makeKeyAndOrderFront(QObject *) override {}
    void parseAllTextHihlightNow() override { ++highlighted; }
    void renderEditorPreviewWebViewIfNeeded() override { ++rendered; }
};

struct FakeDocuments : KPLDocumentControllerInterface {
    std::list<std::unique_ptr<KPLDocument>> made;
    FakeWindowController window;
    QList<KPLDocument *> documents() const override { return {}; }
    void openDocumentWithContentsOfURL(const QUrl &, bool, OpenCompletion) override {}
    KPLDocument *openUntitledDocument(bool) override
    {
        made.push_back(std::make_unique<KPLDocument>());
        made.back()->addWindowController(&window);
        return made.back().get();
    }
};

constexpr qint64 kDoc = 17000000000001;

// A main library with a document and its media folder, the image hosts, and a sheet on the
// document whose accounts (kept in memory-backed secrets) are the test's.
class LocalImagesUploadWindowTest : public HostsTest
{
protected:
    void SetUp() override
    {
        HostsTest::SetUp();
        home = VornTest::homePath();
        lib = home + QStringLiteral("/lib");
        docs = lib + QStringLiteral("/docs");
        media = docs + QStringLiteral("/media/%1").arg(kDoc);
        ASSERT_TRUE(QDir().mkpath(media));
        ASSERT_TRUE(LibrarySchema::createDatabase(lib + QStringLiteral("/mainlib.db")));
        MyPreferences::sharedInstance()->setBookmarkForMainLibrarySaveURL(Bookmark::dataForPath(lib));
        app.owners().libraries->clearAndSetupLibrarySecurityScoped();
        app.owners().services->setAlertPresenter(alerts);
        app.owners().services->setDocumentController(&documents);
        UrlOpener::Backend recorder = UrlOpener::backend();
        recorder.openExternally = [this](const QUrl &url) {
            opened << url.toString(QUrl::FullyEncoded);
            return true;
        };
        UrlOpener::setBackend(recorder);
        manager = std::make_shared<KPLImagesUploadServiceManager>(home + QStringLiteral("/support"), secrets);
        app.owners().services->setImagesUploadServiceManager(manager);
        sheet.setTokenCache(&tokens);
        for (const char *name : {"a b.png", "b.png"}) {
            ASSERT_TRUE(VornTest::writeFile(media + QLatin1Char('/') + QLatin1String(name), png(int(qstrlen(name)) * 20)));
        }
    }

    void TearDown() override { UrlOpener::resetBackend(); }

    KPLDocument *openDocument(const QByteArray &text, qint64 id = kDoc)
    {
        const QString path = docs + QStringLiteral("/%1.md").arg(id);
        EXPECT_TRUE(VornTest::writeFile(path, text));
        auto doc = std::make_unique<KPLDocument>();
        EXPECT_TRUE(doc->readFromURL(QUrl::fromLocalFile(path), KPLDocument::markdownTypeName(), nullptr));
        opens.push_back(std::move(doc));
        return opens.back().get();
    }

    void showSheetOn(KPLDocument *doc)
    {
        sheet.window();
        sheet.setDoc(doc);
    }

    bool uploadAndWait()
    {
        bool ended = false;
        const auto connection = QObject::connect(&sheet, &KPLLocalImagesUploadWindowController::uploadBatchDidFinish,
                                                 [&ended] { ended = true; });
        sheet.uploadsImagesAction();
        const bool ok = waitUntil([&ended] { return ended; });
        QObject::disconnect(connection);
        return ok;
    }

    QStringList remoteURLs() const
    {
        QStringList urls;
        for (const KPLLocalImageRow &row : sheet.mediaContentArray()) {
            urls << row.remoteURL;
        }
        return urls;
    }

    QVariantMap record()
    {
        return KPLImagesUploadRecord::read(sheet.uploadedImagesDataMetaDataPath());
    }

    QString recordPath() const
    {
        return lib + QStringLiteral("/metadata/ImgUpload-%1.data").arg(StringExt::MD5Hash(QStringLiteral("main-%1").arg(kDoc)));
    }

    QString home, lib, docs, media;
    AppDelegateHolder app = AppDelegateHolder::made();
    std::shared_ptr<RecordingAlertPresenter> alerts = std::make_shared<RecordingAlertPresenter>();
    FakeDocuments documents;
    QStringList opened;
    std::shared_ptr<KPLImagesUploadServiceManager> manager;
    std::list<std::unique_ptr<KPLDocument>> opens;
    KPLLocalImagesUploadWindowController sheet;
};

} // namespace

TEST_F(LocalImagesUploadWindowTest, ListsOnlyImageFilesOfTheDocumentsOwnFolder)
{
    ASSERT_TRUE(VornTest::writeFile(docs + QStringLiteral("/HTTP:/x.png"), png(1)));
    ASSERT_TRUE(VornTest::writeFile(docs + QStringLiteral("/fake.png"), "not an image"));
    ASSERT_TRUE(VornTest::writeFile(home + QStringLiteral("/outside.png"), png(2)));
    ASSERT_TRUE(QFile::link(home + QStringLiteral("/outside.png"), docs + QStringLiteral("/link.png")));
    KPLDocument *doc = openDocument(QStringLiteral("# T\n\n![a](media/%1/a%20b.png) ![b](media/%1/b.png)\n\n"
                                                   "![again](media/%1/b.png) ![up](HTTP://x.png) ![web](https://example.com/b.png)\n\n"
                                                   "![out](../../outside.png) ![fake](fake.png) ![link](link.png) ![gone](none.png)\n")
                                        .arg(kDoc)
                                        .toUtf8());
    showSheetOn(doc);
    QStringList sources;
    QStringList files;
    for (const KPLLocalImageRow &row : sheet.mediaContentArray()) {
        sources << row.localURL;
        files << row.displayImagePath;
    }
    const QString m = QStringLiteral("media/%1/").arg(kDoc);
    EXPECT_EQ(sources, (QStringList{m + QStringLiteral("a%20b.png"), m + QStringLiteral("b.png"), m + QStringLiteral("b.png"),
                                    QStringLiteral("HTTP://x.png")}));
    EXPECT_EQ(files.first(), media + QStringLiteral("/a b.png"));
    EXPECT_EQ(files.last(), docs + QStringLiteral("/HTTP:/x.png"));

    // A document outside the library and external folders has no media folder: nothing listed.
    auto loose = std::make_unique<KPLDocument>();
    ASSERT_TRUE(VornTest::writeFile(home + QStringLiteral("/loose.md"), "![a](outside.png)"));
    ASSERT_TRUE(loose->readFromURL(QUrl::fromLocalFile(home + QStringLiteral("/loose.md")), KPLDocument::markdownTypeName(), nullptr));
    sheet.setDoc(loose.get());
    EXPECT_TRUE(sheet.mediaContentArray().isEmpty());
}

TEST_F(LocalImagesUploadWindowTest, UploadsWhatIsNewAndRemembersItPerAccount)
{
    startHosts();
    const auto custom = customAccount();
    const auto qiniu = qiniuAccount();
    manager->setServices({custom, qiniu});
    const QString qiniuHash = KPLImagesUploadServiceManager::imagesUploadServiceHashWithServiceItem(*qiniu);
    const QString customHash = KPLImagesUploadServiceManager::imagesUploadServiceHashWithServiceItem(*custom);
    MyPreferences::sharedInstance()->setLastSelectedImageUploadedService(qiniuHash);
    KPLDocument *doc = openDocument(QStringLiteral("![a](media/%1/a%20b.png)\n![b](media/%1/b.png)\n").arg(kDoc).toUtf8());
    showSheetOn(doc);
    ASSERT_EQ(sheet.selectedService(), qiniu);

    bool ended = false;
    QObject::connect(&sheet, &KPLLocalImagesUploadWindowController::uploadBatchDidFinish, [&ended] { ended = true; });
    sheet.uploadsImagesAction();
    EXPECT_FALSE(sheet.btnUploadImages()->isEnabled());
    EXPECT_FALSE(sheet.puUploadServices()->isEnabled()) << "the batch keeps its account";
    ASSERT_TRUE(waitUntil([&ended] { return ended; }));
    EXPECT_FALSE(sheet.btnUploadImages()->isEnabled()) << "every image is uploaded to this account";
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QStringList qiniuURLs{QStringLiteral("https://cdn.example/%1-a%20b.png-w").arg(today),
                                QStringLiteral("https://cdn.example/%1-b.png-w").arg(today)};
    EXPECT_EQ(remoteURLs(), qiniuURLs);
    EXPECT_EQ(sheet.uploadedImagesDataMetaDataPath(), recordPath());
    QVariantMap saved = record();
    EXPECT_EQ(saved.value(QStringLiteral("selectedItem")).toString(), qiniuHash);
    EXPECT_EQ(saved.value(qiniuHash).toList().size(), 2);

    // Another account shows its own addresses (none); back again shows the first ones.
    sheet.selectServiceAtIndex(0);
    EXPECT_EQ(remoteURLs(), (QStringList{QString(), QString()}));
    EXPECT_TRUE(sheet.btnUploadImages()->isEnabled()) << "nothing is uploaded to this account yet";
    EXPECT_EQ(MyPreferences::sharedInstance()->lastSelectedImageUploadedService(), customHash);
    sheet.selectServiceAtIndex(1);
    EXPECT_EQ(remoteURLs(), qiniuURLs);

    // A removed address makes that image new again: the next batch uploads it alone.
    EXPECT_FALSE(sheet.btnUploadImages()->isEnabled());
    sheet.removeUploadedImageAction(0);
    EXPECT_EQ(record().value(qiniuHash).toList().size(), 1);
    EXPECT_TRUE(sheet.btnUploadImages()->isEnabled());
    const qsizetype before = requestsTo(hosts, QStringLiteral("/qiniu")).size();
    ASSERT_TRUE(uploadAndWait());
    EXPECT_EQ(requestsTo(hosts, QStringLiteral("/qiniu")).size(), before + 1);
    EXPECT_EQ(remoteURLs(), qiniuURLs);

    // An address of five characters counts as not uploaded, one of six as uploaded.
    saved = record();
    saved.insert(customHash, QVariantList{QVariantMap{{QStringLiteral("localURL"), QStringLiteral("media/%1/a%20b.png").arg(kDoc)},
                                                      {QStringLiteral("remoteURL"), QStringLiteral("12345")}},
                                          QVariantMap{{QStringLiteral("localURL"), QStringLiteral("media/%1/b.png").arg(kDoc)},
                                                      {QStringLiteral("remoteURL"), QStringLiteral("123456")}}});
    ASSERT_TRUE(KPLImagesUploadRecord::write(recordPath(), saved));
    sheet.setDoc(doc);
    EXPECT_EQ(sheet.selectedService(), qiniu) << "the record's account is preselected";
    sheet.selectServiceAtIndex(0);
    ASSERT_TRUE(uploadAndWait());
    EXPECT_EQ(remoteURLs(), (QStringList{QStringLiteral("https://img.example/custom/a%20b.png"), QStringLiteral("123456")}));
    EXPECT_EQ(record().value(QStringLiteral("selectedItem")).toString(), customHash);
    EXPECT_TRUE(alerts->alerts.isEmpty());
}

TEST_F(LocalImagesUploadWindowTest, ABatchLeftRunningWhenTheSheetClosesNeverWritesTheNextDocumentsRecord)
{
    const QString scenario = home + QStringLiteral("/hosts-scenario.json");
    ASSERT_TRUE(VornTest::writeFile(scenario, R"({"routes": [{"method": "POST", "path": "/custom/upload", "delay": 1.5}]})"));
    startHosts({QStringLiteral("--scenario"), scenario});
    const auto custom = customAccount();
    manager->setServices({custom});
    showSheetOn(openDocument(QStringLiteral("![a](media/%1/a%20b.png)\n").arg(kDoc).toUtf8()));
    sheet.uploadsImagesAction();
    sheet.cancelButtonAction(nullptr);

    // Shown again, for another document, while the first one's upload is still under way.
    showSheetOn(openDocument(QStringLiteral("![b](media/%1/b.png)\n").arg(kDoc).toUtf8(), kDoc + 1));
    const QString secondRecord = sheet.uploadedImagesDataMetaDataPath();
    ASSERT_NE(secondRecord, recordPath());
    EXPECT_TRUE(sheet.btnUploadImages()->isEnabled());
    waitUntil([] { return false; }, 2500); // past the host's answer
    EXPECT_FALSE(QFile::exists(secondRecord)) << "the first document's batch was recorded as the second's";
    EXPECT_EQ(remoteURLs(), QStringList{QString()});
    EXPECT_TRUE(alerts->alerts.isEmpty());
}

TEST_F(LocalImagesUploadWindowTest, FailedUploadsAreShownTogetherAndRecordNothingNew)
{
    startHosts();
    auto custom = customAccount();
    custom->setHeaderData({}); // the host wants X-Key
    manager->setServices({custom});
    showSheetOn(openDocument(QStringLiteral("![a](media/%1/a%20b.png)\n![b](media/%1/b.png)\n").arg(kDoc).toUtf8()));
    ASSERT_TRUE(uploadAndWait());
    ASSERT_EQ(alerts->alerts.size(), 1);
    EXPECT_EQ(alerts->alerts[0].messageText, QStringLiteral("Error:"));
    EXPECT_EQ(alerts->alerts[0].informativeText.count(QStringLiteral("missing header X-Key")), 2);
    EXPECT_EQ(remoteURLs(), (QStringList{QString(), QString()}));
    EXPECT_TRUE(record().value(KPLImagesUploadServiceManager::imagesUploadServiceHashWithServiceItem(*custom)).toList().isEmpty());

    // A record that can't be written is reported; the addresses stay shown.
    custom->setHeaderData({{QStringLiteral("X-Key"), QStringLiteral("abc")}});
    QFile::remove(recordPath());
    ASSERT_TRUE(QDir().mkpath(recordPath()));
    alerts->clear();
    ASSERT_TRUE(uploadAndWait());
    ASSERT_EQ(alerts->alerts.size(), 1);
    EXPECT_TRUE(alerts->alerts[0].informativeText.contains(QStringLiteral("can't be written")))
        << alerts->alerts[0].informativeText.toStdString();
    EXPECT_EQ(remoteURLs(), (QStringList{QStringLiteral("https://img.example/custom/a%20b.png"),
                                         QStringLiteral("https://img.example/custom/b.png")}));
}

TEST_F(LocalImagesUploadWindowTest, RemovingTheOnlyAddressKeepsTheAccountsEmptySectionAndTheOthers)
{
    startHosts();
    const auto custom = customAccount();
    const auto qiniu = qiniuAccount();
    manager->setServices({custom, qiniu});
    const QString customHash = KPLImagesUploadServiceManager::imagesUploadServiceHashWithServiceItem(*custom);
    const QString qiniuHash = KPLImagesUploadServiceManager::imagesUploadServiceHashWithServiceItem(*qiniu);
    showSheetOn(openDocument(QStringLiteral("![a](media/%1/b.png)\n").arg(kDoc).toUtf8()));
    sheet.selectServiceAtIndex(1);
    ASSERT_TRUE(uploadAndWait());
    sheet.selectServiceAtIndex(0);
    ASSERT_TRUE(uploadAndWait());
    ASSERT_EQ(record().value(customHash).toList().size(), 1);

    sheet.removeUploadedImageAction(0);
    EXPECT_EQ(remoteURLs(), QStringList{QString()});
    const QVariantMap saved = record();
    ASSERT_TRUE(saved.contains(customHash));
    EXPECT_TRUE(saved.value(customHash).toList().isEmpty());
    EXPECT_EQ(saved.value(QStringLiteral("selectedItem")).toString(), customHash);
    EXPECT_EQ(saved.value(qiniuHash).toList().size(), 1) << "another account's section stays";
    sheet.removeUploadedImageAction(5); // a row outside the list does nothing
    EXPECT_EQ(record(), saved);
    EXPECT_TRUE(alerts->alerts.isEmpty());
}

TEST_F(LocalImagesUploadWindowTest, EachImgurAccountBatchUsesItsOwnToken)
{
    startImgur({QStringLiteral("--refresh-token"), QStringLiteral("r1"), QStringLiteral("--refresh-token"), QStringLiteral("r2")});
    const auto first = oauthAccount(KPLImagesUploadServiceTypeImgur, QStringLiteral("first"), QStringLiteral("r1"));
    const auto second = oauthAccount(KPLImagesUploadServiceTypeImgur, QStringLiteral("second"), QStringLiteral("r2"));
    const auto unsignedIn = oauthAccount(KPLImagesUploadServiceTypeImgur, QStringLiteral("third"), QString());
    manager->setServices({first, second, unsignedIn});
    showSheetOn(openDocument(QStringLiteral("![a](media/%1/a%20b.png)\n![b](media/%1/b.png)\n").arg(kDoc).toUtf8()));
    sheet.selectServiceAtIndex(0);
    ASSERT_TRUE(uploadAndWait());
    sheet.selectServiceAtIndex(1);
    ASSERT_TRUE(uploadAndWait());
    EXPECT_TRUE(alerts->alerts.isEmpty());
    const QList<QJsonObject> uploads = requestsTo(imgur, QStringLiteral("/3/image"));
    ASSERT_EQ(uploads.size(), 4);
    auto bearer = [](const QJsonObject &request) {
        return request.value(QStringLiteral("headers")).toObject().value(QStringLiteral("authorization")).toString();
    };
    EXPECT_EQ(bearer(uploads[0]), bearer(uploads[1])) << "one token for a batch";
    EXPECT_NE(bearer(uploads[0]), bearer(uploads[2]));
    EXPECT_EQ(bearer(uploads[2]), bearer(uploads[3]));
    EXPECT_EQ(requestsTo(imgur, QStringLiteral("/oauth2/token")).size(), 2);

    // An account without a refresh token: one alert that asks for a sign-in, nothing sent.
    sheet.selectServiceAtIndex(2);
    ASSERT_TRUE(uploadAndWait());
    ASSERT_EQ(alerts->alerts.size(), 1);
    EXPECT_EQ(alerts->alerts[0].messageText, QStringLiteral("Error!"));
    EXPECT_TRUE(alerts->alerts[0].informativeText.contains(QStringLiteral("sign in")));
    EXPECT_TRUE(sheet.btnUploadImages()->isEnabled());
    EXPECT_EQ(requestsTo(imgur, QStringLiteral("/3/image")).size(), 4);
}

TEST_F(LocalImagesUploadWindowTest, CopiesOpensAndMakesDocumentsWithTheRemoteImages)
{
    startHosts();
    manager->setServices({customAccount()});
    const QByteArray text = QStringLiteral("# T\n\n![a](media/%1/a%20b.png) and media/%1/b.png in prose\n").arg(kDoc).toUtf8();
    KPLDocument *doc = openDocument(text);
    showSheetOn(doc);
    sheet.copyMarkdownAction();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(text)) << "nothing uploaded: unchanged";
    ASSERT_TRUE(uploadAndWait());

    sheet.copyMarkdownAction();
    const QString rewritten = QStringLiteral("# T\n\n![a](https://img.example/custom/a%20b.png) and media/%1/b.png in prose\n").arg(kDoc);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), rewritten);
    sheet.copyHTMLAction();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("<img src=\"https://img.example/custom/a%20b.png\"")))
        << QGuiApplication::clipboard()->text().toStdString();

    // The row's buttons: a click on "Copy" copies, "Open" opens the encoded address.
    QWidget *window = sheet.window();
    window->resize(720, 480);
    window->show();
    QListView *list = sheet.tableViewMediaList();
    QCoreApplication::processEvents();
    auto click = [list](const QPoint &at) {
        const QPointF global = list->viewport()->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, {});
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, {}, {});
        QApplication::sendEvent(list->viewport(), &press);
        QApplication::sendEvent(list->viewport(), &release);
    };
    QGuiApplication::clipboard()->clear();
    const QRect row = list->visualRect(sheet.mediaArrayController()->index(0));
    click(KPLLocalImagesRowDelegate::buttonRect(row, KPLLocalImagesRowDelegate::CopyButtonTag).center());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://img.example/custom/a%20b.png"));
    click(KPLLocalImagesRowDelegate::buttonRect(row, KPLLocalImagesRowDelegate::OpenButtonTag).center());
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://img.example/custom/a%20b.png")});
    window->hide();

    sheet.newMarkdownDocumentAction();
    ASSERT_EQ(documents.made.size(), 1u);
    EXPECT_EQ(documents.made.back()->textStorage()->toPlainText(), rewritten);
    EXPECT_TRUE(documents.made.back()->isReRenderMarkdownPreviewHtml());
    EXPECT_EQ(documents.window.rendered, 1);
    EXPECT_EQ(documents.window.highlighted, 1);
    EXPECT_EQ(VornTest::readFile(docs + QStringLiteral("/%1.md").arg(kDoc)), text) << "the document itself stays";
}

TEST_F(LocalImagesUploadWindowTest, NewServiceClosesTheSheetThenOpensThePublishingPane)
{
    KPLPreferencesWindowController *preferences = app.owners().windows->preferencesWindowController();
    int shown = 0;
    QList<int> panes;
    QObject watcher;
    QObject::connect(preferences, &KPLPreferencesWindowController::windowShown, &watcher, [&shown] { ++shown; });
    QObject::connect(preferences, &KPLPreferencesWindowController::paneSelected, &watcher,
                     [&panes](int index) { panes << index; });
    showSheetOn(openDocument("text"));
    EXPECT_FALSE(sheet.btnUploadImages()->isEnabled()) << "no account: nothing to upload to";
    EXPECT_FALSE(sheet.puUploadServices()->isEnabled());
    // With an account but no image of the document's own, there is nothing to upload either.
    manager->setServices({customAccount()});
    showSheetOn(openDocument("text without pictures"));
    EXPECT_TRUE(sheet.puUploadServices()->isEnabled());
    EXPECT_FALSE(sheet.btnUploadImages()->isEnabled()) << "no image: nothing to upload";
    manager->setServices({});
    showSheetOn(openDocument("text"));
    QList<int> tags;
    QObject observer;
    QObject::connect(&sheet, &KPLLocalImagesUploadWindowController::buttonClicked, &observer, [&tags](int tag) { tags << tag; });
    sheet.addNewImageUploadServiceAction();
    EXPECT_EQ(tags, QList<int>{11});
    EXPECT_TRUE(panes.isEmpty()) << "the pane opens once the sheet has gone";
    ASSERT_TRUE(waitUntil([&] { return !panes.isEmpty(); }, 3000));
    EXPECT_EQ(panes, QList<int>{2});
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(preferences->window()->isVisible());
    EXPECT_EQ(preferences->selectedIndex(), 2);
    preferences->window()->hide();
}

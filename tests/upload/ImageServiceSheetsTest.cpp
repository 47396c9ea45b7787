#include "app/SharedServices.h"
#include "tests/upload/UploadTestSupport.h"

#include "app/KPLDynamicControllListView.h"
#include "app/QueuedFilePanel.h"
#include "platform/NotificationCenter.h"
#include "tests/kit/AppDelegateHolder.h"
#include "upload/core/KPLImagesUploadServiceManager.h"
#include "upload/KPLNewImagesUploadCustomWindowController.h"
#include "upload/KPLNewImagesUploadQiniuWindowController.h"
#include "upload/KPLNewImagesUploadUPYWindowController.h"
#include "upload/core/KPLUpYunFormClient.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace UploadTest;

namespace {

struct Posted {
    int tag = 0;
    KPLImagesUploadServiceItemPtr item;
};

// The image account list in memory-backed secrets, the application delegate with recorded alerts
// and queued panels, and the notifications of one sheet.
class ImageServiceSheetsTest : public HostsTest
{
protected:
    void SetUp() override
    {
        HostsTest::SetUp();
        app.owners().services->setAlertPresenter(alerts);
        app.owners().services->setFilePanel(panel);
        manager = std::make_shared<KPLImagesUploadServiceManager>(VornTest::homePath() + QStringLiteral("/support"), secrets);
        app.owners().services->setImagesUploadServiceManager(manager);
    }

    void observe(KPLNewImagesUploadBaseWindowController &sheet)
    {
        sheet.window()->show(); // focus goes only to shown windows
        sheet.window()->activateWindow();
        QCoreApplication::processEvents();
        QObject::connect(&sheet, &KPLNewImagesUploadBaseWindowController::buttonClicked, &observer,
                         [this](int tag, const KPLImagesUploadServiceItemPtr &item) { posted << Posted{tag, item}; });
    }

    static void type(KPLNewImagesUploadBaseWindowController &sheet, const QString &outlet, const QString &text)
    {
        QWidget *control = sheet.outlet(outlet);
        if (auto *edit = qobject_cast<QLineEdit *>(control)) {
            edit->setText(text);
        } else if (auto *box = qobject_cast<QComboBox *>(control)) {
            box->setEditText(text);
        } else {
            ADD_FAILURE() << "no box " << outlet.toStdString();
        }
    }
    static QString textOf(KPLNewImagesUploadBaseWindowController &sheet, const QString &outlet)
    {
        QWidget *control = sheet.outlet(outlet);
        if (auto *edit = qobject_cast<QLineEdit *>(control)) {
            return edit->text();
        }
        auto *box = qobject_cast<QComboBox *>(control);
        return box ? box->currentText() : QStringLiteral("<none>");
    }

    void fillQiniu(KPLNewImagesUploadQiniuWindowController &sheet)
    {
        type(sheet, QStringLiteral("tbName"), QStringLiteral("Qn"));
        type(sheet, QStringLiteral("tbBucketName"), QStringLiteral(" bk "));
        type(sheet, QStringLiteral("tbAccessKey"), QStringLiteral("AK"));
        type(sheet, QStringLiteral("tbSecretKey"), QStringLiteral("SK\n"));
    }

    AppDelegateHolder app = AppDelegateHolder::made();
    std::shared_ptr<RecordingAlertPresenter> alerts = std::make_shared<RecordingAlertPresenter>();
    std::shared_ptr<QueuedFilePanel> panel = std::make_shared<QueuedFilePanel>();
    std::shared_ptr<KPLImagesUploadServiceManager> manager;
    QObject observer;
    QList<Posted> posted;
};

} // namespace

TEST_F(ImageServiceSheetsTest, EmptyOrBlankRequiredBoxesAreRefusedInOrderWithFocus)
{
    KPLNewImagesUploadCustomWindowController custom;
    KPLNewImagesUploadQiniuWindowController qiniu;
    KPLNewImagesUploadUPYWindowController upyun;
    const struct {
        KPLNewImagesUploadBaseWindowController *sheet;
        QList<QPair<QString, QString>> filled; // outlets typed before OK, in order
        QString blank;                         // the box left empty or white
        QString message;
    } cases[] = {
        {&custom, {}, QStringLiteral("tbName"), QStringLiteral("Please fill Name!")},
        {&custom, {{QStringLiteral("tbName"), QStringLiteral("n")}, {QStringLiteral("tbApiURL"), QStringLiteral("http://x")},
                   {QStringLiteral("tbPostFileName"), QStringLiteral("file")}},
         QStringLiteral("tbResponseURLPath"), QStringLiteral("Please fill Response URL Path!")},
        {&qiniu, {{QStringLiteral("tbName"), QStringLiteral("n")}, {QStringLiteral("tbApiURL"), QStringLiteral("  ")}},
         QStringLiteral("tbApiURL"), QStringLiteral("Please fill API URL!")},
        {&qiniu, {{QStringLiteral("tbName"), QStringLiteral("n")}, {QStringLiteral("tbBucketName"), QStringLiteral("   ")}},
         QStringLiteral("tbBucketName"), QStringLiteral("Please fill Bucket Name!")},
        {&qiniu, {{QStringLiteral("tbName"), QStringLiteral("n")}, {QStringLiteral("tbBucketName"), QStringLiteral("b")},
                  {QStringLiteral("tbAccessKey"), QStringLiteral("a")}, {QStringLiteral("tbSecretKey"), QStringLiteral(" \t")}},
         QStringLiteral("tbSecretKey"), QStringLiteral("Please fill Secret Key!")},
        {&upyun, {{QStringLiteral("tbName"), QStringLiteral("n")}, {QStringLiteral("tbBucketName"), QStringLiteral("b")},
                  {QStringLiteral("tbAccessKey"), QStringLiteral("\n")}},
         QStringLiteral("tbAccessKey"), QStringLiteral("Please fill Operator Account!")},
        {&upyun, {{QStringLiteral("tbName"), QStringLiteral("   ")}}, QStringLiteral("tbName"), QStringLiteral("Please fill Name!")},
    };
    for (const auto &c : cases) {
        c.sheet->clearServiceData();
        observe(*c.sheet);
        for (const auto &[outlet, text] : c.filled) {
            type(*c.sheet, outlet, text);
        }
        alerts->clear();
        posted.clear();
        c.sheet->okButtonAction();
        ASSERT_EQ(alerts->alerts.size(), 1) << c.message.toStdString();
        EXPECT_EQ(alerts->alerts[0].messageText, QStringLiteral("Error:"));
        EXPECT_EQ(alerts->alerts[0].informativeText, c.message);
        EXPECT_EQ(c.sheet->focusedOutlet(), c.blank) << c.message.toStdString();
        EXPECT_TRUE(posted.isEmpty());
        NotificationCenter::defaultCenter().removeObserver(&observer);
        c.sheet->window()->hide();
    }
    EXPECT_TRUE(manager->serviceItems().isEmpty());
}

TEST_F(ImageServiceSheetsTest, QiniuFormIsStoredTrimmedAndAnewFormStartsEmpty)
{
    KPLNewImagesUploadQiniuWindowController sheet;
    sheet.clearServiceData();
    observe(sheet);
    EXPECT_EQ(textOf(sheet, QStringLiteral("tbApiURL")), QStringLiteral("https://upload.qiniup.com"));
    fillQiniu(sheet);
    sheet.tbApiURL()->setCurrentIndex(1); // "华北 - <address>"
    type(sheet, QStringLiteral("tbResponsePrefix"), QStringLiteral(" https://cdn.example "));
    type(sheet, QStringLiteral("tbResponseSuffix"), QStringLiteral("-w"));
    sheet.checkboxNotAddDatePrefix()->setChecked(true);
    sheet.okButtonAction();
    ASSERT_EQ(posted.size(), 1);
    ASSERT_TRUE(posted[0].item);
    const KPLImagesUploadServiceItem &item = *posted[0].item;
    EXPECT_EQ(posted[0].tag, 12);
    EXPECT_EQ(item.serviceType(), 203u);
    EXPECT_EQ(item.apiURL(), QStringLiteral("https://upload-z1.qiniup.com"));
    EXPECT_EQ(item.fileDataName(), QStringLiteral("bk"));
    EXPECT_EQ(item.serviceValue(), QStringLiteral("SK"));
    EXPECT_EQ(item.responsePrefix(), QStringLiteral("https://cdn.example/"));
    EXPECT_EQ(item.extData().value(QStringLiteral("imgSuffix")).toString(), QStringLiteral("-w"));
    EXPECT_EQ(item.extData().value(QStringLiteral("noDatePrefix")), QVariant(true));

    // The next new account starts from an empty form, the suffix and check box included.
    sheet.clearServiceData();
    EXPECT_EQ(textOf(sheet, QStringLiteral("tbResponseSuffix")), QString());
    EXPECT_FALSE(sheet.checkboxNotAddDatePrefix()->isChecked());
    EXPECT_EQ(textOf(sheet, QStringLiteral("tbName")), QString());

    // A typed address without "https://" is kept whole; a prefix of spaces becomes empty.
    fillQiniu(sheet);
    type(sheet, QStringLiteral("tbApiURL"), QStringLiteral(" http://up.example "));
    type(sheet, QStringLiteral("tbResponsePrefix"), QStringLiteral("   "));
    sheet.okButtonAction();
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(posted[1].item->apiURL(), QStringLiteral("http://up.example"));
    EXPECT_EQ(posted[1].item->responsePrefix(), QString());
    EXPECT_FALSE(posted[1].item->extData().contains(QStringLiteral("noDatePrefix")));
}

TEST_F(ImageServiceSheetsTest, EditingWorksOnACopyUntilOkSavesIt)
{
    auto stored = account(KPLImagesUploadServiceTypeQiniu, QStringLiteral("Qn"), QStringLiteral("https://upload.qiniup.com"));
    stored->setServiceKey(QStringLiteral("AK"));
    stored->setServiceValue(QStringLiteral("SK"));
    stored->setFileDataName(QStringLiteral("bk"));
    stored->setExtData({{QStringLiteral("other"), QStringLiteral("kept")}, {QStringLiteral("noDatePrefix"), true}});
    ASSERT_TRUE(manager->addServiceItem(stored).ok());

    KPLNewImagesUploadQiniuWindowController sheet;
    sheet.setServiceItem(stored);
    observe(sheet);
    EXPECT_TRUE(sheet.checkboxNotAddDatePrefix()->isChecked());
    EXPECT_EQ(sheet.tbApiURL()->currentIndex(), 0) << "the region entry of the stored address";
    type(sheet, QStringLiteral("tbName"), QStringLiteral("Renamed"));
    sheet.checkboxNotAddDatePrefix()->setChecked(false);
    ASSERT_TRUE(sheet.saveServiceItemData()); // as a test upload does before sending
    sheet.cancelButtonAction();
    EXPECT_EQ(stored->name(), QStringLiteral("Qn")) << "Cancel leaves the account as it was";
    EXPECT_TRUE(stored->extData().contains(QStringLiteral("noDatePrefix")));

    sheet.setServiceItem(stored);
    type(sheet, QStringLiteral("tbName"), QStringLiteral("Renamed"));
    type(sheet, QStringLiteral("tbSecretKey"), QStringLiteral("SK2"));
    sheet.checkboxNotAddDatePrefix()->setChecked(false);
    sheet.okButtonAction();
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(posted[1].tag, 12);
    EXPECT_FALSE(posted[1].item) << "an edit posts no new account";
    EXPECT_EQ(stored->name(), QStringLiteral("Renamed"));
    EXPECT_FALSE(stored->extData().contains(QStringLiteral("noDatePrefix")));
    EXPECT_EQ(stored->extData().value(QStringLiteral("other")).toString(), QStringLiteral("kept"));
    // Saved: a new manager reads the change and the new secret.
    KPLImagesUploadServiceManager reread(VornTest::homePath() + QStringLiteral("/support"), secrets);
    ASSERT_EQ(reread.serviceItems().size(), 1);
    EXPECT_EQ(reread.serviceItems()[0]->name(), QStringLiteral("Renamed"));
    EXPECT_EQ(reread.serviceItems()[0]->serviceValue(), QStringLiteral("SK2"));
}

TEST_F(ImageServiceSheetsTest, UpYunStoresTheDefaultSaveKeyAndTheFormHost)
{
    ServiceConfiguration::shared().overrideWith({{QStringLiteral("upyun.formHost"), QStringLiteral("https://form.example")}});
    KPLNewImagesUploadUPYWindowController sheet;
    sheet.clearServiceData();
    observe(sheet);
    type(sheet, QStringLiteral("tbName"), QStringLiteral("Up"));
    type(sheet, QStringLiteral("tbBucketName"), QStringLiteral("ub"));
    type(sheet, QStringLiteral("tbAccessKey"), QStringLiteral("op"));
    type(sheet, QStringLiteral("tbSecretKey"), QStringLiteral("pw"));
    type(sheet, QStringLiteral("tbResponsePrefix"), QStringLiteral("https://u.example"));
    sheet.okButtonAction();
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].item->extData().value(QStringLiteral("imgSaveKey")).toString(),
              QStringLiteral("/{year}/{mon}/{day}/{filename}{.suffix}"));
    EXPECT_EQ(posted[0].item->apiURL(), QStringLiteral("https://form.example"));
    EXPECT_EQ(posted[0].item->responsePrefix(), QStringLiteral("https://u.example/"));
}

TEST_F(ImageServiceSheetsTest, CustomRowsKeepTheirTextsWhenOneIsDeleted)
{
    KPLNewImagesUploadCustomWindowController sheet;
    sheet.clearServiceData();
    observe(sheet);
    for (int i = 0; i < 3; ++i) {
        sheet.addPOSTHeaderDataAction();
    }
    sheet.addPOSTBodyDataAction();
    const QStringList names{QStringLiteral("A"), QString(), QStringLiteral("C")};
    for (int i = 0; i < 3; ++i) {
        sheet.postHeaderControlls()[i].first->setText(names[i]);
        sheet.postHeaderControlls()[i].second->setText(QStringLiteral("v%1").arg(i));
    }
    sheet.postBodyControlls()[0].first->setText(QStringLiteral("album"));
    auto *second = sheet.headerAndBodyControllContainer()->findChild<QPushButton *>(QStringLiteral("headerDelete1"));
    ASSERT_TRUE(second);
    second->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(sheet.postHeaderControlls().size(), 2);
    EXPECT_EQ(sheet.postHeaderControlls()[1].first->text(), QStringLiteral("C"));
    EXPECT_EQ(sheet.postHeaderControlls()[1].second->text(), QStringLiteral("v2"));
    EXPECT_EQ(sheet.postBodyControlls()[0].first->text(), QStringLiteral("album"));
    // Rows are laid out from the top: header label, two rows, body label 8 below, one row.
    EXPECT_EQ(sheet.postHeaderControlls()[0].first->geometry(), QRect(20, 38, 150, 22));
    EXPECT_EQ(sheet.postHeaderControlls()[1].first->geometry(), QRect(20, 66, 150, 22));
    EXPECT_EQ(sheet.postBodyControlls()[0].second->geometry(), QRect(180, 122, 260, 22));
    EXPECT_EQ(sheet.headerAndBodyControllContainer()->height(), 150 + 30);
    auto *renumbered = sheet.headerAndBodyControllContainer()->findChild<QPushButton *>(QStringLiteral("headerDelete1"));
    ASSERT_TRUE(renumbered);
    EXPECT_EQ(renumbered->property("tag").toInt(), 1);

    type(sheet, QStringLiteral("tbName"), QStringLiteral("Own"));
    type(sheet, QStringLiteral("tbApiURL"), QStringLiteral("http://up.example"));
    type(sheet, QStringLiteral("tbPostFileName"), QStringLiteral("file"));
    type(sheet, QStringLiteral("tbResponseURLPath"), QStringLiteral("data/url"));
    sheet.postHeaderControlls()[0].first->clear();
    sheet.okButtonAction();
    ASSERT_EQ(posted.size(), 1);
    // A row without a name stays in the account (the upload skips it).
    EXPECT_EQ(posted[0].item->headerData(),
              (KPLImagesUploadServiceItem::Pairs{{QString(), QStringLiteral("v0")}, {QStringLiteral("C"), QStringLiteral("v2")}}));
    EXPECT_EQ(posted[0].item->formData(), (KPLImagesUploadServiceItem::Pairs{{QStringLiteral("album"), QString()}}));
    EXPECT_EQ(posted[0].item->responsePrefix(), QString());
}

TEST_F(ImageServiceSheetsTest, TestUploadShowsTheAddressOrTheReason)
{
    startHosts();
    KPLNewImagesUploadCustomWindowController sheet;
    sheet.setServiceItem(customAccount());
    observe(sheet);
    const QString image = VornTest::homePath() + QStringLiteral("/pick.png");
    ASSERT_TRUE(VornTest::writeFile(image, png()));
    auto validate = [&](const QString &path) {
        bool finished = false;
        QObject::connect(&sheet, &KPLNewImagesUploadBaseWindowController::validationDidFinish, &observer,
                         [&finished] { finished = true; }, Qt::SingleShotConnection);
        panel->queueOpenAnswer({path});
        sheet.validaTheUploadImgAction();
        EXPECT_TRUE(waitUntil([&finished] { return finished; }));
    };
    validate(image);
    ASSERT_EQ(alerts->alerts.size(), 1);
    EXPECT_EQ(alerts->alerts[0].messageText, QStringLiteral("Success!"));
    // News of a success wears the information icon; a failure the warning one.
    EXPECT_EQ(alerts->alerts[0].style, KPLAlert::Informational);
    EXPECT_EQ(alerts->alerts[0].informativeText, QStringLiteral("Uploaded Image URL is: https://img.example/custom/pick.png"));
    EXPECT_EQ(panel->openPanelsShown().last().allowedFileTypes,
              (QStringList{QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("gif"), QStringLiteral("jpeg")}));

    type(sheet, QStringLiteral("tbApiURL"), hosts.url(QStringLiteral("/custom/no-url")).toString());
    validate(image);
    ASSERT_EQ(alerts->alerts.size(), 2);
    EXPECT_EQ(alerts->alerts[1].messageText, QStringLiteral("Error!"));
    EXPECT_EQ(alerts->alerts[1].style, KPLAlert::Warning);
    EXPECT_TRUE(alerts->alerts[1].informativeText.contains(QStringLiteral("data/url")));

    validate(VornTest::homePath() + QStringLiteral("/missing.png"));
    ASSERT_EQ(alerts->alerts.size(), 3);
    EXPECT_TRUE(alerts->alerts[2].informativeText.contains(QStringLiteral("missing.png")));
    EXPECT_EQ(sheet.serviceItem()->apiURL(), hosts.url(QStringLiteral("/custom/upload")).toString())
        << "the edited account is untouched without OK";
}

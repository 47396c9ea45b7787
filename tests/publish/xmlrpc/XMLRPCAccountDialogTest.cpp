#include "tests/publish/xmlrpc/XMLRPCTestSupport.h"

#include "platform/NotificationCenter.h"
#include "publish/KPLNewPublishingWordpressWindowController.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

namespace {

// Counts the keyring writes, to tell an untouched item from one written with the same text.
struct CountingSecretStore : MemorySecretStore {
    int writes = 0;
    bool write(const QString &service, const QString &account, const QString &secret, QString *error = nullptr) override
    {
        ++writes;
        return MemorySecretStore::write(service, account, secret, error);
    }
};

class AccountDialogTest : public XMLRPCBlogTest
{
protected:
    void SetUp() override
    {
        secrets = counting;
        XMLRPCBlogTest::SetUp();
        manager = std::make_unique<KPLPublishingServiceManager>(home + QStringLiteral("/data"), secrets);
        dialog.setServiceManager(manager.get());
        QObject::connect(&dialog, &KPLNewPublishingWordpressWindowController::buttonClicked, &observer,
                         [this](int tag, const KPLPublishingServiceItemPtr &item, const QString &password) {
                             QVariantMap info{{QStringLiteral("tag"), tag}};
                             if (item) {
                                 info.insert(QStringLiteral("serviceItem"), QVariant::fromValue(item));
                                 info.insert(QStringLiteral("password"), password);
                             }
                             posted << info;
                         });
        dialog.window()->open();
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(&observer);
        XMLRPCBlogTest::TearDown();
    }

    // A new account of `type` with these fields.
    void fill(quint64 type, const QString &blogURL, const QString &publishURL, const QString &account,
              const QString &password, const QString &blogName = QString())
    {
        dialog.setBlogType(type);
        dialog.clearServiceData();
        dialog.tbBlogURL()->setText(blogURL);
        dialog.tbPublishURL()->setText(publishURL);
        dialog.tbAccount()->setText(account);
        dialog.tbPassword()->setText(password);
        dialog.tbBlogName()->setText(blogName);
    }
    // Clicks Validate or OK and waits until the dialog is done with it.
    void press(QPushButton *button)
    {
        bool done = false;
        const auto connection = QObject::connect(&dialog, &KPLNewPublishingWordpressWindowController::validationFinished,
                                                 [&done] { done = true; });
        button->click();
        EXPECT_TRUE(waitUntil([&done] { return done; }));
        QObject::disconnect(connection);
    }
    QString endpoint(const QString &path = QStringLiteral("/xmlrpc.php")) const { return server.url(path).toString(); }
    QString root() const { return server.url(QStringLiteral("")).toString(); }

    std::shared_ptr<CountingSecretStore> counting = std::make_shared<CountingSecretStore>();
    KPLNewPublishingWordpressWindowController dialog;
    std::unique_ptr<KPLPublishingServiceManager> manager;
    QObject observer;
    QList<QVariantMap> posted;
};

} // namespace

TEST_F(AccountDialogTest, FormChecksRefuseFocusTheFieldAndSendNothing)
{
    using Field = QLineEdit *(KPLNewPublishingWordpressWindowController::*)() const;
    const struct {
        quint64 type;
        QString blogURL, publishURL, account, password, message;
        Field field;
    } cases[] = {
        {1, QStringLiteral("abc"), QString(), QStringLiteral("writer"), QStringLiteral("secret"),
         QStringLiteral("Please fill Blog URL!"), &KPLNewPublishingWordpressWindowController::tbBlogURL},
        {1, QString(), endpoint(), QStringLiteral("writer"), QStringLiteral("secret"),
         QStringLiteral("Please fill Blog URL!"), &KPLNewPublishingWordpressWindowController::tbBlogURL},
        {2, root(), QStringLiteral("abc"), QStringLiteral("writer"), QStringLiteral("secret"),
         QStringLiteral("Please fill Publish URL!"), &KPLNewPublishingWordpressWindowController::tbPublishURL},
        {1, root(), QString(), QString(), QStringLiteral("secret"), QStringLiteral("Please fill Account!"),
         &KPLNewPublishingWordpressWindowController::tbAccount},
        {2, QString(), endpoint(), QStringLiteral("writer"), QString(), QStringLiteral("Please fill Password!"),
         &KPLNewPublishingWordpressWindowController::tbPassword},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        alerts->clear();
        fill(c.type, c.blogURL, c.publishURL, c.account, c.password);
        press(dialog.btnOK());
        ASSERT_EQ(alerts->alerts.size(), 1);
        EXPECT_EQ(alerts->alerts[0].messageText, QStringLiteral("Error:"));
        EXPECT_EQ(alerts->alerts[0].informativeText, c.message);
        EXPECT_EQ(dialog.firstResponder(), (dialog.*c.field)());
        EXPECT_TRUE(dialog.btnOK()->isEnabled());
    }
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(AccountDialogTest, AWordPressAddressGetsOneSlashAndXmlrpcPhp)
{
    const struct {
        QString typed, path;
    } cases[] = {
        {root(), QStringLiteral("/xmlrpc.php")},
        {root() + QStringLiteral("/"), QStringLiteral("/xmlrpc.php")},
        {root() + QStringLiteral("/blog"), QStringLiteral("/blog/xmlrpc.php")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        server.clearRequests();
        fill(1, c.typed, QString(), QStringLiteral("writer"), QStringLiteral("secret"));
        press(dialog.btnValidate());
        ASSERT_EQ(server.requests().size(), 1);
        EXPECT_EQ(server.requests()[0].value(QStringLiteral("path")).toString(), c.path);
        EXPECT_EQ(dialog.xmlrpcURL(), server.url(c.path));
    }
    EXPECT_TRUE(alerts->alerts.isEmpty()) << alerts->informativeTexts().join(u'|').toStdString();

    // Four characters pass the form check; an address that is no URL fails in the transport.
    fill(1, QStringLiteral("abcd"), QString(), QStringLiteral("writer"), QStringLiteral("secret"));
    press(dialog.btnValidate());
    EXPECT_EQ(dialog.xmlrpcURL(), QUrl(QStringLiteral("abcd/xmlrpc.php")));
    ASSERT_EQ(alerts->alerts.size(), 1);
    EXPECT_NE(alerts->alerts[0].informativeText, QStringLiteral("Please fill Blog URL!"));
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(AccountDialogTest, ValidateFillsTheEmptyAddressAndNameAndAddsNothing)
{
    fill(2, QString(), endpoint(QStringLiteral("/RPC2")), QStringLiteral("writer"), QStringLiteral("secret"));
    press(dialog.btnValidate());
    EXPECT_EQ(dialog.tbBlogURL()->text(), root() + QStringLiteral("/"));
    EXPECT_EQ(dialog.tbBlogName()->text(), QStringLiteral("Stand-in Blog"));
    const QList<QJsonObject> sent = callsOf(QStringLiteral("blogger.getUsersBlogs"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].value(QStringLiteral("params")).toArray(),
              (QJsonArray{QStringLiteral(""), QStringLiteral("writer"), QStringLiteral("secret")}));

    // What the user typed stays.
    fill(1, root(), QString(), QStringLiteral("writer"), QStringLiteral("secret"), QStringLiteral("Mine"));
    press(dialog.btnValidate());
    EXPECT_EQ(dialog.tbBlogName()->text(), QStringLiteral("Mine"));
    EXPECT_EQ(dialog.tbBlogURL()->text(), root());
    EXPECT_EQ(callsOf(QStringLiteral("wp.getUsersBlogs")).size(), 1);
    EXPECT_TRUE(posted.isEmpty());
    EXPECT_TRUE(alerts->alerts.isEmpty());
    EXPECT_TRUE(manager->serviceItems().isEmpty());
}

TEST_F(AccountDialogTest, OKHandsOnANewAccountAndItsPasswordAndStoresNothingItself)
{
    fill(1, root(), QString(), QStringLiteral("writer"), QStringLiteral("secret"));
    press(dialog.btnOK());
    ASSERT_EQ(posted.size(), 1) << alerts->informativeTexts().join(u'|').toStdString();
    EXPECT_EQ(posted[0].value(QStringLiteral("tag")).toInt(), 12);
    EXPECT_EQ(posted[0].value(QStringLiteral("password")).toString(), QStringLiteral("secret"));
    const auto item = posted[0].value(QStringLiteral("serviceItem")).value<KPLPublishingServiceItemPtr>();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->serviceType(), 10u);
    EXPECT_EQ(item->blogId(), 7);
    EXPECT_EQ(item->xmlrpc(), endpoint());
    EXPECT_EQ(item->name(), QStringLiteral("Stand-in Blog"));
    EXPECT_EQ(item->url(), root());
    EXPECT_EQ(item->serviceKey(), QStringLiteral("writer"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(item->serviceValue())
                    .hasMatch());
    EXPECT_EQ(counting->size(), 0);
    EXPECT_TRUE(manager->serviceItems().isEmpty());

    fill(2, QString(), endpoint(QStringLiteral("/RPC2")), QStringLiteral("writer"), QStringLiteral("secret"));
    press(dialog.btnOK());
    ASSERT_EQ(posted.size(), 2);
    const auto metaWeblog = posted[1].value(QStringLiteral("serviceItem")).value<KPLPublishingServiceItemPtr>();
    ASSERT_NE(metaWeblog, nullptr);
    EXPECT_EQ(metaWeblog->serviceType(), 12u);
    EXPECT_EQ(metaWeblog->xmlrpc(), endpoint(QStringLiteral("/RPC2")));
    EXPECT_NE(metaWeblog->serviceValue(), item->serviceValue());
}

// A blog's name is HTML text: the dialog shows it decoded, and the account keeps it as the blog
// wrote it unless the user changes it.
TEST_F(AccountDialogTest, TheBlogsNameShowsDecodedAndIsKeptAsTheBlogWroteIt)
{
    const QString written = QStringLiteral("Tom &amp; Jerry&#8217;s Blog");
    writeConfig({{QStringLiteral("blogs"), QJsonArray{QJsonObject{{QStringLiteral("url"), root() + QStringLiteral("/")},
                                                                  {QStringLiteral("blogid"), QStringLiteral("7")},
                                                                  {QStringLiteral("blogName"), written}}}}});
    fill(1, QString(), QString(), QStringLiteral("writer"), QStringLiteral("secret"));
    dialog.tbBlogURL()->setText(root());
    press(dialog.btnValidate());
    EXPECT_EQ(dialog.tbBlogName()->text(), QStringLiteral("Tom & Jerry\u2019s Blog"));
    press(dialog.btnOK());
    ASSERT_EQ(posted.size(), 1) << alerts->informativeTexts().join(u'|').toStdString();
    const auto item = posted[0].value(QStringLiteral("serviceItem")).value<KPLPublishingServiceItemPtr>();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->name(), written);

    // Editing it shows the name decoded again; a name the user changed is kept as typed.
    ASSERT_TRUE(manager->storeSecret(*item, QStringLiteral("secret")));
    ASSERT_TRUE(manager->addServiceItem(item));
    dialog.setServiceItem(item);
    EXPECT_EQ(dialog.tbBlogName()->text(), QStringLiteral("Tom & Jerry\u2019s Blog"));
    dialog.tbBlogName()->setText(QStringLiteral("Tom & Jerry"));
    press(dialog.btnOK());
    EXPECT_EQ(item->name(), QStringLiteral("Tom & Jerry"));
}

TEST_F(AccountDialogTest, AReplyWithoutABlogAddsNoAccountAndSaysWhy)
{
    for (const QJsonArray &blogs : {QJsonArray(), QJsonArray{QStringLiteral("not a blog")}}) {
        alerts->clear();
        writeConfig({{QStringLiteral("blogs"), blogs}});
        fill(1, root(), QString(), QStringLiteral("writer"), QStringLiteral("secret"), QStringLiteral("Typed"));
        press(dialog.btnOK());
        EXPECT_TRUE(posted.isEmpty());
        ASSERT_EQ(alerts->alerts.size(), 1);
        EXPECT_TRUE(alerts->alerts[0].informativeText.contains(QStringLiteral("names no blog")))
            << alerts->alerts[0].informativeText.toStdString();
        EXPECT_TRUE(dialog.btnOK()->isEnabled());
    }
}

TEST_F(AccountDialogTest, AHugeFaultShowsAShortAlert)
{
    const QString huge(5 * 1024 * 1024, QLatin1Char('F'));
    writeConfig({{QStringLiteral("faults"),
                  QJsonObject{{QStringLiteral("wp.getUsersBlogs"), QJsonArray{500, huge}}}}});
    fill(1, root(), QString(), QStringLiteral("writer"), QStringLiteral("secret"));
    press(dialog.btnOK());
    ASSERT_EQ(alerts->alerts.size(), 1);
    const QString text = alerts->alerts[0].informativeText;
    EXPECT_TRUE(text.startsWith(QStringLiteral("FFFF"))) << text.left(100).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("…")));
    EXPECT_LE(text.size(), 450);
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(AccountDialogTest, RefusalsAreShownInTheServersOwnWords)
{
    const QString longHtml = QStringLiteral("<!DOCTYPE html>\n<html><head><title>Welcome</title></head><body>");
    const struct {
        QString publishURL, password, expected;
        bool prefixOnly;
    } cases[] = {
        {endpoint(), QStringLiteral("wrong"), QStringLiteral("Incorrect username or password. Error Code:403"), false},
        {endpoint(QStringLiteral("/html/xmlrpc.php")), QStringLiteral("secret"), longHtml, true},
        {endpoint(QStringLiteral("/latin1/xmlrpc.php")), QStringLiteral("secret"),
         QStringLiteral("Validation failed! Can't get the blog info!"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.publishURL.toStdString());
        alerts->clear();
        fill(2, QString(), c.publishURL, QStringLiteral("writer"), c.password);
        press(dialog.btnOK());
        ASSERT_EQ(alerts->alerts.size(), 1);
        const QString text = alerts->alerts[0].informativeText;
        if (c.prefixOnly) {
            EXPECT_EQ(text.size(), 200) << "an HTML page is cut to its first 200 characters";
            EXPECT_TRUE(text.startsWith(c.expected)) << text.toStdString();
        } else {
            EXPECT_EQ(text, c.expected);
        }
        EXPECT_TRUE(dialog.btnOK()->isEnabled());
        EXPECT_TRUE(dialog.btnValidate()->isEnabled());
    }
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(AccountDialogTest, EditingSavesInPlaceAndWritesThePasswordOnlyWhenItChanged)
{
    const KPLPublishingServiceItemPtr account = blogAccount();
    ASSERT_TRUE(manager->addServiceItem(account));
    counting->writes = 0;

    dialog.setServiceItem(account);
    EXPECT_TRUE(dialog.isEditService());
    EXPECT_EQ(dialog.tbPassword()->text(), QStringLiteral("secret"));
    EXPECT_EQ(dialog.tbBlogURL()->text(), account->url());
    EXPECT_FALSE(dialog.tbPublishURL()->isVisibleTo(dialog.window())) << "a WordPress account has no endpoint field";

    dialog.tbBlogName()->setText(QStringLiteral("Renamed"));
    press(dialog.btnOK());
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0], (QVariantMap{{QStringLiteral("tag"), 12}}));
    EXPECT_EQ(account->name(), QStringLiteral("Renamed"));
    EXPECT_EQ(counting->writes, 0);
    KPLPublishingServiceManager reread(home + QStringLiteral("/data"), secrets);
    ASSERT_EQ(reread.serviceItems().size(), 1);
    EXPECT_EQ(reread.serviceItems()[0]->name(), QStringLiteral("Renamed"));

    // Switched to MetaWeblog: code 12 and the typed endpoint.
    dialog.puBlogType()->setCurrentIndex(dialog.puBlogType()->findData(2));
    dialog.blogTypeAction(dialog.puBlogType());
    EXPECT_TRUE(dialog.tbPublishURL()->isVisibleTo(dialog.window()));
    dialog.tbPublishURL()->setText(endpoint(QStringLiteral("/RPC2")));
    press(dialog.btnOK());
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(account->serviceType(), 12u);
    EXPECT_EQ(account->xmlrpc(), endpoint(QStringLiteral("/RPC2")));
    EXPECT_EQ(counting->writes, 0);

    // A password the blog refuses changes nothing.
    dialog.tbPassword()->setText(QStringLiteral("wrong"));
    dialog.tbBlogName()->setText(QStringLiteral("Again"));
    press(dialog.btnOK());
    EXPECT_EQ(posted.size(), 2);
    EXPECT_EQ(account->name(), QStringLiteral("Renamed"));
    EXPECT_EQ(counting->writes, 0);
    EXPECT_EQ(alerts->informativeTexts(), QStringList{QStringLiteral("Incorrect username or password. Error Code:403")});
}

TEST_F(AccountDialogTest, APasswordGoesToAPlainHttpAddressElsewhereOnlyAfterTheUserAgrees)
{
    const struct {
        QString url;
        bool safe;
    } addresses[] = {
        {QStringLiteral("https://blog.example/xmlrpc.php"), true},
        {QStringLiteral("http://127.0.0.1:8080/xmlrpc.php"), true},
        {QStringLiteral("http://localhost/xmlrpc.php"), true},
        {QStringLiteral("http://[::1]/xmlrpc.php"), true},
        {QStringLiteral("http://blog.example/xmlrpc.php"), false},
        {QStringLiteral("http://127.0.0.1.blog.example/xmlrpc.php"), false},
        {QStringLiteral("HTTP://10.0.0.2/xmlrpc.php"), false},
    };
    for (const auto &a : addresses) {
        EXPECT_EQ(KPLNewPublishingWordpressWindowController::isSafeToSendPassword(QUrl(a.url)), a.safe) << a.url.toStdString();
    }

    auto questions = [this] {
        int count = 0;
        for (const KPLAlert &alert : alerts->alerts) {
            count += alert.buttons.size() == 2 ? 1 : 0;
        }
        return count;
    };
    fill(1, QStringLiteral("http://blog.invalid"), QString(), QStringLiteral("writer"), QStringLiteral("secret"));
    alerts->answers = {1}; // Cancel
    press(dialog.btnOK());
    EXPECT_EQ(questions(), 1);
    EXPECT_EQ(alerts->alerts.size(), 1) << "Cancel sends nothing and shows nothing more";
    EXPECT_TRUE(dialog.xmlrpcURL().isEmpty());
    EXPECT_TRUE(dialog.btnOK()->isEnabled());

    alerts->answers = {0}; // Send
    press(dialog.btnValidate());
    EXPECT_EQ(questions(), 2);
    EXPECT_EQ(dialog.xmlrpcURL(), QUrl(QStringLiteral("http://blog.invalid/xmlrpc.php")));
    press(dialog.btnValidate());
    EXPECT_EQ(questions(), 2) << "asked once for that address";
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(AccountDialogTest, CancelDuringAValidationDropsItsAnswer)
{
    writeConfig({{QStringLiteral("delays"), QJsonObject{{QStringLiteral("wp.getUsersBlogs"), 0.8}}}});
    fill(1, root(), QString(), QStringLiteral("writer"), QStringLiteral("secret"));
    dialog.btnOK()->click();
    EXPECT_TRUE(dialog.isValidating());
    EXPECT_FALSE(dialog.btnOK()->isEnabled());
    EXPECT_TRUE(dialog.btnCancel()->isEnabled());
    spin(200);
    dialog.btnCancel()->click();
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].value(QStringLiteral("tag")).toInt(), 11);
    spin(1200);
    EXPECT_EQ(posted.size(), 1) << "no account after Cancel";
    EXPECT_TRUE(alerts->alerts.isEmpty());
    EXPECT_FALSE(dialog.isValidating());
    EXPECT_TRUE(dialog.btnOK()->isEnabled());
}

// What the service sheets share: error texts, image addresses in a body, dates, what may be
// opened, the photo feed's reply, and the sheets the main windows find by account code.
#include "tests/publish/services/ServiceSheetTestSupport.h"

#include "launch/VornComposition.h"
#include "publish/KPLPublishingSheets.h"
#include "publish/core/BlogServiceSupport.h"
#include "publish/KPLPublishingToBloggerWindowController.h"
#include "publish/KPLPublishingToMediumWindowController.h"
#include "publish/KPLPublishingToWordpressCOMWindowController.h"

#include <QJsonDocument>
#include <QWidget>

namespace {

using Support = KPLPublishSheetSupport;

// Builds a result by hand, so error texts can be tested without a network. Statuses 200 to 299 get
// error code 0, others the bad-response code. The json field is filled only if the body parses as
// an object, so an HTML page leaves it at its default.
HTTPResult reply(int status, const QByteArray &body)
{
    HTTPResult result;
    result.status = status;
    result.body = body;
    result.errorCode = status >= 200 && status <= 299 ? 0 : HTTPResult::kBadServerResponse;
    result.errorDescription = QStringLiteral("Request failed with status %1.").arg(status);
    const QJsonDocument json = QJsonDocument::fromJson(body);
    if (json.isObject()) {
        result.json = json.object();
    }
    return result;
}

TEST(PublishSheetSupport, ErrorTextsGiveTheStatusAndTheServicesOwnWordsButNeverASecret)
{
    using S = Support::Service;
    // The rows cover the shapes of an error body: a plain message, an error object with a message,
    // a description beside an error code, the bare code, and a list of errors. A description wins
    // over the code, so invalid_grant shows as "Bad Request". A body without JSON leaves the
    // status sentence alone. The 401 rows add the advice to sign in again; the 403 and 400 rows do
    // not.
    const struct {
        int status;
        QByteArray body;
        S service;
        const char *text;
    } cases[] = {
        {403, R"({"error":"unauthorized","message":"User cannot publish posts"})", S::WordPressCOM,
         "Request failed with status 403: User cannot publish posts."},
        {401, R"({"error":{"code":401,"message":"Invalid Credentials"}})", S::Google,
         "Request failed with status 401: Invalid Credentials. Sign in again from the Publishing preferences."},
        {400, R"({"error":"invalid_grant","error_description":"Bad Request"})", S::Google,
         "Request failed with status 400: Bad Request."},
        {400, R"({"error":"invalid_request"})", S::Google, "Request failed with status 400: invalid_request."},
        {401, R"({"errors":[{"message":"Token was invalid.","code":6003}]})", S::Medium,
         "Request failed with status 401: Token was invalid. Sign in again from the Publishing preferences."},
        {502, "<html>Bad gateway</html>", S::Medium, "Request failed with status 502."},
        {400, R"({"message":"the token s3cr3t is wrong"})", S::WordPressCOM, "Request failed with status 400: the token … is wrong."},
    };
    for (const auto &c : cases) {
        // The last argument lists the secrets to blank out. In the final row the server repeats
        // one, and it shows as "…".
        EXPECT_EQ(Support::errorText(reply(c.status, c.body), c.service, {QStringLiteral("s3cr3t")}), QString::fromUtf8(c.text))
            << c.body.constData();
    }
    // Here no answer came and no status is set, so the description of the connection error is the
    // whole text.
    HTTPResult refused;
    refused.errorCode = HTTPResult::kCannotConnectToHost;
    refused.errorDescription = QStringLiteral("Connection refused");
    EXPECT_EQ(Support::errorText(refused, S::Medium), QStringLiteral("Connection refused"));
}

TEST(PublishSheetSupport, UploadedAddressesReplaceOnlyAttributeValuesAndTheFirstAddressIsKept)
{
    // One local address in four places: as src, as href in other letter case, as plain text, and
    // as the start of a longer name. The first two are replaced because the whole attribute value
    // matches without regard to case; the text and the .bak file stay.
    QString html = QStringLiteral("<img src=\"media/A.png\"><a href=\"MEDIA/a.png\">media/A.png</a><img src=\"media/A.png.bak\">");
    QVariantMap map;
    Support::replaceLocalMedia(html, map, QStringLiteral("media/A.png"), QStringLiteral("https://cdn/1.png"));
    EXPECT_EQ(html, QStringLiteral("<img src=\"https://cdn/1.png\"><a href=\"https://cdn/1.png\">media/A.png</a><img src=\"media/A.png.bak\">"));
    // The address is already in the map, so a second upload of the same file does not change it:
    // 1.png stays and 2.png is not taken up.
    Support::replaceLocalMedia(html, map, QStringLiteral("media/A.png"), QStringLiteral("https://cdn/2.png"));
    EXPECT_EQ(map, (QVariantMap{{QStringLiteral("media/A.png"), QStringLiteral("https://cdn/1.png")}}));

    QString quoted = QStringLiteral("<img src=\"b.png\">");
    // A quote in the uploaded address would end the src attribute early, so it is written as %22.
    Support::replaceLocalMedia(quoted, map, QStringLiteral("b.png"), QStringLiteral("https://cdn/x\"onerror=\"y"));
    EXPECT_EQ(quoted, QStringLiteral("<img src=\"https://cdn/x%22onerror=%22y\">"));
}

TEST(PublishSheetSupport, DatesCarryTheirZoneOffsetAndTagsAreTrimmed)
{
    const QDateTime date(QDate(2024, 5, 6), QTime(7, 8, 9));
    const QString text = Support::dateStringWithZone(date);
    ASSERT_TRUE(text.startsWith(QStringLiteral("2024-05-06T07:08:09"))) << text.toStdString();
    // The offset comes without a colon, which is put in for Qt to parse it. The date and time take
    // 19 characters, the sign and hours three more, the minutes the rest: +0200 becomes +02:00.
    // Comparing the parsed date with the original works in whatever time zone the test runs.
    const QDateTime back = QDateTime::fromString(text.left(19) + text.mid(19, 3) + QLatin1Char(':') + text.mid(22), Qt::ISODate);
    EXPECT_EQ(back, date);
    EXPECT_EQ(Support::tagsFromText(QStringLiteral(" a, ,b ,,c")), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_TRUE(Support::tagsFromText(QString()).isEmpty());
}

// A blog writes names and tags as HTML text: they show decoded, and what the user leaves as it
// showed goes back as the blog wrote it.
TEST(PublishSheetSupport, BlogTextShowsDecodedAndGoesBackAsTheBlogWroteIt)
{
    using Blog = BlogServiceSupport;
    EXPECT_EQ(Blog::shownText(QStringLiteral("Tom &amp; Jerry&#8217;s Blog")), QStringLiteral("Tom & Jerry\u2019s Blog"));
    // The blog's spelling is kept when its decoded form equals what is shown. In the second row
    // the user cut the name short, so the typed text is used as it stands, without encoding the
    // ampersand.
    const struct {
        const char *shown, *asWritten, *kept;
    } names[] = {
        {"Tom & Jerry\u2019s Blog", "Tom &amp; Jerry&#8217;s Blog", "Tom &amp; Jerry&#8217;s Blog"},
        {"Tom & Jerry", "Tom &amp; Jerry&#8217;s Blog", "Tom & Jerry"}, // changed: as typed
        {"Mine", "", "Mine"},
    };
    for (const auto &c : names) {
        EXPECT_EQ(Blog::keptText(QString::fromUtf8(c.shown), QString::fromUtf8(c.asWritten)), QString::fromUtf8(c.kept)) << c.shown;
    }
    // Tags are matched one by one, not as a whole list. In the second row Q&A is known and goes
    // back as Q&amp;A, while "new & old" is new and stays as typed, and so does the user's
    // spacing. A cleared field stays empty and does not bring the old tags back.
    const struct {
        const char *shown, *asWritten, *kept;
    } tags[] = {
        {"Q&A, plain", "Q&amp;A, plain", "Q&amp;A, plain"},
        {"plain,  Q&A , new & old", "Q&amp;A,plain", "plain,  Q&amp;A , new & old"},
        {"Q&A", "", "Q&A"},
        {"", "Q&amp;A", ""},
    };
    for (const auto &c : tags) {
        EXPECT_EQ(Blog::keptTags(QString::fromUtf8(c.shown), QString::fromUtf8(c.asWritten)), QString::fromUtf8(c.kept)) << c.shown;
    }
}

TEST(PublishSheetSupport, OnlyWebAddressesAreOpened)
{
    QStringList opened;
    // The opener refers to a local list but is held outside this test, so it has to be taken away
    // again before the list goes out of scope.
    Support::setURLOpener([&opened](const QUrl &url) {
        opened << url.toString();
        return true;
    });
    for (const char *address : {"https://blog.example/p/1", "http://blog.example", "file:///etc/passwd",
                                "javascript:alert(1)", "vornlib://17000", "ftp://files.example/x", "", "https://"}) {
        Support::openURL(QString::fromLatin1(address));
    }
    Support::setURLOpener({});
    EXPECT_EQ(opened, (QStringList{QStringLiteral("https://blog.example/p/1"), QStringLiteral("http://blog.example")}));
}

TEST(PublishSheetSupport, ServiceAddressesComeFromTheBuildsHostsAndPathSegmentsStayInPlace)
{
    // The first host ends in a slash, which must not be doubled when the path is added. The second
    // has no scheme, so it gives an invalid address and an error naming its key.
    ASSERT_TRUE(ServiceConfiguration::shared().overrideWith(QJsonObject{{QStringLiteral("wpcom.apiHost"), QStringLiteral("https://api.example/")},
                                                                         {QStringLiteral("medium.apiHost"), QStringLiteral("medium.example")}}));
    // Slashes and the question mark are encoded, so "../../me?x" stays one segment,
    // "..%2F..%2Fme%3Fx", and can neither climb out of the posts path nor start a query.
    EXPECT_EQ(Support::serviceURL(QStringLiteral("wpcom.apiHost"), QStringLiteral("/rest/v1.1/sites/1/posts/") + Support::pathSegment(QStringLiteral("../../me?x"))),
              QUrl(QStringLiteral("https://api.example/rest/v1.1/sites/1/posts/..%2F..%2Fme%3Fx")));
    QString error;
    EXPECT_FALSE(Support::serviceURL(QStringLiteral("medium.apiHost"), QStringLiteral("/v1/me"), &error).isValid());
    EXPECT_TRUE(error.contains(QStringLiteral("medium.apiHost")));
    EXPECT_FALSE(Support::serviceURL(QStringLiteral("no.such"), QStringLiteral("/x")).isValid());
}

TEST(PublishSheetSupport, ThePhotoFeedsEntryGivesItsContentAddressAndDocumentTypesAreRefused)
{
    // The address is the src of the content element; without one the result is empty. The third
    // reply would be well formed, but its document type alone gets it refused, so the entity is
    // not expanded into an address. Text that is no XML also gives an empty result.
    const struct {
        QByteArray xml;
        const char *address;
    } cases[] = {
        {R"(<?xml version="1.0"?><entry xmlns="http://www.w3.org/2005/Atom"><title>a.png</title>)"
         R"(<content type="image/png" src="https://lh3.example/a.png"/></entry>)", "https://lh3.example/a.png"},
        {R"(<entry><content type="image/png"/></entry>)", ""},
        {R"(<?xml version="1.0"?><!DOCTYPE entry [<!ENTITY x "https://evil">]><entry><content src="&x;"/></entry>)", ""},
        {"not xml at all", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KPLPublishingToBloggerWindowController::imageAddressInAtomEntry(c.xml), QLatin1String(c.address)) << c.xml.constData();
    }
}

TEST_F(ServiceSheetTest, MainWindowsOpenTheServiceSheetsByAccountCode)
{
    // Nothing listens there: the category list fails at once, and its alert is recorded.
    ASSERT_TRUE(ServiceConfiguration::shared().overrideWith(QJsonObject{{QStringLiteral("wpcom.apiHost"), QStringLiteral("http://127.0.0.1:1")}}));
    VornComposition::composePublishing(app.get());
    auto document = libraryDocument("# T\n");
    QWidget mainWindow;
    // The sheets hold the window as parent and ask the function for the document, so both are
    // declared before them and outlive them.
    KPLPublishingSheets sheets(&mainWindow, [&document] { return document.get(); });
    // Each code must lead to its own kind and class: 11 to wpcom, 17 to blogger, 18 to medium.
    const struct {
        quint64 code;
        const char *kind;
        const char *className;
    } cases[] = {{11, "wpcom", "KPLPublishingToWordpressCOMWindowController"},
                 {17, "blogger", "KPLPublishingToBloggerWindowController"},
                 {18, "medium", "KPLPublishingToMediumWindowController"}};
    for (const auto &c : cases) {
        auto item = account(QStringLiteral("https://blog.example"));
        item->setServiceType(c.code);
        sheets.publishDocumentToService(item);
        KPLBasePublishingWindowController *sheet = sheets.sheetOfKind(QLatin1String(c.kind));
        // Stops the test before a null sheet is used in the lines below.
        ASSERT_NE(sheet, nullptr) << c.kind;
        // The pointer is of the base type; the meta object gives the class really created.
        EXPECT_STREQ(sheet->metaObject()->className(), c.className);
        EXPECT_EQ(sheet->serviceItem(), item);
        EXPECT_EQ(sheet->doc(), document.get());
        EXPECT_TRUE(sheet->window()->isVisible());
        sheet->cancelButtonAction();
        EXPECT_FALSE(sheet->window()->isVisible()) << "Cancel ends the sheet through its notification";
    }
}

} // namespace

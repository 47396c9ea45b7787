#include "tests/publish/xmlrpc/XMLRPCTestSupport.h"

#include "app/KPLDialogButtonTag.h"
#include "core/MyPreferences.h"
#include "platform/NotificationCenter.h"
#include "launch/VornComposition.h"
#include "publish/KPLPublishingSheets.h"
#include "publish/KPLPublishingToWordpressWindowController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeView>
#include <QWidget>

namespace {

// Takes the addresses the sheet asks the desktop to open.
class OpenedAddresses : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

using Sheet = KPLPublishingToWordpressWindowController;

class PublishSheetTest : public XMLRPCBlogTest
{
protected:
    void SetUp() override
    {
        XMLRPCBlogTest::SetUp();
        media = QStringLiteral("media/%1/").arg(kDoc);
        ASSERT_TRUE(writeImage(docs + QLatin1Char('/') + media + QStringLiteral("a.png"), qRgb(200, 0, 0)));
        ASSERT_TRUE(writeImage(docs + QLatin1Char('/') + media + QStringLiteral("b.png"), qRgb(0, 0, 200)));
        document = libraryDocument(QStringLiteral("# Trip notes\n\n![first](%1a.png)\n\n![second](%1b.png)\n").arg(media).toUtf8());
        account = blogAccount();
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(&observer);
        XMLRPCBlogTest::TearDown();
    }

    // The sheet as the main window opens it: account, document, window; waits for what it loads.
    void openSheet(Sheet &sheet, KPLDocument *doc = nullptr)
    {
        QObject::disconnect(&sheet, &Sheet::buttonClicked, &observer, nullptr);
        QObject::connect(&sheet, &Sheet::buttonClicked, &observer, [this](int tag) { tags << tag; });
        sheet.setServiceItem(account);
        sheet.setDoc(doc ? doc : document.get());
        sheet.window()->open();
        ASSERT_TRUE(waitUntil([&] { return !sheet.isLoadingCategories() && !sheet.isFetchingPublishedPost(); }));
    }
    // Presses Publish and waits until the publish ended; its tag (0: failed).
    int publish(Sheet &sheet)
    {
        std::optional<int> tag;
        const auto connection = QObject::connect(&sheet, &Sheet::publishFinished, [&tag](int t) { tag = t; });
        sheet.okButton()->click();
        EXPECT_TRUE(waitUntil([&tag] { return tag.has_value(); }));
        QObject::disconnect(connection);
        return tag.value_or(-1);
    }
    QJsonObject postOf(const QJsonObject &call) const
    {
        return call.value(QStringLiteral("params")).toArray().at(3).toObject();
    }
    static QString treeText(const QList<Sheet::Category> &nodes)
    {
        QStringList parts;
        for (const Sheet::Category &node : nodes) {
            parts << node->name() + (node->children().isEmpty() ? QString() : QLatin1Char('(') + treeText(node->children()) + QLatin1Char(')'));
        }
        return parts.join(QLatin1Char(','));
    }
    std::shared_ptr<KPLPublishUpdateData> storedRecord(KPLDocument *doc = nullptr)
    {
        KPLBasePublishingWindowController reader;
        reader.setServiceItem(account);
        reader.setDoc(doc ? doc : document.get());
        return reader.publishUpdateData();
    }

    QString media;
    std::unique_ptr<KPLDocument> document;
    KPLPublishingServiceItemPtr account;
    QObject observer;
    QList<int> tags;
};

} // namespace

TEST_F(PublishSheetTest, PublishUploadsBothImagesThenPostsExactlyTheEightMembers)
{
    Sheet sheet;
    openSheet(sheet);
    EXPECT_EQ(sheet.lbPublishTo()->text(), QStringLiteral("Stand-in Blog"));
    EXPECT_EQ(sheet.tbTitle()->text(), QStringLiteral("Trip notes"));
    EXPECT_EQ(sheet.tbCustomURL()->text(), QStringLiteral("Trip-notes"));
    EXPECT_FALSE(sheet.checkboxIsUpdate()->isVisible());
    // Both "Local" categories ticked through their check boxes; the name is sent once.
    auto *model = qobject_cast<QStandardItemModel *>(sheet.outlineView()->model());
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->rowCount(), 3);
    model->item(0)->setCheckState(Qt::Checked);
    model->item(0)->child(0)->setCheckState(Qt::Checked);
    model->item(1)->child(0)->setCheckState(Qt::Checked);
    sheet.tbTitle()->setText(QStringLiteral("My trip"));
    sheet.tbTokenTags()->setText(QStringLiteral("sea,sun"));

    ASSERT_EQ(publish(sheet), 12) << alerts->informativeTexts().join(u'|').toStdString();
    EXPECT_EQ(tags, QList<int>{12});
    const QList<QJsonObject> all = calls();
    ASSERT_EQ(methods(), (QStringList{QStringLiteral("metaWeblog.getCategories"), QStringLiteral("metaWeblog.newMediaObject"),
                                      QStringLiteral("metaWeblog.newMediaObject"), QStringLiteral("metaWeblog.newPost")}));
    QStringList names;
    QStringList remote;
    for (int i = 1; i <= 2; ++i) {
        const QJsonArray params = all[i].value(QStringLiteral("params")).toArray();
        EXPECT_EQ(params.at(0).toString(), QStringLiteral("7"));
        EXPECT_EQ(params.at(1).toString(), QStringLiteral("writer"));
        EXPECT_EQ(params.at(2).toString(), QStringLiteral("secret"));
        const QJsonObject object = params.at(3).toObject();
        names << object.value(QStringLiteral("name")).toString();
        EXPECT_EQ(object.value(QStringLiteral("type")).toString(), QStringLiteral("image/png"));
        EXPECT_TRUE(object.value(QStringLiteral("bits")).toObject().contains(QStringLiteral("$base64")));
        EXPECT_EQ(object.value(QStringLiteral("overwrite")).toBool(), true);
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("a.png"), QStringLiteral("b.png")}));

    const QJsonArray params = all[3].value(QStringLiteral("params")).toArray();
    EXPECT_EQ(params.at(0).toString(), QStringLiteral("7"));
    EXPECT_EQ(params.at(4).toBool(), true);
    const QJsonObject post = params.at(3).toObject();
    QStringList keys = post.keys();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("categories"), QStringLiteral("dateCreated"), QStringLiteral("description"),
                                 QStringLiteral("mt_keywords"), QStringLiteral("post_status"), QStringLiteral("post_type"),
                                 QStringLiteral("title"), QStringLiteral("wp_slug")}));
    EXPECT_EQ(post.value(QStringLiteral("title")).toString(), QStringLiteral("My trip"));
    EXPECT_EQ(post.value(QStringLiteral("post_type")).toString(), QStringLiteral("post"));
    EXPECT_EQ(post.value(QStringLiteral("post_status")).toString(), QStringLiteral("publish"));
    EXPECT_EQ(post.value(QStringLiteral("mt_keywords")).toString(), QStringLiteral("sea,sun"));
    EXPECT_EQ(post.value(QStringLiteral("wp_slug")).toString(), QStringLiteral("Trip-notes"));
    EXPECT_EQ(post.value(QStringLiteral("categories")).toArray(), (QJsonArray{QStringLiteral("News"), QStringLiteral("Local")}));
    EXPECT_TRUE(post.value(QStringLiteral("dateCreated")).toObject().contains(QStringLiteral("$dateTime")));
    const QString description = post.value(QStringLiteral("description")).toString();
    // Both remote addresses in place of the local sources.
    const QRegularExpression uploaded(QStringLiteral("src=\"(%1/uploads/[12]-([ab]\\.png))\"")
                                          .arg(QRegularExpression::escape(server.url(QString()).toString())));
    QStringList uploadedNames;
    for (auto it = uploaded.globalMatch(description); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        remote << match.captured(1);
        uploadedNames << match.captured(2);
    }
    EXPECT_EQ(uploadedNames, (QStringList{QStringLiteral("a.png"), QStringLiteral("b.png")})) << description.toStdString();
    EXPECT_FALSE(description.contains(media)) << description.toStdString();
    EXPECT_FALSE(description.contains(QStringLiteral("Trip notes"))) << "the title line is not in the body";

    const auto record = storedRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->publishedUUID(), QStringLiteral("101"));
    EXPECT_EQ(record->medias().size(), 2);
    EXPECT_TRUE(remote.contains(record->medias().value(media + QStringLiteral("a.png")).toString()));
    EXPECT_TRUE(remote.contains(record->medias().value(media + QStringLiteral("b.png")).toString()));
    EXPECT_TRUE(record->others().isEmpty());
    EXPECT_TRUE(alerts->alerts.isEmpty());
}

TEST_F(PublishSheetTest, PublishingAgainEditsTheSamePostWithoutUploadingAndKeepsADraftADraft)
{
    {
        Sheet sheet;
        openSheet(sheet);
        sheet.puStatus()->setCurrentIndex(1);
        ASSERT_EQ(publish(sheet), 12);
        const QList<QJsonObject> posts = callsOf(QStringLiteral("metaWeblog.newPost"));
        ASSERT_EQ(posts.size(), 1);
        EXPECT_EQ(postOf(posts[0]).value(QStringLiteral("post_status")).toString(), QStringLiteral("draft"));
        EXPECT_EQ(posts[0].value(QStringLiteral("params")).toArray().at(4).toBool(), false);
    }
    server.clearRequests();
    Sheet sheet; // another window's sheet: everything comes from the record and the blog
    openSheet(sheet);
    QStringList loaded = methods();
    loaded.sort(); // the two load side by side
    EXPECT_EQ(loaded, (QStringList{QStringLiteral("metaWeblog.getCategories"), QStringLiteral("metaWeblog.getPost")}));
    EXPECT_EQ(callsOf(QStringLiteral("metaWeblog.getPost"))[0].value(QStringLiteral("params")).toArray().at(0).toString(),
              QStringLiteral("101"));
    EXPECT_TRUE(sheet.checkboxIsUpdate()->isVisible());
    EXPECT_TRUE(sheet.checkboxIsUpdate()->isChecked());
    EXPECT_EQ(sheet.puStatus()->currentIndex(), 1) << "the fetched post is a draft";
    EXPECT_EQ(sheet.tbTitle()->text(), QStringLiteral("Trip notes"));

    server.clearRequests();
    ASSERT_EQ(publish(sheet), 12) << alerts->informativeTexts().join(u'|').toStdString();
    ASSERT_EQ(methods(), QStringList{QStringLiteral("metaWeblog.editPost")});
    const QJsonArray params = calls()[0].value(QStringLiteral("params")).toArray();
    EXPECT_EQ(params.at(0).toString(), QStringLiteral("101"));
    EXPECT_EQ(params.at(3).toObject().value(QStringLiteral("post_status")).toString(), QStringLiteral("draft"));
    EXPECT_EQ(params.at(4).toBool(), false);
    EXPECT_EQ(params.at(3).toObject().value(QStringLiteral("description")).toString().count(QStringLiteral("/uploads/")), 2);

    // With the update box off the post is made anew, its images uploaded again.
    server.clearRequests();
    sheet.checkboxIsUpdate()->setChecked(false);
    ASSERT_EQ(publish(sheet), 12);
    EXPECT_EQ(methods(), (QStringList{QStringLiteral("metaWeblog.newMediaObject"), QStringLiteral("metaWeblog.newMediaObject"),
                                      QStringLiteral("metaWeblog.newPost")}));
    EXPECT_EQ(storedRecord()->publishedUUID(), QStringLiteral("102"));
}

TEST_F(PublishSheetTest, CategoryListsOfEveryShapeMakeFiniteTrees)
{
    const struct {
        QString kind, tree;
    } cases[] = {
        {QStringLiteral("nested"), QStringLiteral("News(Local),Travel(Local),Empty")},
        {QStringLiteral("loop"), QStringLiteral("Pong(Ping),Self,Plain")},
        {QStringLiteral("description"), QStringLiteral("Alpha,Beta,Gamma")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind.toStdString());
        writeConfig({{QStringLiteral("categories"), c.kind}});
        Sheet sheet;
        openSheet(sheet);
        EXPECT_TRUE(sheet.isPostCategoriesReady());
        EXPECT_EQ(treeText(sheet.categoriesArray()), c.tree);
        EXPECT_EQ(sheet.outlineView()->model()->rowCount(), sheet.categoriesArray().size());
    }
    EXPECT_TRUE(alerts->alerts.isEmpty());
}

// The blog's categories show in the sheet's tree as rows a person can point at, and the one
// ticked there with a click on its check box goes out with the post.
TEST_F(PublishSheetTest, TheBlogsCategoriesShowInTheTreeAndTheOneTickedThereGoesWithThePost)
{
    Sheet sheet;
    openSheet(sheet);
    QTreeView *view = sheet.outlineView();
    ASSERT_TRUE(view->isVisible());
    const QModelIndex news = view->model()->index(0, 0);
    ASSERT_EQ(news.data().toString(), QStringLiteral("News"));
    const QRect row = view->visualRect(news);
    ASSERT_TRUE(row.isValid() && view->viewport()->rect().intersects(row)) << "the tree shows no row";
    EXPECT_EQ(view->indexAt(row.center()), news);

    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = row;
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = news.data().toString();
    const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    EXPECT_EQ(news.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

    ASSERT_EQ(publish(sheet), 12) << alerts->informativeTexts().join(u'|').toStdString();
    const QList<QJsonObject> posts = callsOf(QStringLiteral("metaWeblog.newPost"));
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(postOf(posts[0]).value(QStringLiteral("categories")).toArray(), QJsonArray{QStringLiteral("News")});
}

// WordPress sends category names as HTML text: the sheet shows them decoded, and matches and
// sends them as they came.
TEST_F(PublishSheetTest, CategoryNamesShowDecodedAndTravelAsTheBlogWroteThem)
{
    const QString branching = QStringLiteral("Branching &amp; Merging");
    const QString dash = QStringLiteral("Q&amp;A &#8211; &lt;Notes&gt;");
    writeConfig({{QStringLiteral("categories"),
                  QJsonArray{QJsonObject{{QStringLiteral("categoryId"), QStringLiteral("1")}, {QStringLiteral("parentId"), QStringLiteral("0")},
                                         {QStringLiteral("categoryName"), branching}},
                             QJsonObject{{QStringLiteral("categoryId"), QStringLiteral("2")}, {QStringLiteral("parentId"), QStringLiteral("0")},
                                         {QStringLiteral("categoryName"), dash}}}}});
    {
        Sheet sheet;
        openSheet(sheet);
        auto *model = qobject_cast<QStandardItemModel *>(sheet.outlineView()->model());
        ASSERT_NE(model, nullptr);
        ASSERT_EQ(model->rowCount(), 2);
        EXPECT_EQ(model->item(0)->text(), QStringLiteral("Branching & Merging"));
        EXPECT_EQ(model->item(1)->text(), QStringLiteral("Q&A \u2013 <Notes>"));
        model->item(0)->setCheckState(Qt::Checked);
        ASSERT_EQ(publish(sheet), 12) << alerts->informativeTexts().join(u'|').toStdString();
        const QList<QJsonObject> posts = callsOf(QStringLiteral("metaWeblog.newPost"));
        ASSERT_EQ(posts.size(), 1);
        EXPECT_EQ(postOf(posts[0]).value(QStringLiteral("categories")).toArray(), QJsonArray{branching});
    }
    // The published post's category, as the blog lists it, is ticked again.
    Sheet again;
    openSheet(again);
    auto *model = qobject_cast<QStandardItemModel *>(again.outlineView()->model());
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(model->item(1)->checkState(), Qt::Unchecked);
}

// The blog gives a post's tags as HTML text: the update shows them decoded and sends back the
// tags the user left as the blog wrote them.
TEST_F(PublishSheetTest, TagsOfAPublishedPostShowDecodedAndGoBackAsTheBlogWroteThem)
{
    {
        Sheet sheet;
        openSheet(sheet);
        sheet.tbTokenTags()->setText(QStringLiteral("Q&amp;A, R&amp;D")); // as the blog keeps them
        ASSERT_EQ(publish(sheet), 12) << alerts->informativeTexts().join(u'|').toStdString();
    }
    Sheet sheet;
    openSheet(sheet);
    EXPECT_EQ(sheet.tbTokenTags()->text(), QStringLiteral("Q&A, R&D"));
    sheet.tbTokenTags()->setText(sheet.tbTokenTags()->text() + QStringLiteral(", Tom & Jerry"));
    server.clearRequests();
    ASSERT_EQ(publish(sheet), 12) << alerts->informativeTexts().join(u'|').toStdString();
    const QList<QJsonObject> edits = callsOf(QStringLiteral("metaWeblog.editPost"));
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(postOf(edits[0]).value(QStringLiteral("mt_keywords")).toString(), QStringLiteral("Q&amp;A, R&amp;D, Tom & Jerry"));
}

TEST_F(PublishSheetTest, AFailedUploadPostsNothingNamesTheImageAndTheRetryUploadsOnlyIt)
{
    writeConfig({{QStringLiteral("failImages"), QJsonArray{QStringLiteral("b.png")}}});
    Sheet sheet;
    openSheet(sheet);
    EXPECT_EQ(publish(sheet), 0);
    EXPECT_TRUE(callsOf(QStringLiteral("metaWeblog.newPost")).isEmpty());
    EXPECT_EQ(alerts->informativeTexts(), QStringList{QStringLiteral("Upload image %1b.png error: Could not write file b.png \n").arg(media)});
    EXPECT_EQ(storedRecord(), nullptr);
    EXPECT_TRUE(tags.isEmpty());
    EXPECT_TRUE(sheet.okButton()->isEnabled());
    EXPECT_EQ(sheet.documentAllPublishedMedia().keys(), QStringList{media + QStringLiteral("a.png")});

    writeConfig({});
    server.clearRequests();
    ASSERT_EQ(publish(sheet), 12);
    EXPECT_EQ(methods(), (QStringList{QStringLiteral("metaWeblog.newMediaObject"), QStringLiteral("metaWeblog.newPost")}));
    EXPECT_EQ(postOf(calls()[0]).value(QStringLiteral("name")).toString(), QStringLiteral("b.png"));
    EXPECT_EQ(postOf(calls()[1]).value(QStringLiteral("description")).toString().count(QStringLiteral("/uploads/")), 2);
    EXPECT_EQ(storedRecord()->medias().size(), 2);
}

TEST_F(PublishSheetTest, CancelDuringUploadsStopsEverythingAndRecordsNothing)
{
    writeConfig({{QStringLiteral("delays"), QJsonObject{{QStringLiteral("metaWeblog.newMediaObject"), 0.8}}}});
    Sheet sheet;
    openSheet(sheet);
    QList<int> finished;
    QObject::connect(&sheet, &Sheet::publishFinished, [&finished](int tag) { finished << tag; });
    sheet.okButton()->click();
    EXPECT_TRUE(sheet.isPublishing());
    EXPECT_FALSE(sheet.okButton()->isEnabled());
    EXPECT_TRUE(sheet.cancelButton()->isEnabled());
    spin(200);
    sheet.cancelButton()->click();
    EXPECT_EQ(tags, QList<int>{11});
    EXPECT_EQ(finished, QList<int>{11});
    spin(1200); // the uploads' answers would have come by now
    EXPECT_TRUE(callsOf(QStringLiteral("metaWeblog.newPost")).isEmpty());
    EXPECT_EQ(storedRecord(), nullptr);
    EXPECT_EQ(tags, QList<int>{11});
    EXPECT_EQ(finished, QList<int>{11});
    EXPECT_TRUE(alerts->alerts.isEmpty());
    EXPECT_FALSE(sheet.isPublishing());
}

TEST_F(PublishSheetTest, MarkdownModeReplacesOnlyImageTargetsAndRecordsIt)
{
    const QString body = QStringLiteral(
        "\n\n![a](%1a.png \"A\")\n\nThe file %1a.png, %2A.PNG and %1a.png.old stay.\n\n"
        "`![c](%1a.png)`\n\n[a link](%1a.png)\n");
    document = libraryDocument(QStringLiteral("# Notes").toUtf8() + body.arg(media, media.toUpper()).toUtf8());
    Sheet sheet;
    openSheet(sheet);
    sheet.checkboxIsPublishMarkdown()->setChecked(true);
    ASSERT_EQ(publish(sheet), 12) << alerts->informativeTexts().join(u'|').toStdString();
    ASSERT_EQ(methods().count(QStringLiteral("metaWeblog.newMediaObject")), 1);
    const QString remote = server.url(QStringLiteral("/uploads/1-a.png")).toString();
    const QString expected = QStringLiteral(
        "\n\n![a](%3 \"A\")\n\nThe file %1a.png, %2A.PNG and %1a.png.old stay.\n\n"
        "`![c](%1a.png)`\n\n[a link](%3)\n").arg(media, media.toUpper(), remote);
    EXPECT_EQ(postOf(callsOf(QStringLiteral("metaWeblog.newPost"))[0]).value(QStringLiteral("description")).toString(), expected);
    EXPECT_EQ(storedRecord()->others(), (QVariantMap{{QStringLiteral("isMarkdown"), true}}));

    // The next sheet takes the choice from the record; an update without it drops the key.
    Sheet again;
    openSheet(again);
    EXPECT_TRUE(again.checkboxIsPublishMarkdown()->isChecked());
    again.checkboxIsPublishMarkdown()->setChecked(false);
    ASSERT_EQ(publish(again), 12);
    EXPECT_EQ(callsOf(QStringLiteral("metaWeblog.editPost")).size(), 1);
    EXPECT_TRUE(storedRecord()->others().isEmpty());
}

// A Markdown file opened on its own, in no library or folder: its pictures are read beside it, as
// its preview shows them, and go up before the post; a picture outside its folder, which its
// preview does not show either, is not sent.
TEST_F(PublishSheetTest, AFileOpenedOnItsOwnUploadsThePicturesBesideIt)
{
    ASSERT_TRUE(writeImage(home + QStringLiteral("/loose/pic.png"), qRgb(0, 200, 0)));
    ASSERT_TRUE(writeImage(home + QStringLiteral("/loose/shots/sea view.png"), qRgb(0, 0, 200)));
    ASSERT_TRUE(writeImage(home + QStringLiteral("/outside.png"), qRgb(200, 0, 0)));
    auto loose = open(home + QStringLiteral("/loose/post.md"),
                      "![p](pic.png)\n\n![s](shots/sea%20view.png)\n\n![o](../outside.png)\n");
    Sheet sheet;
    openSheet(sheet, loose.get());
    EXPECT_EQ(sheet.tbTitle()->text(), QStringLiteral("post"));
    ASSERT_EQ(publish(sheet), 12) << alerts->informativeTexts().join(u'|').toStdString();
    const QList<QJsonObject> all = calls();
    ASSERT_EQ(methods(), (QStringList{QStringLiteral("metaWeblog.getCategories"), QStringLiteral("metaWeblog.newMediaObject"),
                                      QStringLiteral("metaWeblog.newMediaObject"), QStringLiteral("metaWeblog.newPost")}));
    QStringList names{postOf(all[1]).value(QStringLiteral("name")).toString(),
                      postOf(all[2]).value(QStringLiteral("name")).toString()};
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("pic.png"), QStringLiteral("sea view.png")}));

    const QString description = postOf(all[3]).value(QStringLiteral("description")).toString();
    const QString uploads = server.url(QStringLiteral("/uploads/")).toString();
    EXPECT_EQ(description.count(QStringLiteral("src=\"") + uploads), 2) << description.toStdString();
    EXPECT_FALSE(description.contains(QStringLiteral("src=\"pic.png\""))) << description.toStdString();
    EXPECT_TRUE(description.contains(QStringLiteral("src=\"../outside.png\""))) << description.toStdString();
    const auto record = storedRecord(loose.get());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->publishedUUID(), QStringLiteral("101"));
    EXPECT_EQ(record->medias().keys(), (QStringList{QStringLiteral("pic.png"), QStringLiteral("shots/sea%20view.png")}));
}

TEST_F(PublishSheetTest, RefusalsAreShownAndTheSheetStaysUsable)
{
    writeConfig({{QStringLiteral("faults"), QJsonObject{{QStringLiteral("metaWeblog.newPost"), QJsonArray{500, QStringLiteral("Database is down")}}}}});
    Sheet sheet;
    openSheet(sheet);
    EXPECT_EQ(publish(sheet), 0);
    EXPECT_EQ(alerts->informativeTexts(), QStringList{QStringLiteral("Database is down")});
    EXPECT_TRUE(sheet.okButton()->isEnabled());
    EXPECT_EQ(storedRecord(), nullptr);
    EXPECT_TRUE(tags.isEmpty());

    alerts->clear();
    account = blogAccount(QStringLiteral("wrong"));
    Sheet refused;
    openSheet(refused);
    EXPECT_EQ(alerts->informativeTexts(), QStringList{QStringLiteral("Incorrect username or password.")});
    EXPECT_FALSE(refused.isPostCategoriesReady());
}

TEST_F(PublishSheetTest, TheBlogOpensAfterPublishingOnlyWhenAskedAndOnlyAsAWebAddress)
{
    OpenedAddresses opened;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &opened, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    MyPreferences::sharedInstance()->setIsOpenBlogWhenPublished(false);
    Sheet sheet;
    openSheet(sheet);
    EXPECT_FALSE(sheet.checkboxIsOpenBlogURL()->isChecked());
    ASSERT_EQ(publish(sheet), 12);
    EXPECT_TRUE(opened.urls.isEmpty());

    sheet.checkboxIsOpenBlogURL()->click();
    EXPECT_TRUE(MyPreferences::sharedInstance()->isOpenBlogWhenPublished());
    ASSERT_EQ(publish(sheet), 12);
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl(account->url())});

    account->setUrl(QStringLiteral("file:///etc/hosts"));
    ASSERT_EQ(publish(sheet), 12);
    EXPECT_EQ(opened.urls.size(), 1) << "a blog address that is no web address is not opened";
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

TEST_F(PublishSheetTest, TheMainWindowOpensThisSheetForCodes10And12AndEndsIt)
{
    VornComposition::composePublishing(app.get());
    QWidget mainWindow;
    KPLPublishingSheets sheets(&mainWindow, [this] { return document.get(); });
    account->setServiceType(KPLPublishingServiceTypeMetaWeblog);
    sheets.publishDocumentToService(account);
    auto *sheet = qobject_cast<Sheet *>(sheets.sheetOfKind(QStringLiteral("wordpress")));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->window()->isVisible());
    EXPECT_EQ(sheet->window()->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(waitUntil([&] { return sheet->isPostCategoriesReady(); }));
    EXPECT_EQ(sheet->tbTitle()->text(), QStringLiteral("Trip notes"));
    sheet->cancelButton()->click();
    EXPECT_FALSE(sheet->window()->isVisible());
    EXPECT_EQ(sheet->window()->result(), QDialog::Rejected);
    KPLPublishingSheets::unregisterSheetKind(QStringLiteral("wordpress"));
}

TEST(PublishSheetImageType, AnExtensionWithoutAMimeTypeSendsOctetStream)
{
    EXPECT_EQ(Sheet::mimeTypeOfImage(QStringLiteral("/x/a.png")), QStringLiteral("image/png"));
    EXPECT_EQ(Sheet::mimeTypeOfImage(QStringLiteral("/x/a.qqzzy")), QStringLiteral("application/octet-stream"));
    EXPECT_EQ(Sheet::mimeTypeOfImage(QStringLiteral("/x/noextension")), QStringLiteral("application/octet-stream"));
}

#include "XMLRPCPublishSheetTest.moc"

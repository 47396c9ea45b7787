/*
 * Drives the note publishing sheet through its widgets against a local note-store server, then
 * asks that server what it stored. startNoteStore() has to come first in a test: it starts the
 * server, stores the sign-in token and makes the sessions and service item that openSheet() hands
 * to the sheet. publish() clicks the button and waits for an ending, which shows up either in tags
 * or as a recorded alert. The tests then compare the sheet's record and fields with the server's
 * notes.
 */
#include "tests/publish/services/ServiceSheetTestSupport.h"

#include "app/KPLDocument.h"
#include "core/net/HTTPClient.h"
#include "publish/EvernoteSession.h"
#include "publish/EvernoteSessions.h"
#include "publish/core/KPLPublishingServiceItem.h"
#include "publish/KPLPublishingToEvernoteWindowController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using Sheet = KPLPublishingToEvernoteWindowController;
// The one token the server is started with. A test that stores a different one for the sheet gets
// its calls refused.
const QString kToken = QStringLiteral("S=s1:U=9:E=test");

// The sheet with the page-free conversion against the note-store stand-in, signed in with a token
// the stand-in knows.
class EvernoteSheetTest : public ServiceSheetTest
{
protected:
    void SetUp() override
    {
        ServiceSheetTest::SetUp();
        // A static switch shared by all sheets, so it is set before a test opens one and has to be
        // put back in TearDown for the tests that follow.
        Sheet::setUseLegacyConversion(true);
    }
    void TearDown() override
    {
        Sheet::setUseLegacyConversion(false);
        ServiceSheetTest::TearDown();
    }

    // The args go to the server's command line. The token is only what the sheet's side finds
    // stored; the server is given kToken whatever is passed here.
    void startNoteStore(const QStringList &args = {}, const QString &token = kToken)
    {
        QString error;
        ASSERT_TRUE(service.start(QStringLiteral("notestore.py"), QStringList{QStringLiteral("--token"), kToken} + args, &error))
            << error.toStdString();
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(service.port());
        // The address is captured by value because the factory is kept and called after this
        // function has returned. Its bool is ignored, so either value leads to the same local
        // server.
        sessions = std::make_unique<EvernoteSessions>([base](bool) {
            auto session = std::make_shared<EvernoteSession>();
            session->setHost(base);
            session->setConsumerKey(QStringLiteral("evernote-key"));
            session->setConsumerSecret(QStringLiteral("evernote-secret"));
            return session;
        });
        const QJsonObject stored{{QStringLiteral("token"), token},
                                 {QStringLiteral("noteStoreUrl"), base + QStringLiteral("/shard/s1/notestore")},
                                 {QStringLiteral("expires"), 0}};
        // Stored under host and port without the scheme, the same text as the service key set
        // below. It has to be there before a sheet opens, so that the session finds its token.
        ASSERT_TRUE(secrets->write(QLatin1String(EvernoteSession::kKeychainService),
                                   QStringLiteral("127.0.0.1:%1").arg(service.port()),
                                   QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact))));
        evernote = std::make_shared<KPLPublishingServiceItem>();
        evernote->setServiceType(KPLPublishingServiceTypeEvernote);
        evernote->setServiceKey(QStringLiteral("127.0.0.1:%1").arg(service.port()));
        evernote->setName(QStringLiteral("Evernote"));
        evernote->setUrl(QStringLiteral("https://www.evernote.com"));
    }

    // A sheet opened as a main window opens it, its notebooks loaded.
    std::unique_ptr<Sheet> openSheet(KPLDocument *document)
    {
        // The sessions, service item and document are set before window() is called. The sheet
        // gets a bare pointer to the sessions, which is valid because sheets are locals of the
        // test body and end before the fixture. The wait covers both the notebook list and the
        // fetching of an earlier note.
        auto sheet = std::make_unique<Sheet>();
        sheet->setEvernoteSessions(sessions.get());
        sheet->setServiceItem(evernote);
        sheet->setDoc(document);
        sheet->window();
        observe(sheet.get());
        EXPECT_TRUE(waitFor([&] { return !sheet->isLoadingNotebooks() && !sheet->isFetchingNote(); }));
        return sheet;
    }

    bool publish(Sheet *sheet)
    {
        // Counted before the click, so the outcome of an earlier publish is not taken for this
        // one. An alert ends the wait as well: true means that publishing ended, not that it
        // succeeded.
        const qsizetype before = tags.size() + recorded->alerts.size();
        sheet->okButton()->click();
        return waitFor([&] { return tags.size() + recorded->alerts.size() > before && !sheet->isPublishing(); });
    }

    // The stand-in's notes and calls.
    QJsonObject debugNotes()
    {
        HTTPClient client;
        QJsonObject answer;
        bool done = false;
        client.get(service.url(QStringLiteral("/debug/notes")), HTTPClient::Expect::JSON, [&](const HTTPResult &result) {
            answer = result.json.toObject();
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return answer;
    }

    // Hashes the file as it is on disk now, so the value for a published image must be taken
    // before the test overwrites that file.
    static QString md5Hex(const QString &path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex());
    }

    std::unique_ptr<EvernoteSessions> sessions;
    KPLPublishingServiceItemPtr evernote;
};

TEST_F(EvernoteSheetTest, PublishesANoteThenUpdatesItReusingUnchangedImages)
{
    startNoteStore();
    auto document = documentWithImages({QStringLiteral("a.png"), QStringLiteral("b.png")},
                                       "# Hello Note\n\n<script>alert(1)</script><p onclick=\"x()\" id=\"p\">Body</p>\n\n"
                                       "<form><input name=\"q\"></form>");
    // Resources are told apart by the hash of their content, so b.png gets a picture of its own.
    QImage blue(2, 2, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(docs + QStringLiteral("/media/%1/b.png").arg(kDoc), "PNG"));
    auto sheet = openSheet(document.get());
    ASSERT_EQ(sheet->puNotebook()->count(), 2);
    EXPECT_EQ(sheet->puNotebook()->itemText(0), QStringLiteral("Alpha")); // sorted by name
    EXPECT_EQ(sheet->tbTitle()->text(), QStringLiteral("Hello Note"));
    EXPECT_TRUE(sheet->checkboxIsUpdate()->isHidden());
    sheet->puNotebook()->setCurrentIndex(1);
    // Called directly after the index is set, to do what the sheet does when a notebook is picked:
    // the service item then holds the notebook's id, not its name.
    sheet->notbookSelectedDidChangeAction(sheet->puNotebook());
    EXPECT_EQ(evernote->exString1(), QStringLiteral("nb-zeta"));
    sheet->tbTags()->setText(QStringLiteral("one, two"));

    ASSERT_TRUE(publish(sheet.get()));
    ASSERT_EQ(tags, QList<int>{12}) << alertText(0).toStdString();
    QJsonObject notes = debugNotes().value(QStringLiteral("notes")).toObject();
    ASSERT_EQ(notes.size(), 1);
    // The id is made on the server's side; with exactly one note stored, the first key is the one.
    const QString guid = notes.keys().first();
    QJsonObject note = notes.value(guid).toObject();
    EXPECT_EQ(note.value(QStringLiteral("notebookGuid")).toString(), QStringLiteral("nb-zeta"));
    EXPECT_EQ(note.value(QStringLiteral("tagNames")).toArray(), (QJsonArray{QStringLiteral("one"), QStringLiteral("two")}));
    const QString content = note.value(QStringLiteral("content")).toString();
    const QString a = md5Hex(docs + QStringLiteral("/media/%1/a.png").arg(kDoc));
    const QString b = md5Hex(docs + QStringLiteral("/media/%1/b.png").arg(kDoc));
    EXPECT_TRUE(content.contains(QStringLiteral("<en-media type=\"image/png\" hash=\"%1\"/>").arg(a))) << content.toStdString();
    EXPECT_TRUE(content.contains(QStringLiteral("hash=\"%1\"").arg(b)));
    for (const char *gone : {"script", "onclick", "id=", "form", "input"}) {
        EXPECT_FALSE(content.contains(QLatin1String(gone))) << gone;
    }
    const QJsonArray first = note.value(QStringLiteral("resources")).toArray();
    ASSERT_EQ(first.size(), 2);
    auto record = sheet->publishUpdateData();
    ASSERT_TRUE(record);
    // The document's record must name the note by the server's id, since the second publish has to
    // find this same note.
    EXPECT_EQ(record->publishedUUID(), guid);

    // b.png changes; the next publish updates the note, keeping a.png's resource.
    QImage changed(3, 3, QImage::Format_RGB32);
    // A new size and colour under the same file name: the reference in the document stays, but the
    // hash changes.
    changed.fill(Qt::green);
    ASSERT_TRUE(changed.save(docs + QStringLiteral("/media/%1/b.png").arg(kDoc), "PNG"));
    // A new sheet on the same document, so what it shows comes from what was kept after the first
    // publish. The tags typed as "one, two" come back joined without the space.
    auto again = openSheet(document.get());
    EXPECT_FALSE(again->checkboxIsUpdate()->isHidden());
    EXPECT_TRUE(again->checkboxIsUpdate()->isChecked());
    EXPECT_EQ(again->puNotebook()->currentText(), QStringLiteral("Zeta"));
    EXPECT_EQ(again->tbTags()->text(), QStringLiteral("one,two"));
    // Emptied so that the comparison below sees this publish alone.
    tags.clear();
    ASSERT_TRUE(publish(again.get()));
    ASSERT_EQ(tags, QList<int>{12}) << alertText(0).toStdString();
    const QJsonObject answer = debugNotes();
    notes = answer.value(QStringLiteral("notes")).toObject();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(answer.value(QStringLiteral("calls")).toArray().contains(QStringLiteral("updateNote")));
    const QJsonArray second = notes.value(guid).toObject().value(QStringLiteral("resources")).toArray();
    // Still two: a.png and the new b.png. The resource of the old b.png must not stay behind in
    // the note.
    ASSERT_EQ(second.size(), 2);
    // Finds a resource's id by the hash of its data, and gives an empty string when none matches.
    auto guidOf = [](const QJsonArray &resources, const QString &hash) {
        for (const QJsonValue &r : resources) {
            if (r[QStringLiteral("data")][QStringLiteral("bodyHash")].toString() == hash) {
                return r[QStringLiteral("guid")].toString();
            }
        }
        return QString();
    };
    // Needed before the comparison below, because two failed searches would both give an empty
    // string and count as equal.
    EXPECT_FALSE(guidOf(first, a).isEmpty());
    EXPECT_EQ(guidOf(second, a), guidOf(first, a));
    EXPECT_FALSE(guidOf(second, md5Hex(docs + QStringLiteral("/media/%1/b.png").arg(kDoc))).isEmpty());
}

// The server turns down this one title, so the sheet opens as usual and the failure comes only at
// publishing.
TEST_F(EvernoteSheetTest, ARefusedNoteShowsTheCodeAndKeepsTheRecord)
{
    startNoteStore({QStringLiteral("--refuse-title"), QStringLiteral("Refuse me")});
    auto document = libraryDocument("# Hello\n\ntext\n");
    auto sheet = openSheet(document.get());
    sheet->tbTitle()->setText(QStringLiteral("Refuse me"));
    ASSERT_TRUE(publish(sheet.get()));
    // publish() also returns true after an alert, so the empty tags show that no success was
    // reported.
    EXPECT_TRUE(tags.isEmpty());
    ASSERT_EQ(recorded->alerts.size(), 1);
    EXPECT_EQ(alertText(0), QStringLiteral("Error:|BAD_DATA_FORMAT: Note.title"));
    // A first publish that fails leaves no record, so the document does not point to a note that
    // was never made. The button is enabled again for another try.
    EXPECT_FALSE(sheet->publishUpdateData());
    EXPECT_TRUE(sheet->okButton()->isEnabled());
}

TEST_F(EvernoteSheetTest, RefusedSignInAndEmptyTitleSayWhy)
{
    // The stored token is not the one the server knows, so the very first call, the notebook list,
    // is refused while the sheet opens.
    startNoteStore({}, QStringLiteral("S=s1:U=9:E=revoked"));
    auto document = libraryDocument("# Hello\n\ntext\n");
    auto sheet = openSheet(document.get());
    // The notebooks could not be listed.
    ASSERT_EQ(recorded->alerts.size(), 1);
    EXPECT_TRUE(alertText(0).startsWith(QStringLiteral("Error:|INVALID_AUTH: authenticationToken "))) << alertText(0).toStdString();
    EXPECT_TRUE(alertText(0).contains(QStringLiteral("sign in again")));
    // A title of white space alone counts as empty. The alert is checked straight after the click,
    // with no wait, because the title is tested before any call goes out; it is alert 1, as alert
    // 0 was the refused sign-in.
    sheet->tbTitle()->setText(QStringLiteral("  \n"));
    sheet->okButton()->click();
    EXPECT_EQ(alertText(1), QStringLiteral("Error:|Please fill Title!"));
    EXPECT_FALSE(sheet->isPublishing());
}

} // namespace

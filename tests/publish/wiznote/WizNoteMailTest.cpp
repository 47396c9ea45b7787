/*
 * Checks how a Markdown text becomes a mail and how that mail is handed to a mail program. The
 * fixture lays out a folder with two pictures, composeMail builds the mail from it, and send
 * passes the mail to a shell script that writes down its arguments. The tests read those arguments
 * back from a file, so the script has to run before argsFile is read. The last test takes the
 * whole publishing path instead, finding the script through PATH and looking at the alerts shown.
 */
#include "tests/support/TestSupport.h"

#include "app/AppOwners.h"
#include "app/KPLDocument.h"
#include "app/SharedServices.h"
#include "publish/core/KPLPublishingServiceItem.h"
#include "publish/KPLWizNoteMailPublisher.h"
#include "tests/kit/AppDelegateHolder.h"
#include "tests/kit/RecordingAlertPresenter.h"

#include <QClipboard>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class WizNoteMailTest : public ::testing::Test
{
protected:
    QString base = VornTest::homePath() + QStringLiteral("/doc");
    QString argsFile = VornTest::homePath() + QStringLiteral("/args.txt");
    // GoogleTest builds a new fixture for each test, so a test may change the key or the rich
    // setting without affecting the next. Such changes must come before composeMail, which reads
    // the account.
    KPLPublishingServiceItem account;

    void SetUp() override
    {
        // QImage::save doesn't create folders, so media has to exist first; mkpath makes base
        // along with it.
        ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/media")));
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(base + QStringLiteral("/media/a.png")));
        // The space is deliberate: the text writes this name as my%20pic.png, so the file is found
        // only if the path is percent-decoded.
        ASSERT_TRUE(image.save(base + QStringLiteral("/media/my pic.png")));
        account.setServiceType(19);
        account.setServiceKey(QStringLiteral("me+x@mail.wiz.cn"));
    }

    // A stand-in mail program: writes each argument on a line of its own, then exits with `code`.
    QString stubProgram(int code = 0)
    {
        const QString path = VornTest::homePath() + QStringLiteral("/xdg-email");
        // The redirect empties argsFile on each run, so it holds the last call only. An empty
        // argument still gives a line of its own, which is how an empty --body can be seen. The
        // path stands in single quotes and so must not contain one.
        const QByteArray script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + argsFile.toUtf8()
                                  + "'\necho 'no mailer configured' >&2\nexit " + QByteArray::number(code) + "\n";
        EXPECT_TRUE(VornTest::writeFile(path, script));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    // Returns the error text, empty on success. The answer may come during sendMail or later. If
    // it came during the call, quit() had no loop to stop, so the loop is entered only while the
    // marker is still there. After 20 seconds without an answer the marker itself is returned and
    // fails the caller's check.
    QString send(const KPLWizNoteMailPublisher::Mail &mail, const QString &program)
    {
        QString result = QStringLiteral("<no answer>");
        QEventLoop loop;
        KPLWizNoteMailPublisher::sendMail(mail, [&](const QString &error) {
            result = error;
            loop.quit();
        }, program);
        if (result == QLatin1String("<no answer>")) {
            QTimer::singleShot(20000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return result;
    }
};

// Of six images, three name a local file: a.png twice and my pic.png once. The remote one, the
// missing one and the upper-case path don't; the last relies on a file system that tells case
// apart.
const QString kText = QStringLiteral("Intro ![A](media/a.png) mid ![B](media/my%20pic.png)\n"
                                     "remote ![R](https://example.com/r.png) missing ![M](media/none.png)\n"
                                     "again ![a](MEDIA/A.PNG) and ![A](media/a.png) end");

} // namespace

TEST_F(WizNoteMailTest, MarkdownMailLabelsLocalImagesAndAttachesThemInOrder)
{
    const auto mail = KPLWizNoteMailPublisher::composeMail(account, kText, base, QStringLiteral("T"));
    EXPECT_FALSE(mail.rich);
    EXPECT_EQ(mail.subject, QStringLiteral("T.md"));
    // The repeated markup is attached again and labelled like its first place; labels replace the
    // markup regardless of case, while the upper-case path itself names no file and attaches nothing.
    const QString a = base + QStringLiteral("/media/a.png");
    EXPECT_EQ(mail.attachments, (QStringList{a, base + QStringLiteral("/media/my pic.png"), a}));
    // A label brings a blank line on both sides. After the second image the text's own line break
    // follows, which gives three in a row. Remote and missing images keep their markup.
    EXPECT_EQ(mail.body, QStringLiteral("Intro \n\n[Markdown Image 1]\n\n mid \n\n[Markdown Image 2]\n\n\n"
                                        "remote ![R](https://example.com/r.png) missing ![M](media/none.png)\n"
                                        "again \n\n[Markdown Image 1]\n\n and \n\n[Markdown Image 1]\n\n end"));
    // The suffix is added even to an empty title.
    EXPECT_EQ(KPLWizNoteMailPublisher::composeMail(account, QString(), base, QString()).subject, QStringLiteral(".md"));
}

TEST_F(WizNoteMailTest, TheMailProgramGetsSubjectAttachmentsAndAnEncodedAddressButNeverTheText)
{
    // Unencoded, the question mark would start the mailto header fields and add a second
    // recipient.
    account.setServiceKey(QStringLiteral("me@wiz.cn?cc=other@x.org"));
    const auto mail = KPLWizNoteMailPublisher::composeMail(account, kText, base, QStringLiteral("T"));
    ASSERT_EQ(send(mail, stubProgram()), QString());
    QStringList args = QString::fromUtf8(VornTest::readFile(argsFile)).split(QLatin1Char('\n'));
    // Each argument ends with a line break, so split leaves an empty string at the end and the
    // last argument sits one before it.
    const QString last = args.at(args.size() - 2);
    EXPECT_EQ(last, QStringLiteral("mailto:me@wiz.cn%3Fcc%3Dother@x.org"));
    // Every user of the computer can read a program's arguments: the text is not among them.
    EXPECT_EQ(args.mid(0, 6), (QStringList{"--utf8", "--subject", "T.md", "--body", "", "--attach"}));
    const QString all = args.join(QLatin1Char('\n'));
    EXPECT_FALSE(all.contains(QStringLiteral("Intro"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("--attach\n") + base + QStringLiteral("/media/a.png\n--attach\n") + base
                             + QStringLiteral("/media/my pic.png\n--attach\n") + base + QStringLiteral("/media/a.png\nmailto:")));
    // The text goes to the clipboard instead, labels and all.
    KPLWizNoteMailPublisher::putOnClipboard(mail);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), mail.body);
}

TEST_F(WizNoteMailTest, RichMailHasAnEmptyBodyAndEmbedsEveryLocalImageInTheHtml)
{
    // This setting alone turns the same account from Markdown mail to rich mail.
    account.setExNum1(1);
    const auto mail = KPLWizNoteMailPublisher::composeMail(account, kText + QStringLiteral(" <b>x</b>"), base,
                                                           QStringLiteral("T"));
    EXPECT_TRUE(mail.rich);
    EXPECT_TRUE(mail.body.isEmpty());
    EXPECT_TRUE(mail.attachments.isEmpty());
    // The same three places that a Markdown mail attaches are embedded here, the repeated picture
    // twice.
    EXPECT_EQ(mail.embeddedImages, 3);
    EXPECT_EQ(mail.html.count(QStringLiteral("<img src=\"data:image/png;base64,")), 3);
    EXPECT_FALSE(mail.html.contains(QStringLiteral("](media/a.png)")));
    EXPECT_TRUE(mail.html.contains(QStringLiteral("![R](https://example.com/r.png)")));
    EXPECT_TRUE(mail.html.contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt;")));
    // The plain text keeps the original markup, without labels.
    EXPECT_TRUE(mail.plainText.startsWith(QStringLiteral("Intro ![A](media/a.png)")));
    ASSERT_EQ(send(mail, stubProgram()), QString());
    const QStringList args = QString::fromUtf8(VornTest::readFile(argsFile)).split(QLatin1Char('\n'));
    // Positions 0 to 2 hold --utf8, --subject and the subject, so the body option and its empty
    // value are at 3 and 4.
    EXPECT_EQ(args.mid(3, 2), (QStringList{"--body", ""}));
}

TEST_F(WizNoteMailTest, AMissingOrFailingMailProgramIsAnErrorAndALongDocumentIsNot)
{
    const auto mail = KPLWizNoteMailPublisher::composeMail(account, QStringLiteral("text"), base, QStringLiteral("T"));
    EXPECT_TRUE(send(mail, VornTest::homePath() + QStringLiteral("/no-such-program")).contains(QStringLiteral("No mail program")));
    // The script writes this line to its error output on success too; the exit code decides
    // whether it becomes the error.
    EXPECT_EQ(send(mail, stubProgram(3)), QStringLiteral("no mailer configured"));

    // The text is never an argument, so no argument limit bounds it.
    const auto longMail = KPLWizNoteMailPublisher::composeMail(account, QString(300 * 1024, QLatin1Char('x')), base,
                                                               QStringLiteral("T"));
    EXPECT_EQ(send(longMail, stubProgram()), QString());
    EXPECT_LT(VornTest::readFile(argsFile).size(), 1000);
}

// Publishing a document by mail, as the Publish menu does: once the mail program has the message,
// the user is told to paste the text with the information icon; a failure is a warning.
TEST_F(WizNoteMailTest, APostHandedOnIsNewsAndAFailureAWarning)
{
    AppDelegateHolder app = AppDelegateHolder::made();
    auto alerts = std::make_shared<RecordingAlertPresenter>();
    app.owners().services->setAlertPresenter(alerts);
    const QString path = base + QStringLiteral("/T.md");
    ASSERT_TRUE(VornTest::writeFile(path, "# T\nIntro ![A](media/a.png) end\n"));
    KPLDocument document;
    ASSERT_TRUE(document.readFromURL(QUrl::fromLocalFile(path), KPLDocument::markdownTypeName(), nullptr));
    auto wiz = std::make_shared<KPLPublishingServiceItem>(account);
    // The stand-in mail program is the xdg-email the publisher finds on PATH.
    const QByteArray path0 = qgetenv("PATH");
    // The home folder goes first, so the script is found before any installed xdg-email; the old
    // value stays behind it for other programs.
    qputenv("PATH", VornTest::homePath().toUtf8() + ':' + path0);
    for (const int code : {0, 3}) {
        // Rewrites the same file with the next exit code. Waiting for done in each round keeps the
        // alerts in the order of the codes.
        stubProgram(code);
        bool done = false;
        KPLWizNoteMailPublisher::publishDocumentToWizNote(wiz, &document, nullptr, [&done](const QString &) { done = true; });
        ASSERT_TRUE(VornTest::waitUntil([&done] { return done; }, 20000)) << code;
    }
    // PATH belongs to the whole process, so it is put back before the checks below, where an
    // ASSERT can end the test early.
    qputenv("PATH", path0);
    // One alert for each run: index 0 belongs to exit code 0 and index 1 to exit code 3. The count
    // is asserted because the lines below index the list.
    ASSERT_EQ(alerts->count(), 2) << alerts->texts(QStringLiteral(" | ")).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(alerts->alerts[0].messageText, QStringLiteral("The document is on the clipboard"));
    EXPECT_EQ(alerts->alerts[0].style, KPLAlert::Informational);
    EXPECT_EQ(alerts->alerts[1].messageText, QStringLiteral("Error:"));
    EXPECT_EQ(alerts->alerts[1].style, KPLAlert::Warning);
}

// Several library documents exported as one PDF: bodies joined with page breaks between the files
// that could be read.
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"
#include "core/MyPreferences.h"
#include "export/KPLSaveToPDFWindowController.h"
#include "render/KPLMarkdownToHTMLInfo.h"

#include <QDir>
#include <QUrl>

namespace {

const QString kBreak = "page-break-after: always;";

QUrl file(const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(VornTest::homePath()).filePath("docs/" + name);
    if (!bytes.isNull()) {
        VornTest::writeFile(path, bytes);
    }
    return QUrl::fromLocalFile(path);
}

TEST(JoinedLibraryBodyTest, BreaksStandOnlyBetweenTheBodiesRead)
{
    const QUrl one = file("100001.md", "# One\n");
    const QUrl two = file("100002.md", "# Two\n\n$x^2$\n");
    const QUrl latin1 = file("100003.md", "# Caf\xe9\n");
    const QUrl missing = file("100004.md", QByteArray());
    struct Case {
        QList<QUrl> docs;
        QStringList bodies;
    } cases[] = {
        {{one, two, latin1}, {"One", "Two"}},      // an unreadable last file leaves no break at the end
        {{one, missing, two}, {"One", "Two"}},     // an unreadable middle file goes with its break
        {{latin1, one}, {"One"}},
        {{one, two}, {"One", "Two"}},
        {{missing}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bodies.join(",").toStdString());
        KPLMarkdownToHTMLInfo info;
        const QString joined = KPLSaveToPDFWindowController::joinedLibraryBody(c.docs, &info);
        EXPECT_EQ(joined.count(kBreak), qMax(0, c.bodies.size() - 1));
        EXPECT_FALSE(joined.trimmed().endsWith("</div>")) << joined.toStdString();
        qsizetype at = 0;
        for (const QString &body : c.bodies) {
            const qsizetype found = joined.indexOf(QStringLiteral(">%1<").arg(body), at);
            EXPECT_GE(found, at) << body.toStdString();
            at = found;
        }
        EXPECT_FALSE(joined.contains("Caf"));
    }
    // The headings carry the anchors of the PDF variant, and one record serves every file.
    MyPreferences::sharedInstance()->setIsEnableMath(true);
    KPLMarkdownToHTMLInfo info;
    const QString joined = KPLSaveToPDFWindowController::joinedLibraryBody({one, two}, &info);
    EXPECT_TRUE(joined.contains("link://positionMark-"));
    EXPECT_TRUE(info.isHaveLaTeX());
}

} // namespace

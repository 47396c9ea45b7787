// What the start reads of the unsaved-text drafts: regular files only, at once, whatever else
// someone put into the folder.
#include "tests/kit/AppDelegateHolder.h"
#include "app/StorageLocations.h"
#include "app/KPLDocument.h"
#include "app/KPLDocumentController.h"
#include "app/KPLUnsavedDrafts.h"
#include "app/KPLUnsavedTextQuestion.h"
#include "app/SharedServices.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextDocument>

TEST(UnsavedDraftsRead, AFifoOrALinkToADeviceAmongTheDraftsIsLeftWhereItIsAndNeverHoldsTheStartUp)
{
    // The holder comes first because the folder callback given to the drafts asks its storage for
    // the path.
    AppDelegateHolder app = AppDelegateHolder::made();
    KPLDocumentController documents;
    app.owners().services->setDocumentController(&documents);
    KPLUnsavedDrafts drafts([&app] { return app.owners().storage->applicationSupportURL(); });
    const QString kept = drafts.folder();
    ASSERT_TRUE(QDir().mkpath(kept));
    ASSERT_TRUE(VornTest::writeFile(kept + QStringLiteral("/Untitled.md"), "my draft\n"));
    // A plain open of a FIFO for reading blocks until a writer comes, so reading this entry like a
    // draft could hang reopen(). Its .md name means the extension can't rule it out.
    VornTest::KnockedFifo fifo(kept + QStringLiteral("/pipe.md"));
    ASSERT_TRUE(fifo.made());
    // Reading /dev/zero never reaches an end, so following this link would fill memory.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), kept + QStringLiteral("/zero.md")));

    int opened = 0;
    {
        // The 1 GiB cap surrounds reopen() alone, so the checks below run without it.
        VornTest::MemoryCap cap(1024LL * 1024 * 1024);
        opened = drafts.reopen(&documents);
    }
    EXPECT_EQ(opened, 1);
    QStringList texts;
    for (KPLDocument *doc : KPLUnsavedTextQuestion::openDocuments(&documents)) {
        texts << doc->textStorage()->toPlainText();
    }
    EXPECT_EQ(texts, QStringList{"my draft\n"});
    EXPECT_TRUE(QFileInfo(kept + QStringLiteral("/pipe.md")).exists());
    // isSymLink() looks at the link itself, whereas exists() would follow it to the device.
    EXPECT_TRUE(QFileInfo(kept + QStringLiteral("/zero.md")).isSymLink());
}

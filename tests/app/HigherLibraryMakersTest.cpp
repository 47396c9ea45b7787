// The makers of higher libraries' objects: unset, every maker answers null (false for a site
// build); set, each is asked with the caller's arguments; panes only for indexes 1 to 4.
#include "app/HigherLibraryMakers.h"

#include "app/KPLStandInPreferencesViewController.h"
#include "librarydb/KPLCatTreeItem.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QObject>
#include <QString>
#include <QUrl>

namespace {

// Uses the identifier for both text arguments, so a test can tell from viewIdentifier which maker
// built the pane. The caller owns the result.
KPLBasePreferencesViewController *newPane(const QString &identifier)
{
    return new KPLStandInPreferencesViewController(identifier, identifier, QIcon());
}

TEST(HigherLibraryMakers, AMakerNotSetAnswersNull)
{
    // Const on purpose: asking for an object must not need a changeable set of makers.
    const HigherLibraryMakers makers;
    QObject parent;
    EXPECT_EQ(makers.makeCatEditSiteOn(&parent), nullptr);
    EXPECT_EQ(makers.makeCatSetting(), nullptr);
    EXPECT_EQ(makers.makeDocumentExtensionInfo(), nullptr);
    EXPECT_EQ(makers.makeMainWindowController(true), nullptr);
    EXPECT_EQ(makers.makeMainWindowController(false), nullptr);
    // Runs one index past each end of the valid 1 to 4, so refused and merely unset indexes are
    // both covered.
    for (int index = 0; index < 6; ++index) {
        EXPECT_EQ(makers.makePreferencePane(index), nullptr) << index;
    }
    // With no runner set, the false result is the only answer; the completion must not be called.
    bool completed = false;
    EXPECT_FALSE(makers.buildSiteByType(std::make_shared<KPLCatTreeItem>(), QUrl(), 0, nullptr,
                                        [&](const QString &, const QString &) { completed = true; }));
    EXPECT_FALSE(completed);
}

TEST(HigherLibraryMakers, SetMakersAreAskedWithTheCallersArguments)
{
    HigherLibraryMakers makers;
    QObject parent;
    // The new object becomes a child of the owner passed in, which proves the argument arrived and
    // leaves the deletion to the parent.
    makers.setCatEditSiteOnMaker([](QObject *owner) { return new QObject(owner); });
    QObject *popover = makers.makeCatEditSiteOn(&parent);
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->parent(), &parent);

    // Keeps the flags in call order, so a swapped, dropped or repeated call would show.
    QList<bool> kinds;
    makers.setMainWindowFactory([&](bool library) {
        kinds << library;
        return new QObject(&parent);
    });
    EXPECT_NE(makers.makeMainWindowController(true), nullptr);
    EXPECT_NE(makers.makeMainWindowController(false), nullptr);
    EXPECT_EQ(kinds, (QList<bool>{true, false}));

    const auto site = std::make_shared<KPLCatTreeItem>();
    const QUrl library = QUrl::fromLocalFile(QStringLiteral("/tmp/lib"));
    // Starts non-empty, so that finding it empty later proves the completion ran and reported no
    // error.
    QString reported = QStringLiteral("none");
    // The runner completes before it returns, so the texts can be checked right after the call.
    // Its result depends on the type, 1 giving true and 0 false, to show that the caller gets the
    // runner's own answer.
    makers.setSiteBuildRunner([&](const std::shared_ptr<KPLCatTreeItem> &item, const QUrl &libURL, quint64 type,
                                  QObject *sender, HigherLibraryMakers::SiteBuildCompletion completion) {
        EXPECT_EQ(item, site);
        EXPECT_EQ(libURL, library);
        EXPECT_EQ(sender, &parent);
        completion(QString(), QStringLiteral("Site built: 1 page."));
        return type == 1;
    });
    QString summary;
    EXPECT_TRUE(makers.buildSiteByType(site, library, 1, &parent, [&](const QString &error, const QString &made) {
        reported = error;
        summary = made;
    }));
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_EQ(summary, QStringLiteral("Site built: 1 page."));
    EXPECT_FALSE(makers.buildSiteByType(site, library, 0, &parent, [](const QString &, const QString &) {}));
}

TEST(HigherLibraryMakers, PaneMakersOnlyForTheFourPanesAfterGeneral)
{
    HigherLibraryMakers makers;
    for (int index = -1; index < 6; ++index) {
        // Indexes -1, 0 and 5 are offered as well and must be ignored. The index is captured by
        // value, since the loop variable is gone when the maker runs.
        makers.setPreferencePaneMaker(index, [index] { return newPane(QString::number(index)); });
    }
    for (int index = -1; index < 6; ++index) {
        // Takes ownership, so each pane made in the loop is freed at the end of its pass.
        std::unique_ptr<KPLBasePreferencesViewController> pane(makers.makePreferencePane(index));
        const bool made = index >= 1 && index <= 4;
        ASSERT_EQ(pane != nullptr, made) << index;
        if (made) {
            EXPECT_EQ(pane->viewIdentifier(), QString::number(index));
        }
    }
    // Index 2 still has its maker from the loop above, so a null answer can only come from this
    // removal.
    makers.setPreferencePaneMaker(2, {});
    EXPECT_EQ(makers.makePreferencePane(2), nullptr) << "an empty maker takes the pane's maker away";
}

} // namespace

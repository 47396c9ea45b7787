#include "tests/kit/AppDelegateHolder.h"
#include "render/PreviewAssetSnippets.h"
#include "app/StorageLocations.h"
#include "app/KPLPreferencePopUpButton.h"
#include "app/KPLThemesPreferencesViewController.h"
#include "core/MyPreferences.h"
#include "platform/NotificationCenter.h"
#include "platform/UrlOpener.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QPushButton>
#include <QSpinBox>

#include <memory>

namespace {

// Items of a pop-up as the user sees them: titles, "-" for a separator.
QStringList shownItems(KPLPreferencePopUpButton *popUp)
{
    QStringList items;
    for (int i = 0; i < popUp->count(); ++i) {
        items << (popUp->isSeparatorItem(i) ? QStringLiteral("-") : popUp->titleOfItem(i));
    }
    return items;
}

void emptyFolder(const QString &path)
{
    QDir(path).removeRecursively();
    QDir().mkpath(path);
}

class ThemesPreferences : public ::testing::Test
{
protected:
    void SetUp() override
    {
        prefs = MyPreferences::sharedInstance();
        editorThemes = app.owners().storage->applicationThemesDirectoryEditorThemes().toLocalFile();
        userSheets = app.owners().storage->applicationThemesDirectoryPreviewCSS().toLocalFile();
        emptyFolder(editorThemes);
        emptyFolder(userSheets);
        NotificationCenter::defaultCenter().addObserver(&observer, MyPreferencesDidChangeNotification, prefs,
                                                        [this](const Notification &note) {
                                                            posted << note.userInfo.value(MyPreferencesChangedPropertyKey).toString();
                                                        });
    }

    void TearDown() override { UrlOpener::resetBackend(); }

    // Folders the pane opens land in `opened` instead of a file manager.
    void recordOpenedFolders()
    {
        UrlOpener::Backend recorder;
        recorder.openExternally = [this](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        };
        UrlOpener::setBackend(recorder);
    }

    // A pane as the window makes it, with its view loaded.
    std::unique_ptr<KPLThemesPreferencesViewController> openPane()
    {
        auto pane = std::make_unique<KPLThemesPreferencesViewController>();
        pane->view();
        posted.clear();
        return pane;
    }

    AppDelegateHolder app = AppDelegateHolder::made();
    MyPreferences *prefs = nullptr;
    QString editorThemes;
    QString userSheets;
    QObject observer;
    QStringList posted;
    QStringList opened;
};

} // namespace

TEST_F(ThemesPreferences, OnlyStyleFilesBecomeThemesInBothLists)
{
    ASSERT_TRUE(VornTest::writeFile(editorThemes + QStringLiteral("/Night.STYLE"), "editor: {}\n"));
    ASSERT_TRUE(VornTest::writeFile(editorThemes + QStringLiteral("/night.txt"), "x"));
    ASSERT_TRUE(QDir().mkpath(editorThemes + QStringLiteral("/extra")));
    auto pane = openPane();
    EXPECT_EQ(shownItems(pane->outlet<KPLPreferencePopUpButton>(QStringLiteral("puThemesList"))), QStringList{QStringLiteral("Night")});
    EXPECT_EQ(shownItems(pane->outlet<KPLPreferencePopUpButton>(QStringLiteral("puThemesListDark"))), QStringList{QStringLiteral("Night")});

    // A theme added while the pane is open appears after Reload, and the stored one is selected.
    prefs->setEditorThemeName(QStringLiteral("Paper"));
    ASSERT_TRUE(VornTest::writeFile(editorThemes + QStringLiteral("/Paper.style"), "editor: {}\n"));
    auto *light = pane->outlet<KPLPreferencePopUpButton>(QStringLiteral("puThemesList"));
    EXPECT_EQ(light->currentIndex(), -1);
    QMetaObject::invokeMethod(pane.get(), "reloadThemesList", Q_ARG(QObject *, nullptr));
    EXPECT_EQ(shownItems(light), (QStringList{QStringLiteral("Night"), QStringLiteral("Paper")}));
    EXPECT_EQ(light->titleOfSelectedItem(), QStringLiteral("Paper"));
}

TEST_F(ThemesPreferences, StyleSheetsListBuiltInsThenTheUsersOnceEach)
{
    const QString builtInFolder = PreviewAssetSnippets::innerPreviewCSSFolderURL().toLocalFile();
    QStringList builtIns;
    for (const QFileInfo &info : QDir(builtInFolder).entryInfoList({QStringLiteral("*.css")}, QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        builtIns << info.completeBaseName();
    }
    ASSERT_TRUE(builtIns.contains(QStringLiteral("vorn-default")));
    ASSERT_TRUE(VornTest::writeFile(userSheets + QStringLiteral("/vorn-default.css"), "body {}"));
    ASSERT_TRUE(VornTest::writeFile(userSheets + QStringLiteral("/a.css"), "body {}"));
    ASSERT_TRUE(VornTest::writeFile(userSheets + QStringLiteral("/notes.txt"), "x"));
    ASSERT_TRUE(QDir().mkpath(userSheets + QStringLiteral("/my.theme")));

    auto pane = openPane();
    QStringList expected = builtIns;
    expected.removeAll(QStringLiteral("vorn-default"));
    expected << QStringLiteral("-") << QStringLiteral("a") << QStringLiteral("my.theme") << QStringLiteral("vorn-default");
    auto *sheets = pane->outlet<KPLPreferencePopUpButton>(QStringLiteral("puPreviewCSS"));
    EXPECT_EQ(shownItems(sheets), expected);

    ASSERT_TRUE(sheets->pickItemWithTitle(QStringLiteral("my.theme")));
    EXPECT_EQ(prefs->previewCSSName(), QStringLiteral("my.theme"));
    EXPECT_EQ(posted, QStringList{QStringLiteral("previewCSSName")});
}

TEST_F(ThemesPreferences, ChoosingAThemeSwitchesToItsModeBeforeStoringTheName)
{
    ASSERT_TRUE(VornTest::writeFile(editorThemes + QStringLiteral("/Night.style"), "editor: {}\n"));
    ASSERT_TRUE(VornTest::writeFile(editorThemes + QStringLiteral("/Day.style"), "editor: {}\n"));
    struct Case {
        bool dark;
        const char *list;
        const char *theme;
        QStringList posted;
        bool darkAfter;
    };
    const Case cases[] = {
        {false, "puThemesListDark", "Night", {QStringLiteral("isDarkThemes"), QStringLiteral("editorDarkThemeName")}, true},
        {true, "puThemesListDark", "Night", {QStringLiteral("editorDarkThemeName")}, true},
        {true, "puThemesList", "Day", {QStringLiteral("isDarkThemes"), QStringLiteral("editorThemeName")}, false},
        {false, "puThemesList", "Day", {QStringLiteral("editorThemeName")}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list + std::to_string(c.dark));
        prefs->setIsDarkThemes(c.dark);
        auto pane = openPane();
        ASSERT_TRUE(pane->outlet<KPLPreferencePopUpButton>(QLatin1String(c.list))->pickItemWithTitle(QLatin1String(c.theme)));
        EXPECT_EQ(posted, c.posted);
        EXPECT_EQ(prefs->isDarkThemes(), c.darkAfter);
    }
    EXPECT_EQ(prefs->editorDarkThemeName(), QStringLiteral("Night"));
    EXPECT_EQ(prefs->editorThemeName(), QStringLiteral("Day"));
}

TEST_F(ThemesPreferences, DateFormatTitlesStoreTheirFormats)
{
    prefs->setDocumentListDateformat(QStringLiteral("M/d"));
    auto pane = openPane();
    auto *list = pane->outlet<KPLPreferencePopUpButton>(QStringLiteral("puListDateFormat"));
    EXPECT_EQ(list->count(), 10);
    EXPECT_EQ(list->titleOfSelectedItem(), QStringLiteral("10/24"));
    ASSERT_TRUE(list->pickItemWithTitle(QStringLiteral("2014/10/24 10:24 AM")));
    EXPECT_EQ(prefs->documentListDateformat(), QStringLiteral("yyyy/M/d H:m aa"));

    // A format outside the table selects nothing and stays stored.
    prefs->setDocumentListDateformat(QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_EQ(prefs->documentListDateformat(), QStringLiteral("dd.MM.yyyy"));
}

TEST_F(ThemesPreferences, FontPanelFamilyJoinsTheHistoryAndResetKeepsIt)
{
    ASSERT_TRUE(QFontDatabase::hasFamily(QStringLiteral("Noto Sans CJK SC")));
    prefs->setEditorFontNamesHistory({});
    prefs->setEditorTextIndentVal(3);
    prefs->setEditorLineSpacing(9);
    {
        auto pane = openPane();
        auto *families = pane->outlet<KPLPreferencePopUpButton>(QStringLiteral("puFontNamesList"));
        const int shownBefore = pane->fontPanelShownCount();
        ASSERT_TRUE(families->pickItemWithTitle(QStringLiteral("Custom...")));
        EXPECT_EQ(pane->fontPanelShownCount(), shownBefore + 1);
        EXPECT_TRUE(posted.isEmpty()); // the font stays until the panel reports one

        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPointSizeF(20);
        pane->fontPanelReportsFont(font);
        EXPECT_EQ(prefs->editorFontInfo().value(QStringLiteral("name")).toString(), QStringLiteral("Noto Sans CJK SC"));
        EXPECT_EQ(prefs->editorFontInfo().value(QStringLiteral("size")).toDouble(), 20);
        EXPECT_EQ(shownItems(families).mid(3), (QStringList{QStringLiteral("-"), QStringLiteral("Noto Sans CJK SC"),
                                                            QStringLiteral("-"), QStringLiteral("Custom...")}));
        EXPECT_EQ(families->titleOfSelectedItem(), QStringLiteral("Noto Sans CJK SC"));
        EXPECT_EQ(pane->outlet<KPLPreferencePopUpButton>(QStringLiteral("puFontSizeList"))->titleOfSelectedItem(), QStringLiteral("20"));
        pane->fontPanelReportsFont(font); // listed once
        EXPECT_EQ(prefs->editorFontNamesHistory(), QStringList{QStringLiteral("Noto Sans CJK SC")});

        // The panel's own change reaches the pane too.
        QFont sans(QStringLiteral("Noto Sans Mono CJK SC"));
        sans.setPointSizeF(20);
        pane->fontPanel()->setCurrentFont(sans);
        EXPECT_EQ(prefs->editorFontInfo().value(QStringLiteral("name")).toString(), QStringLiteral("Noto Sans Mono CJK SC"));
        EXPECT_EQ(prefs->editorFontNamesHistory(), (QStringList{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans Mono CJK SC")}));
        pane->fontPanelReportsFont(font);
    }

    // The next run lists it too; Reset sets the size only and keeps the indent.
    auto pane = openPane();
    auto *families = pane->outlet<KPLPreferencePopUpButton>(QStringLiteral("puFontNamesList"));
    EXPECT_EQ(shownItems(families).mid(3, 2), (QStringList{QStringLiteral("-"), QStringLiteral("Noto Sans CJK SC")}));
    EXPECT_EQ(families->titleOfSelectedItem(), QStringLiteral("Noto Sans CJK SC"));
    EXPECT_EQ(pane->outlet<QSpinBox>(QStringLiteral("editorLineSpacing"))->value(), 9);

    QMetaObject::invokeMethod(pane.get(), "resetEditorSettingData", Q_ARG(QObject *, nullptr));
    EXPECT_EQ(prefs->editorFontInfo().value(QStringLiteral("name")).toString(), QStringLiteral("Noto Sans CJK SC"));
    EXPECT_EQ(prefs->editorFontInfo().value(QStringLiteral("size")).toDouble(), 16);
    EXPECT_EQ(prefs->editorLineSpacing(), 4);
    EXPECT_EQ(prefs->editorTextInsetsH(), 4);
    EXPECT_EQ(prefs->editorTextInsetsV(), 60);
    EXPECT_EQ(prefs->editorContentMaxWidth(), 700);
    EXPECT_EQ(prefs->editorTextIndentVal(), 3);
    // The bound controls show the reset at once.
    const struct {
        const char *outlet;
        int shown;
    } boxes[] = {{"editorLineSpacing", 4}, {"editorTextInsetsH", 4}, {"editorTextInsetsV", 60},
                 {"editorContentMaxWidth", 700}, {"editorTextIndentVal", 3}};
    for (const auto &b : boxes) {
        EXPECT_EQ(pane->outlet<QSpinBox>(QLatin1String(b.outlet))->value(), b.shown) << b.outlet;
    }
    EXPECT_EQ(pane->outlet<KPLPreferencePopUpButton>(QStringLiteral("puFontSizeList"))->titleOfSelectedItem(), QStringLiteral("16"));
}

TEST_F(ThemesPreferences, AFamilyNotInstalledIsShownDisabledAndKeptThroughSizeChanges)
{
    ASSERT_FALSE(QFontDatabase::hasFamily(QStringLiteral("Optima")));
    prefs->setEditorFontNamesHistory({QStringLiteral("Optima")});
    prefs->setEditorFontInfo({{QStringLiteral("name"), QStringLiteral("Optima")}, {QStringLiteral("size"), 14}});
    auto pane = openPane();
    auto *families = pane->outlet<KPLPreferencePopUpButton>(QStringLiteral("puFontNamesList"));
    EXPECT_EQ(families->titleOfSelectedItem(), QStringLiteral("Optima"));
    EXPECT_FALSE(families->isItemEnabled(families->indexOfItemWithTitle(QStringLiteral("Optima"))));
    EXPECT_FALSE(families->pickItemWithTitle(QStringLiteral("Optima")));

    auto *sizes = pane->outlet<KPLPreferencePopUpButton>(QStringLiteral("puFontSizeList"));
    EXPECT_EQ(sizes->titleOfSelectedItem(), QStringLiteral("14"));
    ASSERT_TRUE(sizes->pickItemWithTitle(QStringLiteral("22")));
    EXPECT_EQ(prefs->editorFontInfo(), (QVariantMap{{QStringLiteral("name"), QStringLiteral("Optima")}, {QStringLiteral("size"), 22}}));
    EXPECT_EQ(posted, QStringList{QStringLiteral("editorFontInfo")});
}

// The default editor font and the presets name fonts of another system; on this one each is the
// installed family of its kind (DejaVu here), so code and tables keep lining up, at the same size.
TEST_F(ThemesPreferences, FontsOfAnotherSystemAreTheFamiliesOfTheirKindThisSystemHas)
{
    ASSERT_FALSE(QFontDatabase::hasFamily(QStringLiteral("Menlo")));
    auto pane = openPane();
    auto *families = pane->outlet<KPLPreferencePopUpButton>(QStringLiteral("puFontNamesList"));
    EXPECT_EQ(shownItems(families).mid(0, 4), (QStringList{QStringLiteral("DejaVu Sans Mono"), QStringLiteral("DejaVu Sans"),
                                                          QStringLiteral("DejaVu Serif"), QStringLiteral("-")}));
    const struct {
        const char *stored;
        const char *used;
    } fonts[] = {{"Menlo", "DejaVu Sans Mono"}, {"Courier", "DejaVu Sans Mono"}, {"Helvetica Neue", "DejaVu Sans"},
                 {"Georgia", "DejaVu Serif"},   {"DejaVu Serif", "DejaVu Serif"}, {"Optima", "Optima"}};
    for (const auto &f : fonts) {
        prefs->setEditorFontInfo({{QStringLiteral("name"), QLatin1String(f.stored)}, {QStringLiteral("size"), 15}});
        prefs->storeEditorFontThisSystemHas();
        EXPECT_EQ(prefs->editorFontInfo(), (QVariantMap{{QStringLiteral("name"), QLatin1String(f.used)}, {QStringLiteral("size"), 15}}))
            << f.stored;
    }
    // A stored "Menlo" of an older settings file is drawn monospaced before it is rewritten too.
    prefs->setEditorFontInfo({{QStringLiteral("name"), QStringLiteral("Menlo")}, {QStringLiteral("size"), 15}});
    const std::optional<QFont> font = prefs->editorFont();
    ASSERT_TRUE(font);
    EXPECT_TRUE(QFontInfo(*font).fixedPitch());
    EXPECT_EQ(font->pixelSize(), 15);
}

TEST_F(ThemesPreferences, RenderOptionsAndEditButtonsReachTheirSettingsAndFolders)
{
    recordOpenedFolders();
    const struct {
        const char *outlet;
        const char *key;
    } boxes[] = {{"tranTranNewlineToBR", "isTranslateNewlineToBRtags"}, {"tranEnableLaTeX", "isEnableMath"},
                 {"tranEnableTOC", "isRenderTOC"}, {"tranEnableSmartypants", "isSmartypants"},
                 {"tranEnableCodeBlock", "isEnableCodeblockLineNumber"}, {"tranDebugPreviewCSS", "isDebugCSSStyle"}};
    for (const auto &b : boxes) {
        prefs->setBool(QLatin1String(b.key), false);
    }
    auto pane = openPane();
    for (const auto &b : boxes) {
        SCOPED_TRACE(b.outlet);
        auto *box = pane->outlet<QCheckBox>(QLatin1String(b.outlet));
        ASSERT_TRUE(box);
        EXPECT_FALSE(box->isChecked());
        posted.clear();
        box->click();
        EXPECT_TRUE(prefs->boolForKey(QLatin1String(b.key)));
        EXPECT_EQ(posted, QStringList{QLatin1String(b.key)});
        prefs->setBool(QLatin1String(b.key), false); // as a menu toggle would
        EXPECT_FALSE(box->isChecked());
    }

    for (const char *action : {"openThemesInFinder", "openPreviewCSSInFinder", "openSystemDefaultCSSFiles"}) {
        QMetaObject::invokeMethod(pane.get(), action, Q_ARG(QObject *, nullptr));
    }
    EXPECT_EQ(opened, (QStringList{editorThemes, userSheets, PreviewAssetSnippets::innerPreviewCSSFolderURL().toLocalFile()}));
}

TEST_F(ThemesPreferences, EveryButtonRunsItsActionWhenClicked)
{
    recordOpenedFolders();
    prefs->setEditorContentMaxWidth(1500);
    prefs->setEditorLineSpacing(9);
    auto pane = openPane();
    ASSERT_TRUE(VornTest::writeFile(editorThemes + QStringLiteral("/Paper.style"), "editor: {}\n"));
    ASSERT_TRUE(VornTest::writeFile(userSheets + QStringLiteral("/Mine.css"), "body {}\n"));

    const QString none;
    const struct {
        const char *outlet;
        QString opens; // the folder the click opens, none for the others
    } buttons[] = {{"tranEditButtonThemes", editorThemes},
                   {"tranEditButton", userSheets},
                   {"tranShowVornCSSButton", PreviewAssetSnippets::innerPreviewCSSFolderURL().toLocalFile()},
                   {"tranResetButton", none},
                   {"tranReloadButtonThemes", none},
                   {"tranReloadButton", none}};
    for (const auto &b : buttons) {
        SCOPED_TRACE(b.outlet);
        auto *button = pane->outlet<QPushButton>(QLatin1String(b.outlet));
        ASSERT_TRUE(button);
        opened.clear();
        button->click();
        EXPECT_EQ(opened, b.opens.isEmpty() ? QStringList() : QStringList{b.opens});
    }
    EXPECT_EQ(prefs->editorContentMaxWidth(), 700);
    EXPECT_EQ(prefs->editorLineSpacing(), 4);
    EXPECT_TRUE(shownItems(pane->outlet<KPLPreferencePopUpButton>(QStringLiteral("puThemesList"))).contains(QStringLiteral("Paper")));
    EXPECT_TRUE(shownItems(pane->outlet<KPLPreferencePopUpButton>(QStringLiteral("puPreviewCSS"))).contains(QStringLiteral("Mine")));
}

#pragma once

#include "platform/Settings.h"

#include <QByteArray>
#include <QDateTime>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// Every stored setting: X(kind, getter, Setter). The key is the getter's name. Kinds: BOOL (stored
// as a boolean), INT (signed 64-bit), STRING, DATA, DICT, LIST (of strings), DATE.
#define VORN_PREFERENCES(X) \
    X(STRING, firstVersionInstalled, FirstVersionInstalled) \
    X(STRING, lastVersionInstalled, LastVersionInstalled) \
    X(BOOL, updateIncludesPreReleases, UpdateIncludesPreReleases) \
    X(BOOL, isLauchExternalModeFirst, IsLauchExternalModeFirst) \
    X(DATA, bookmarkForMainLibrarySaveURL, BookmarkForMainLibrarySaveURL) \
    X(DATA, bookmarkForMainLibraryBuildSiteURL, BookmarkForMainLibraryBuildSiteURL) \
    X(BOOL, isDarkThemes, IsDarkThemes) \
    X(BOOL, isHideEditorToolbar, IsHideEditorToolbar) \
    X(DICT, editorFontInfo, EditorFontInfo) \
    X(STRING, editorThemeName, EditorThemeName) \
    X(INT, typewriterScrollingState, TypewriterScrollingState) \
    X(BOOL, changeCurrentLineBGColor, ChangeCurrentLineBGColor) \
    X(STRING, editorDarkThemeName, EditorDarkThemeName) \
    X(INT, editorTextInsetsH, EditorTextInsetsH) \
    X(INT, editorTextInsetsV, EditorTextInsetsV) \
    X(INT, editorLineSpacing, EditorLineSpacing) \
    X(STRING, previewCSSName, PreviewCSSName) \
    X(BOOL, isSpaceInsteadTabs, IsSpaceInsteadTabs) \
    X(BOOL, isMakeLinksClickableInEditor, IsMakeLinksClickableInEditor) \
    X(BOOL, isLivePreviewSync, IsLivePreviewSync) \
    X(BOOL, isTranslateNewlineToBRtags, IsTranslateNewlineToBRtags) \
    X(BOOL, isShowLocalPictrueInEditor, IsShowLocalPictrueInEditor) \
    X(BOOL, isLocalPictrueAsTumbnail, IsLocalPictrueAsTumbnail) \
    X(BOOL, isEnableMath, IsEnableMath) \
    X(BOOL, isEnableCodeblockLineNumber, IsEnableCodeblockLineNumber) \
    X(BOOL, isFirstLanch, IsFirstLanch) \
    X(BOOL, isRenderTOC, IsRenderTOC) \
    X(BOOL, isSmartypants, IsSmartypants) \
    X(INT, typewriterScrollingActivatePercent, TypewriterScrollingActivatePercent) \
    X(INT, editorContentMaxWidth, EditorContentMaxWidth) \
    X(BOOL, isDisableEditorMathJaxPreview, IsDisableEditorMathJaxPreview) \
    X(BOOL, isAutomaticSpellingCorrectionEnabled, IsAutomaticSpellingCorrectionEnabled) \
    X(BOOL, isGrammarCheckingEnabled, IsGrammarCheckingEnabled) \
    X(BOOL, isContinuousSpellCheckingEnabled, IsContinuousSpellCheckingEnabled) \
    X(INT, editorAreaViewState, EditorAreaViewState) \
    X(INT, documentListDisplayType, DocumentListDisplayType) \
    X(BOOL, isGroupLibDocumentsList, IsGroupLibDocumentsList) \
    X(STRING, latexFontName, LatexFontName) \
    X(STRING, openWithLastSelectedAppPath, OpenWithLastSelectedAppPath) \
    X(BOOL, isFloatingInfoSidebar, IsFloatingInfoSidebar) \
    X(BOOL, isNotShowThePublishScriptAlert, IsNotShowThePublishScriptAlert) \
    X(LIST, editorFontNamesHistory, EditorFontNamesHistory) \
    X(STRING, documentListDateformat, DocumentListDateformat) \
    X(INT, backupPerMinutes, BackupPerMinutes) \
    X(DATA, backupLocationBookmark1, BackupLocationBookmark1) \
    X(DATA, backupLocationBookmark2, BackupLocationBookmark2) \
    X(DATA, backupLocationBookmark3, BackupLocationBookmark3) \
    X(DATE, backupLastBackupDate, BackupLastBackupDate) \
    X(STRING, lastSelectedImageUploadedService, LastSelectedImageUploadedService) \
    X(BOOL, isOpenBlogWhenPublished, IsOpenBlogWhenPublished) \
    X(BOOL, isPublishToEvernoteWithAttachments, IsPublishToEvernoteWithAttachments) \
    X(STRING, lastSelectedPublishImageUploadService, LastSelectedPublishImageUploadService) \
    X(STRING, publishingServicesExportKey, PublishingServicesExportKey) \
    X(INT, saveAsImageSizeSettingTag, SaveAsImageSizeSettingTag) \
    X(BOOL, isCreateTableOfContentsForPDF, IsCreateTableOfContentsForPDF) \
    X(STRING, epubAuthor, EpubAuthor) \
    X(BOOL, isHideTabbarToolbarOnEditorOnly, IsHideTabbarToolbarOnEditorOnly) \
    X(INT, externalModeSortType, ExternalModeSortType) \
    X(BOOL, isEnableDailyQuickNote, IsEnableDailyQuickNote) \
    X(INT, dailyQuickNoteStoreCatUUID, DailyQuickNoteStoreCatUUID) \
    X(INT, dailyQuickNoteLastSaveUUID, DailyQuickNoteLastSaveUUID) \
    X(INT, dailyQuickNoteNewNoteType, DailyQuickNoteNewNoteType) \
    X(BOOL, isAppInstalled, IsAppInstalled) \
    X(BOOL, isDebugCSSStyle, IsDebugCSSStyle) \
    X(BOOL, isEnableAnimation, IsEnableAnimation) \
    X(INT, documentOutlineDisplayType, DocumentOutlineDisplayType) \
    X(INT, libraryDefaultSortType, LibraryDefaultSortType) \
    X(INT, exportPDFLayoutType, ExportPDFLayoutType) \
    X(INT, exportPDFPaperSizeType, ExportPDFPaperSizeType) \
    X(INT, exportPDFMarginsType, ExportPDFMarginsType) \
    X(INT, editorTextIndentVal, EditorTextIndentVal)

#define VORN_PREF_TYPE_BOOL bool
#define VORN_PREF_TYPE_INT qint64
#define VORN_PREF_TYPE_STRING QString
#define VORN_PREF_TYPE_DATA QByteArray
#define VORN_PREF_TYPE_DICT QVariantMap
#define VORN_PREF_TYPE_LIST QStringList
#define VORN_PREF_TYPE_DATE QDateTime

// The one settings object of the program. Each setting is a typed property stored under a key equal
// to its name; see Settings for the write semantics (store, flush, MyPreferencesDidChangeNotification
// with MyPreferencesChangedPropertyKey naming the key, on the writing thread).
//
// Creating the object records the running version, writes the first-install values on the very
// first run and repairs six settings whose absence would break the editor or the preview.
class MyPreferences : public Settings
{
    Q_OBJECT
public:
    enum class ValueType { Bool, Int, String, Data, Dict, List, Date };
    struct KeyInfo {
        QString key;
        ValueType type;
    };

    // The shared instance, created with the start-up steps on the first call, once, even when
    // several threads ask at the same time. It lives until the process ends.
    static MyPreferences *sharedInstance();

    // Runs the start-up steps over the program's store as the running `version`. Only tests and
    // tools make their own; everything else uses sharedInstance().
    explicit MyPreferences(const QString &version, QObject *parent = nullptr);
    MyPreferences(const QString &organization, const QString &application, const QString &version,
                  QObject *parent = nullptr);

#define VORN_PREF_DECLARE(kind, name, Name) \
    VORN_PREF_TYPE_##kind name() const; \
    void set##Name(VORN_PREF_TYPE_##kind value);
    VORN_PREFERENCES(VORN_PREF_DECLARE)
#undef VORN_PREF_DECLARE

    // The editor font made from editorFontInfo {"name": family, "size": size in points (pixels)}.
    // A family of another system is drawn with the installed one of its kind (FontFamilies).
    // Absent when that family is not installed (no other substitution is consulted) or when
    // there is no GUI application to ask.
    std::optional<QFont> editorFont() const;
    // Stores the font's family and size into editorFontInfo; the change notification names
    // "editorFontInfo".
    void setEditorFont(const QFont &font);

    // Writes the first-install values.
    void loadDefaultPreferences();
    // Rewrites the editor font's family to the one this system draws it with (a family of
    // another system, such as the default "Menlo", becomes an installed one of its kind).
    void storeEditorFontThisSystemHas();
    // Rewrites editorThemeName, editorFontInfo, previewCSSName, editorDarkThemeName and
    // latexFontName when absent, and editorContentMaxWidth when it is 0.
    void setupDataWhenFailInit();

    // The settings table in its order, with each key's type.
    static const QList<KeyInfo> &settingsTable();
    static std::optional<ValueType> typeOfKey(const QString &key);

private:
    void runStartUpSteps(const QString &version);
};

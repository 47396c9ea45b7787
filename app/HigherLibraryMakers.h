#pragma once

#include <QHash>

#include <functional>
#include <memory>

class KPLBasePreferencesViewController;
class KPLCatSettingViewControllerInterface;
class KPLCatTreeItem;
class KPLDocumentExtensionInfoViewControllerInterface;
class QObject;
class QString;
class QUrl;

// The makers of objects that live in higher libraries than the one asking for them: lower code
// asks here, the program's composition fills them in. A maker not set answers null (false for a
// site build).
class HigherLibraryMakers
{
public:
    // ---- Preference panes ----
    // A pane of the preferences window (indexes 1 to 4; General, index 0, is always the
    // application's own). Other indexes are ignored.
    using PreferencePaneMaker = std::function<KPLBasePreferencesViewController *()>;
    void setPreferencePaneMaker(int index, PreferencePaneMaker maker);
    // The pane made by the maker of `index`; null without one (or when the maker made none).
    KPLBasePreferencesViewController *makePreferencePane(int index) const;

    // ---- Popovers and panes ----
    // The site category's settings popover (site library): a new library category popover
    // controller owned by `parent`.
    using CatEditSiteOnMaker = std::function<QObject *(QObject *parent)>;
    void setCatEditSiteOnMaker(CatEditSiteOnMaker maker) { m_catEditSiteOnMaker = std::move(maker); }
    QObject *makeCatEditSiteOn(QObject *parent) const;
    // A library document's settings popup (library), for the editor; owned by the caller.
    using CatSettingMaker = std::function<KPLCatSettingViewControllerInterface *()>;
    void setCatSettingMaker(CatSettingMaker maker) { m_catSettingMaker = std::move(maker); }
    KPLCatSettingViewControllerInterface *makeCatSetting() const;
    // The website section of the document info pane (site library); owned by the caller.
    using DocumentExtensionInfoMaker = std::function<KPLDocumentExtensionInfoViewControllerInterface *()>;
    void setDocumentExtensionInfoMaker(DocumentExtensionInfoMaker maker)
    {
        m_documentExtensionInfoMaker = std::move(maker);
    }
    KPLDocumentExtensionInfoViewControllerInterface *makeDocumentExtensionInfo() const;

    // ---- Site builds ----
    // `completion` gets, on the main thread, the text to show the user about the build's errors
    // (empty after a build without errors) and what the build made and left out.
    using SiteBuildCompletion = std::function<void(const QString &errorText, const QString &summary)>;
    // Builds the site of the site category's tree node `site` of the library `libURL` (the main
    // library when empty) with build type 0 (build) or 1 (clear and rebuild); the two build
    // notifications go out with `sender` as their object. False, and no completion, when nothing
    // was started.
    using SiteBuildRunner = std::function<bool(const std::shared_ptr<KPLCatTreeItem> &site, const QUrl &libURL,
                                               quint64 type, QObject *sender, SiteBuildCompletion completion)>;
    void setSiteBuildRunner(SiteBuildRunner runner) { m_siteBuildRunner = std::move(runner); }
    bool buildSiteByType(const std::shared_ptr<KPLCatTreeItem> &site, const QUrl &libURL, quint64 type,
                         QObject *sender, SiteBuildCompletion completion) const;

    // ---- Main windows ----
    // The controller of a new main window for a document: a library window (`library`; its
    // controller also implements KPLLibraryWindowControllerInterface) or an external-folders
    // window; owned by the caller.
    using MainWindowFactory = std::function<QObject *(bool library)>;
    void setMainWindowFactory(MainWindowFactory factory) { m_mainWindowFactory = std::move(factory); }
    QObject *makeMainWindowController(bool library) const;

private:
    QHash<int, PreferencePaneMaker> m_preferencePaneMakers;
    CatEditSiteOnMaker m_catEditSiteOnMaker;
    CatSettingMaker m_catSettingMaker;
    DocumentExtensionInfoMaker m_documentExtensionInfoMaker;
    SiteBuildRunner m_siteBuildRunner;
    MainWindowFactory m_mainWindowFactory;
};

// The library tree's site commands (build, preview, output folder, publish script) and its
// category popovers.
#include "app/SharedServices.h"
#include "library/KPLTreeViewController.h"

#include "library/KPLCatEditFloderOffViewController.h"
#include "library/KPLCatEditFloderOnViewController.h"
#include "library/KPLCatEditSiteOffViewController.h"
#include "library/KPLLibraryWindowController.h"
#include "library/KPLTreeController.h"
#include "library/KPLTreeOutlineView.h"

#include "app/LibraryRegistry.h"
#include "app/SharedWindows.h"
#include "app/StorageLocations.h"
#include "app/HigherLibraryMakers.h"
#include "app/KPLAlertPresenter.h"
#include "app/KPLDocument.h"
#include "app/KPLDocumentControllerInterface.h"
#include "core/LocalizedStrings.h"
#include "core/MyPreferences.h"
#include "librarydb/KPLDBCat.h"
#include "librarydb/KPLDBManager.h"
#include "platform/Archive.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/UrlOpener.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

// ---- Which site ----

KPLCatTreeItemPtr KPLTreeViewController::siteOf(const KPLCatTreeItemPtr &item) const
{
    // A null item skips the database lookup, and the answer is then null. Otherwise the item's
    // topmost category decides: a folder inside a site gives the site, while a folder whose top
    // category has another type gives null.
    const std::shared_ptr<KPLDBManager> db = item ? dbManager() : nullptr;
    const KPLCatTreeItemPtr top = db ? db->topCatByCatUUID(item->uuid()) : nullptr;
    return top && top->catType() == KPLCatTypeSite ? top : nullptr;
}

// Works for the site itself or for a category inside it, since siteOf climbs to the top first. The
// record is read from the database on each call. The result is nullopt for a null item, for a
// category outside a site, or when there is no database.
std::optional<KPLDBCat> KPLTreeViewController::siteRecordOf(const KPLCatTreeItemPtr &item) const
{
    const KPLCatTreeItemPtr site = siteOf(item);
    const std::shared_ptr<KPLDBManager> db = dbManager();
    return site && db ? db->itemDBCatWithUUID(site->uuid()) : std::nullopt;
}

// Turns a site's stored build path into a folder URL under the library's build folder. With base
// "/out" and relative "blog/", cleanPath gives "/out/blog" and the slash is put back, so the
// result is "/out/blog/". An empty relative path gives the base folder itself, which is why
// callers test siteBuildPath() before they come here.
QUrl KPLTreeViewController::fullBuildURL(const QString &relative) const
{
    LibraryRegistry *libraries = owners().libraries;
    KPLLibraryWindowControllerInterface *window = windowCommands();
    if (!libraries) {
        return {};
    }
    const QString base = libraries->libraryModeBuildSiteURLByLibURL(window ? window->libraryURL() : QUrl()).toLocalFile();
    if (base.isEmpty()) {
        return {};
    }
    return QUrl::fromLocalFile(relative.isEmpty() ? base : QDir::cleanPath(base + QLatin1Char('/') + relative) + QLatin1Char('/'));
}

// ---- Saving and building ----

void KPLTreeViewController::saveAllDocumentWithCompletion(std::function<void()> completion)
{
    SharedServices *services = owners().services;
    KPLDocumentControllerInterface *documents = services ? services->documentController() : nullptr;
    QList<KPLDocument *> toSave;
    if (documents) {
        for (KPLDocument *doc : documents->documents()) {
            // Only library documents that have a valid file URL and unsaved changes are written,
            // so other open documents stay as they are.
            if (doc && doc->fileURL().isValid() && doc->isLibraryDocument() && doc->hasUnautosavedChanges()) {
                toSave << doc;
            }
        }
    }
    if (toSave.isEmpty()) {
        // With nothing to save, the completion still goes through the main dispatch, the same
        // route it takes after the last save.
        Dispatch::mainAsync(std::move(completion));
        return;
    }
    // The count is set to the full number before the first save starts, so a save that reports at
    // once cannot bring it to zero early. With three documents it goes 3, 2, 1, 0, and the last
    // report runs the completion. Reports are counted, not successes: the bool is ignored. The
    // counter is a plain int, so the reports must arrive on one thread.
    auto pending = std::make_shared<int>(int(toSave.size()));
    auto done = std::make_shared<std::function<void()>>(std::move(completion));
    for (KPLDocument *doc : toSave) {
        doc->saveToURL(doc->fileURL(), QStringLiteral("Markdown"), Document::SaveOperation, [pending, done](bool, const QString &) {
            if (--*pending == 0 && *done) {
                Dispatch::mainAsync(*done);
            }
        });
    }
}

// Builds the site that holds m_currentEditCat, so the caller must set that member first. Type 1
// announces a clear and rebuild, other values a plain build. The completion runs only after a
// build that ended without error text; without a current category, a site or a started build it is
// not called.
void KPLTreeViewController::buildSiteByType(quint64 type, std::function<void()> completion)
{
    if (!m_currentEditCat) {
        return;
    }
    const QString message = KPLLocalizedString(type == 1 ? QStringLiteral("Clear & Rebuilding...") : QStringLiteral("Building..."));
    const KPLCatTreeItemPtr site = siteOf(m_currentEditCat);
    KPLLibraryWindowControllerInterface *window = windowCommands();
    if (!site) {
        return;
    }
    // The build can outlast this controller, so the callback holds a guarded pointer and tests it
    // before touching a member.
    QPointer<KPLTreeViewController> self(this);
    const qint64 uuid = site->uuid();
    // The composition's site-build runner posts the start notification, marks the site and runs the
    // build on its queue.
    HigherLibraryMakers *makers = owners().makers;
    const bool started = makers && makers->buildSiteByType(
        site, window ? window->libraryURL() : QUrl(), type, this,
        [self, uuid, completion](const QString &errorText, const QString &summary) {
            if (!self) {
                return;
            }
            // Pairs with the increment made below once the build has started, so the count returns
            // to its former value whether the build fails or succeeds.
            --self->m_runningBuilds;
            // What was built and what was left out stays in view until the next message.
            self->showMessageInfo(summary);
            // Every build's end consumes the preview flag, so a failed build never opens a later one.
            const bool preview = std::exchange(self->m_isBuildSuccessOpenPreview, false);
            if (!errorText.isEmpty()) {
                self->showBuildSiteErrorMsg(errorText);
                return;
            }
            // A completion takes the place of the preview: when one was given, the browser is not
            // opened even if the flag was set.
            if (completion) {
                completion();
                return;
            }
            const std::shared_ptr<KPLDBManager> db = self->dbManager();
            // Only the uuid was captured, so the record is read afresh here and the preview
            // follows the build path as it is stored when the build ends.
            const std::optional<KPLDBCat> record = db ? db->itemDBCatWithUUID(uuid) : std::nullopt;
            if (preview && record && !record->siteBuildPath().isEmpty()) {
                const QString index = QDir(self->fullBuildURL(record->siteBuildPath()).toLocalFile()).filePath(QStringLiteral("index.html"));
                // A build that left no index.html opens nothing.
                if (QFileInfo(index).isFile()) {
                    self->openWebsiteHTMLFileToPreview(index);
                }
            }
        });
    // The count and the message change only when the maker accepted the build, because only then
    // will the callback above take the count down again.
    if (started) {
        ++m_runningBuilds;
        showMessageInfo(message);
    }
}

void KPLTreeViewController::saveAllAndBuildSite(const KPLCatTreeItemPtr &item, quint64 type)
{
    // buildSiteByType reads the category from this member, and does so only once the saves have
    // reported. Saving comes first so that the build sees the text now in the editors.
    m_currentEditCat = item;
    QPointer<KPLTreeViewController> self(this);
    saveAllDocumentWithCompletion([self, type] {
        if (self) {
            self->buildSiteByType(type);
        }
    });
}

// The row the context menu was opened on, else the selected row.
static QModelIndex clickedOrSelectedRow(const KPLTreeViewController &tree)
{
    const QModelIndex clicked = tree.outlineClickedTreeNode();
    if (clicked.isValid()) {
        return clicked;
    }
    // The selection is used only when no row was clicked; with nothing selected either, the caller
    // gets an invalid index.
    const QModelIndexList rows = tree.outlineView()->selectionModel()->selectedRows();
    return rows.isEmpty() ? QModelIndex() : rows.first();
}

void KPLTreeViewController::buildSiteAction(QObject *)
{
    if (const KPLCatTreeItemPtr item = itemAt(clickedOrSelectedRow(*this))) {
        saveAllAndBuildSite(item, 0);
    }
}

void KPLTreeViewController::clearAndRebuildSiteAction(QObject *)
{
    if (const KPLCatTreeItemPtr item = itemAt(clickedOrSelectedRow(*this))) {
        saveAllAndBuildSite(item, 1);
    }
}

void KPLTreeViewController::buildAndPreviewSiteAction(QObject *sender)
{
    // The flag has to be up before the build starts, since the build's callback takes and clears
    // it when it ends.
    m_isBuildSuccessOpenPreview = true;
    buildSiteAction(sender);
}

// Opens the existing index.html if there is one and builds only when there is none. The category
// is the clicked row's, or else the one last edited; the selected row is not consulted here,
// unlike in the build commands.
void KPLTreeViewController::previewSiteAction(QObject *)
{
    KPLCatTreeItemPtr item = itemAt(outlineClickedTreeNode());
    if (!item) {
        item = m_currentEditCat;
    }
    const std::optional<KPLDBCat> record = siteRecordOf(item);
    if (!record) {
        return;
    }
    if (!record->siteBuildPath().isEmpty()) {
        const QString index = QDir(fullBuildURL(record->siteBuildPath()).toLocalFile()).filePath(QStringLiteral("index.html"));
        if (QFileInfo(index).isFile()) {
            openWebsiteHTMLFileToPreview(index);
            return;
        }
    }
    // Nothing is there to open yet, so a build of type 1 runs and the flag makes its callback open
    // the page.
    m_isBuildSuccessOpenPreview = true;
    saveAllAndBuildSite(item, 1);
}

void KPLTreeViewController::openBuildPathInFinderAction(QObject *)
{
    KPLCatTreeItemPtr item = itemAt(outlineClickedTreeNode());
    if (!item) {
        item = m_currentEditCat;
    }
    const std::optional<KPLDBCat> record = siteRecordOf(item);
    LibraryRegistry *libraries = owners().libraries;
    KPLLibraryWindowControllerInterface *window = windowCommands();
    // The empty path is ruled out first, because fullBuildURL would answer it with the build
    // folder shared by the library's sites instead of this site's own.
    if (record && !record->siteBuildPath().isEmpty() && libraries) {
        libraries->openSiteOutputURLInFinderWithURL(fullBuildURL(record->siteBuildPath()),
                                                    window ? window->libraryURL() : QUrl());
    }
}

void KPLTreeViewController::openWebsiteHTMLFileToPreview(const QString &path)
{
    LibraryRegistry *libraries = owners().libraries;
    KPLLibraryWindowControllerInterface *window = windowCommands();
    // Access is requested for the whole build folder, not just the one page, and before the page
    // is handed to the external opener.
    if (libraries) {
        libraries->libraryURLStartAccessingSecurityScopedResourceByURL(
            libraries->libraryModeBuildSiteURLByLibURL(window ? window->libraryURL() : QUrl()));
    }
    UrlOpener::openExternally(QUrl::fromLocalFile(path), outlineView() ? outlineView()->window() : nullptr);
}

void KPLTreeViewController::showBuildSiteErrorMsg(const QString &text)
{
    if (SharedServices *services = owners().services) {
        services->alertPresenter()->runModal({KPLAlert::Warning, KPLLocalizedString(QStringLiteral("Build Site Errors!")),
                                              text, {KPLLocalizedString(QStringLiteral("OK"))}});
    }
}

// ---- Publish script ----

QString KPLTreeViewController::publishScriptSettingsPath(qint64 uuid) const
{
    LibraryRegistry *libraries = owners().libraries;
    KPLLibraryWindowControllerInterface *window = windowCommands();
    const QString folder =
        libraries ? libraries->libraryModeMetaDataURLByLibURL(window ? window->libraryURL() : QUrl()).toLocalFile() : QString();
    // The uuid keeps each site's settings apart: site 42 uses "publish-sh-42.data" in the
    // library's metadata folder. An empty folder must give an empty path, as QDir would otherwise
    // take it for the current working directory.
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("publish-sh-%1.data").arg(uuid));
}

// Reads the site's stored publish settings, then either runs the script at once or saves, builds
// and runs it afterwards. A category inside a site works too, because the settings belong to the
// site's uuid.
void KPLTreeViewController::runShellScriptAction(QObject *)
{
    const KPLCatTreeItemPtr item = itemAt(outlineClickedTreeNode());
    const KPLCatTreeItemPtr site = siteOf(item);
    const AppOwners app = owners();
    const std::optional<KPLDBCat> record = siteRecordOf(item);
    // This is the one test made before app.services and app.windows are dereferenced below. An
    // empty build path is refused because the script would otherwise be given the library's whole
    // build folder as its site.
    if (!record || app.isEmpty() || record->siteBuildPath().isEmpty()) {
        return;
    }
    const QString sitePath = QDir::cleanPath(fullBuildURL(record->siteBuildPath()).toLocalFile());
    const QString settingsPath = publishScriptSettingsPath(record->uuid());
    // Without a settings file there is no script to run, so the user is told and taken to the
    // extension pane for this site.
    if (settingsPath.isEmpty() || !QFileInfo(settingsPath).isFile()) {
        app.services->alertPresenter()->alertWithMessage(
            KPLLocalizedString(QStringLiteral("Error:")),
            KPLLocalizedString(QStringLiteral("Publish Script did not set, please go to the \"Preferences\" - \"Extension\" - \"Publish Script\" to set the script.")));
        app.windows->openExtensionPaneWithCatTree(site);
        return;
    }
    QString script;
    // These defaults stay in force when the file cannot be read or does not hold a map. The value
    // 1 leads to the branch without a build. A map lacking "beforeAction" gives 0, which takes the
    // same branch.
    qint64 before = 1;
    bool show = false;
    const std::optional<QByteArray> bytes = Archive::readFile(settingsPath);
    const std::optional<QVariant> root = bytes ? Archive::keyedRootObject(*bytes) : std::nullopt;
    if (root && root->typeId() == QMetaType::QVariantMap) {
        const QVariantMap settings = root->toMap();
        script = settings.value(QStringLiteral("sh")).toString();
        before = settings.value(QStringLiteral("beforeAction")).toLongLong();
        show = settings.value(QStringLiteral("isShow")).toBool();
    }
    const qint64 uuid = record->uuid();
    const QString name = record->name();
    const QString siteURL = record->siteURL();
    // Values below 2 run the script on the output as it stands. A 2 builds with type 0 first and a
    // 3 with type 1; a larger number is treated like 2.
    if (before < 2) {
        doRunShellScriptWithSitePath(sitePath, script, uuid, name, show, siteURL);
        return;
    }
    // Needed by buildSiteByType, which takes its site from this member.
    m_currentEditCat = item;
    QPointer<KPLTreeViewController> self(this);
    const quint64 type = before == 3 ? 1 : 0;
    // The script and its settings are captured by value, so a change to them during the build does
    // not affect this run.
    saveAllDocumentWithCompletion([self, type, sitePath, script, uuid, name, show, siteURL] {
        if (!self) {
            return;
        }
        QPointer<KPLTreeViewController> weak(self);
        // Passing the script as the build's completion ties it to success: buildSiteByType returns
        // before calling it when there is error text, so a failed build is not published. The
        // second guarded pointer covers the time of the build itself.
        self->buildSiteByType(type, [weak, sitePath, script, uuid, name, show, siteURL] {
            if (weak) {
                weak->doRunShellScriptWithSitePath(sitePath, script, uuid, name, show, siteURL);
            }
        });
    });
}

// Fills in the placeholders, writes the script to a file, copies the command for it to the
// clipboard and opens the terminal. The user pastes the command; nothing is executed from here.
void KPLTreeViewController::doRunShellScriptWithSitePath(const QString &sitePath, const QString &script,
                                                         qint64 catUUID, const QString &, bool isShowLog,
                                                         const QString &siteURL)
{
    const AppOwners app = owners();
    if (app.isEmpty()) {
        return;
    }
    // Taken once, before the prompt, so that the date and time placeholders describe the same
    // instant even if the dialog stays open past midnight.
    const QDateTime now = QDateTime::currentDateTime();
    QString input;
    if (script.contains(QLatin1String("{{input}}"))) {
        KPLAlert alert{KPLAlert::Informational, KPLLocalizedString(QStringLiteral("Please fill the {{input}} value:")),
                       QString(), {QStringLiteral("OK"), QStringLiteral("Cancel")}};
        alert.hasTextField = true;
        // 0 is the index of the first button, OK. Any other answer ends the run before a file is
        // written or the clipboard is touched.
        if (app.services->alertPresenter()->runModalWithText(alert, &input) != 0) {
            return;
        }
    }
    QString text = script;
    text.replace(QLatin1String("{{year}}"), now.toString(QStringLiteral("yyyy")));
    text.replace(QLatin1String("{{month}}"), now.toString(QStringLiteral("MM")));
    text.replace(QLatin1String("{{day}}"), now.toString(QStringLiteral("dd")));
    // Hours are in 24-hour form with leading zeros, so five past nine in the morning gives
    // "09:05:00".
    text.replace(QLatin1String("{{time}}"), now.toString(QStringLiteral("HH:mm:ss")));
    // The typed value goes in last, so a placeholder inside it is left as typed: entering
    // "{{year}}" puts those very characters into the script.
    text.replace(QLatin1String("{{input}}"), input);
    const QString logs = app.storage->applicationShellExecuteLogsDir().toLocalFile();
    const QString scriptPath = writePublishScript(logs, catUUID, text);
    if (scriptPath.isEmpty()) {
        // A command for an unwritten script would run what an earlier run left in its place, or a
        // file of that name in the site's folder: nothing is copied or opened.
        app.services->alertPresenter()->alertWithMessage(
            KPLLocalizedString(QStringLiteral("Error:")),
            KPLLocalizedString(QStringLiteral("The publish script could not be written to the folder \"%1\"."))
                .arg(logs.isEmpty() ? QStringLiteral("site_publish_logs") : logs));
        return;
    }
    // The command is built from the path of the written script, and it, not the script's text,
    // goes to the clipboard.
    const QString command = publishCommand(sitePath, scriptPath, isShowLog, siteURL);
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(command);
    showMessageInfo(KPLLocalizedString(QStringLiteral("Executing Publish Script...")));
    QPointer<KPLTreeViewController> self(this);
    // An empty message clears the notice after the delay; the controller may be gone by then,
    // hence the test.
    Dispatch::mainAfter(2000, [self] {
        if (self) {
            self->showMessageInfo(QString());
        }
    });
    // The backend may have no way to open a terminal. In that case this does nothing and the
    // command stays on the clipboard. The lambda captures nothing, so the delayed call below does
    // not depend on this controller.
    auto openTerminal = [] {
        if (UrlOpener::backend().openTerminal) {
            UrlOpener::backend().openTerminal();
        }
    };
    MyPreferences *prfs = MyPreferences::sharedInstance();
    if (prfs->isNotShowThePublishScriptAlert()) {
        openTerminal();
        return;
    }
    const int answer = app.services->alertPresenter()->runModal(
        {KPLAlert::Informational, KPLLocalizedString(QStringLiteral("Publish Script is Copyed to Pasteboard.")),
         KPLLocalizedString(QStringLiteral("Publish Script is copyed to pasteboard. When the Terminal is opened, please press Command + V to paste to the Terminal for execute the Publish Script...")),
         {KPLLocalizedString(QStringLiteral("OK")), KPLLocalizedString(QStringLiteral("OK, don't show this message again."))}});
    // 1 is the second button, which also stops the notice for later runs. The terminal is opened
    // after either answer.
    if (answer == 1) {
        prfs->setIsNotShowThePublishScriptAlert(true);
    }
    Dispatch::mainAfter(100, openTerminal);
}

// ---- Category popovers ----

void KPLTreeViewController::settingCatButtonAction(QObject *)
{
    // As in the build commands, the clicked row wins over the selection, and with neither nothing
    // opens.
    QModelIndex node = outlineClickedTreeNode();
    if (!node.isValid()) {
        const QModelIndexList rows = outlineView()->selectionModel()->selectedRows();
        node = rows.isEmpty() ? QModelIndex() : rows.first();
    }
    if (node.isValid()) {
        settingCatWithTreeNode(node);
    }
}

void KPLTreeViewController::settingCatWithTreeNode(const QModelIndex &node)
{
    const KPLCatTreeItemPtr item = itemAt(node);
    if (!item || !checkCatTypeIsDBCatItem(item->catType())) {
        return;
    }
    // Kept beyond this call: switchPopoverTo shows its other editor for this category, and the
    // preview and output folder commands fall back to it.
    m_currentEditCat = item;
    const QRect cell = outlineView()->visualRect(node);
    // visualRect answers in viewport coordinates, so the mapping goes through the viewport and not
    // the outline view. The global rectangle is stored so that a later switch of editors appears
    // at the same place.
    m_popoverAnchor = QRect(outlineView()->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    KPLCatEditBaseViewController *controller = nullptr;
    // The type picks the editor: a site, a general category, a folder inside a site, or a folder
    // elsewhere. The first two are settled by type alone, so siteOf and its database lookup run
    // only for the rest. Each editor is made on first use and then reused.
    if (item->catType() == KPLCatTypeSite) {
        if (!m_siteOnVC) {
            HigherLibraryMakers *makers = owners().makers;
            // A missing maker or an object of another class leaves the member null. No popover is
            // shown then, and the next call tries again.
            m_siteOnVC = qobject_cast<KPLCatEditBaseViewController *>(makers ? makers->makeCatEditSiteOn(this) : nullptr);
        }
        controller = m_siteOnVC;
    } else if (item->catType() == KPLCatTypeGeneral) {
        if (!m_siteOffVC) {
            m_siteOffVC = new KPLCatEditSiteOffViewController(this);
        }
        controller = m_siteOffVC;
    } else if (siteOf(item)) {
        if (!m_floderOnVC) {
            m_floderOnVC = new KPLCatEditFloderOnViewController(this);
        }
        controller = m_floderOnVC;
    } else {
        if (!m_floderOffVC) {
            m_floderOffVC = new KPLCatEditFloderOffViewController(this);
        }
        controller = m_floderOffVC;
    }
    if (controller) {
        showPopoverController(controller, item);
    }
}

void KPLTreeViewController::showPopoverController(KPLCatEditBaseViewController *controller, const KPLCatTreeItemPtr &item)
{
    // One popover at a time: a shown one closes (and saves) first.
    if (m_currentPopover && m_currentPopover != controller && m_currentPopover->popover()->isVisible()) {
        // This must happen while m_currentPopover still names the old editor, because
        // popoverWillClose ignores a controller that is not the current one and the rows would not
        // be reloaded.
        m_currentPopover->closePopover();
    }
    controller->setWinCtl(windowCommands());
    controller->setCatData(item);
    // Editors are reused, so the property marks one that is already connected. Connecting at each
    // showing would run popoverWillClose several times for a single close.
    if (!controller->property("vornTreeConnected").toBool()) {
        controller->setProperty("vornTreeConnected", true);
        QPointer<KPLCatEditBaseViewController> weak(controller);
        connect(controller, &KPLCatEditBaseViewController::popoverWillClose, this, [this, weak] {
            if (weak) {
                popoverWillClose(weak);
            }
        });
    }
    m_currentPopover = controller;
    controller->showPopover(m_popoverAnchor);
}

void KPLTreeViewController::popoverWillClose(KPLCatEditBaseViewController *controller)
{
    // An editor that has already been replaced as the current one does not cause a reload.
    if (controller != m_currentPopover) {
        return;
    }
    // The controller saves right after this; the rows are read again once it has.
    QPointer<KPLTreeViewController> self(this);
    Dispatch::mainAsync([self] {
        if (self) {
            NotificationCenter::defaultCenter().post(kKPLTreeViewControllerReloadOutlineViewNotification);
        }
    });
}

// Replaces the current editor with another for the same category and returns it, or returns null,
// changing nothing, when there is no controller or no category being edited.
KPLCatEditBaseViewController *KPLTreeViewController::switchPopoverTo(KPLCatEditBaseViewController *controller)
{
    if (!controller || !m_currentEditCat) {
        return nullptr;
    }
    // Read before the old popover is dismissed, since its visibility could no longer tell
    // afterwards whether one was open.
    const bool shown = m_currentPopover && m_currentPopover->popover()->isVisible();
    if (m_currentPopover && m_currentPopover != controller) {
        m_currentPopover->dismissPopoverWithoutClosing();
    }
    controller->setWinCtl(windowCommands());
    controller->setCatData(m_currentEditCat);
    // The new editor is shown if the old one was in view or if there was none. If the old one was
    // hidden, the new one only takes its place as current and stays hidden, with its data already
    // loaded above.
    if (shown || !m_currentPopover) {
        showPopoverController(controller, m_currentEditCat);
    } else {
        m_currentPopover = controller;
    }
    return controller;
}

void KPLTreeViewController::catEditSiteChangeCatTypeOnNotification()
{
    if (!m_currentPopover) {
        return; // this window shows no popover
    }
    // The category may be turned into a site before any site was ever edited here, so the editor
    // may still have to be made.
    if (!m_siteOnVC) {
        HigherLibraryMakers *makers = owners().makers;
        m_siteOnVC = qobject_cast<KPLCatEditBaseViewController *>(makers ? makers->makeCatEditSiteOn(this) : nullptr);
    }
    // If the editor could not be made, switchPopoverTo returns at its first test and the present
    // popover stays.
    switchPopoverTo(m_siteOnVC);
}

void KPLTreeViewController::catEditSiteChangeCatTypeOffNotification()
{
    if (!m_currentPopover) {
        return;
    }
    // The counterpart for turning a site back: the plain editor is made if needed and takes over
    // the same category and anchor.
    if (!m_siteOffVC) {
        m_siteOffVC = new KPLCatEditSiteOffViewController(this);
    }
    switchPopoverTo(m_siteOffVC);
}

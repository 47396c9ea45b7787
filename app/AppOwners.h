#pragma once

class DocumentOpener;
class DynamicMenus;
class EditorViewStateStore;
class ExternalFolders;
class HigherLibraryMakers;
class LibraryRegistry;
class SharedServices;
class SharedWindows;
class StorageLocations;
class WindowStateStore;
class AppDelegate;

// The owners of a run's shared objects, as whoever makes a window, pane or sheet hands them to it
// (and it to what it makes). A value of pointers to classes declared, not defined, here: code
// that uses an owner includes that owner's header and nothing more, so a change to the
// application's delegate does not reach it.
//
// The delegate makes the owners and keeps them for its lifetime (AppDelegate::owners()). A
// default-made value holds no owner.
struct AppOwners
{
    // Storage folders under the data root (cache, Application Support, themes, quick notes).
    StorageLocations *storage = nullptr;
    // The libraries of the run: folder access, managers, sidebar tree data, document ids, count
    // refresh, site-build marks.
    LibraryRegistry *libraries = nullptr;
    // Document controller, recent documents, accounts, alerts, file panels, the Tumblr client,
    // the uploader of images.
    SharedServices *services = nullptr;
    // The external folders: their list, its watcher and the sidebar's top items.
    ExternalFolders *externalFolders = nullptr;
    // The preferences window and the About window.
    SharedWindows *windows = nullptr;
    // Opens documents into windows of their kind and shows the main windows.
    DocumentOpener *opener = nullptr;
    // The parts of the main menu made from settings and files.
    DynamicMenus *menus = nullptr;
    // The makers of objects of higher libraries, which the composition fills in.
    HigherLibraryMakers *makers = nullptr;
    // Saved view states of documents and the last window states.
    EditorViewStateStore *editorViewStates = nullptr;
    WindowStateStore *windowStates = nullptr;

    bool isEmpty() const { return !storage; }

    // The owners of `app`, the delegate a window, pane or sheet was handed by its maker and keeps
    // (its `appDelegate()`); empty for null. Code holding only the delegate's pointer reaches the owners through this
    // without including the delegate's header.
    static AppOwners of(const AppDelegate *app);
    // The owners of the running application's delegate (the newest that still exists); empty
    // when there is none. Only for code whose maker hands it nothing, such as a window the
    // platform restores on its own.
    static AppOwners ofRunningApplication();
};

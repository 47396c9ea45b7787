#pragma once

#include <QUrl>

#include <functional>

// The quick search-and-open panel as the application opens it. Its library installs the maker;
// the application delegate makes the panel on first use and keeps it for the run.
class KPLLibrarySearchWindowControllerInterface
{
public:
    using Maker = std::function<KPLLibrarySearchWindowControllerInterface *()>;

    virtual ~KPLLibrarySearchWindowControllerInterface();
    // Library mode (`url`: the library folder, empty for the main library) or external mode
    // (`url`: the added folder to search, empty for all of them). Rebuilds the start list.
    virtual void setupDataByType(bool isLibrary, const QUrl &url) = 0;
    // Shows the panel in front, with the focus in its search field.
    virtual void showWindow() = 0;

    static void setMaker(Maker maker);
    // A new panel (owned by the caller); null when no maker is installed.
    static KPLLibrarySearchWindowControllerInterface *make();
};

#pragma once

#include <QUrl>

#include <functional>

// Opens an address in the user's own web browser. The desktop's opener unless another was
// installed (tests and the developer tool install a browser of their own). Main thread only.
class KPLExternalBrowser
{
public:
    using Opener = std::function<bool(const QUrl &url)>;

    KPLExternalBrowser() = delete;

    // False when no browser could be asked to open it.
    static bool open(const QUrl &url);
    // Installs the opener; a null one brings the desktop's back.
    static void setOpener(Opener opener);
};

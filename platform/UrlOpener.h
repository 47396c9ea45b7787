#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// Follows links clicked in documents (the editor and the preview) by one table of rules:
//
// - http, https and mailto open with the desktop's handler;
// - vornlib goes to the application's own URL handler;
// - a file (a file: URL, or a path relative to the document's base folder) is followed only when
//   it lies inside the document's root folder (after resolving "..", symbolic links and the
//   like). Programs, scripts and .desktop files are revealed in the file manager, never opened;
//   other files and folders open with their default application;
// - any other scheme opens only after the user agreed.
//
// Nothing is resolved against the working directory. What is carried out goes through a backend:
// the desktop's by default; tools and tests install a recorder.
class UrlOpener
{
public:
    enum class Action {
        None,              // refused or nothing to follow
        Open,              // open `url` with the desktop's handler
        Reveal,            // show `path` in the file manager
        HandToApplication, // give `url` to the application's URL handler
        Ask,               // ask first, then open `url`
    };
    struct Decision {
        Action action = Action::None;
        QUrl url;
        QString link; // the link as written (QUrl reads "vornlib://123456" as an IP address)
        QString path;
        QString reason; // why nothing is done
        // "open URL", "reveal PATH", "ask URL"; empty for None.
        QString description() const;
    };

    struct Backend {
        std::function<bool(const QUrl &url)> openExternally;
        std::function<bool(const QString &path)> reveal;
        std::function<bool(const QString &link)> handToApplication;
        std::function<bool(const QUrl &url, QWidget *parent)> ask;
        // Starts the desktop's terminal in its own process, with no arguments.
        std::function<bool()> openTerminal;
    };

    // What following `url` does. Local files must lie inside `rootFolder`; an empty root refuses
    // every local file.
    static Decision decide(const QUrl &url, const QString &rootFolder);
    // What following a link of a document's text does: a URL with a scheme, or a path relative
    // to `baseFolder` (whose part from "#" on is dropped). Local files must lie inside
    // `rootFolder` (the base folder when empty).
    static Decision decideLink(const QString &link, const QString &baseFolder, const QString &rootFolder = {});
    // Carries out a decision; false when nothing was done. An address that nothing could open is
    // reported (see openExternally).
    static bool perform(const Decision &decision, QWidget *parent = nullptr);
    // Opens `url` with the desktop's handler: web pages in the web browser, local files and
    // folders with their program. Every command that opens one goes through here: when nothing
    // can open it (no browser is found), the failure reporter tells the user. False then.
    static bool openExternally(const QUrl &url, QWidget *parent = nullptr);
    // What could not be carried out: an address nothing opened (`target` is the address), a file
    // or folder no file manager showed (`target` is its path), a terminal that could not be
    // started (`target` is empty).
    enum class Failure { Open, Reveal, Terminal };
    // Tells the user what could not be carried out; by default only logged. The program installs
    // its alert.
    using FailureReporter = std::function<void(Failure failure, const QString &target, QWidget *parent)>;
    static void setFailureReporter(FailureReporter reporter);
    // Reveals a file or folder in the file manager. When neither the file manager nor the program
    // of its folder answers, the failure reporter tells the user. False then.
    static bool reveal(const QString &path, QWidget *parent = nullptr);
    // Starts the desktop's terminal in its own process. When none can be started, the failure
    // reporter tells the user. False then.
    static bool openTerminal(QWidget *parent = nullptr);

    // True for programs, scripts, .desktop files and the like, which are never opened.
    static bool isLaunchable(const QString &path);

    // The backend in use; the desktop's unless one was installed.
    static Backend &backend();
    static void setBackend(const Backend &backend);
    static void resetBackend();
    // The file manager call behind the desktop backend's reveal (the D-Bus file manager where the
    // program installs one); false makes it open the file's folder instead.
    static void setFileManagerReveal(std::function<bool(const QString &path)> reveal);
    // The application's handler of its own URLs (vornlib).
    static void setApplicationHandler(std::function<bool(const QString &link)> handler);
};

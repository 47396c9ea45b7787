#pragma once

#include <QStringList>

#include <memory>
#include <optional>

class AppDelegate;
class HotKeyCenter;
class KPLDocumentController;
class QuitSignalNotifier;
class SingleInstance;

// The program's start-up: one running program per data root, the program composed (VornComposition), the launch steps, and quitting through the delegate
// (the menu, SIGTERM/SIGINT, the session's end, the last window closed).
class VornLaunch
{
public:
    struct Options {
        // Become the one running program or hand the arguments to it.
        bool singleInstance = true;
        // Send the program's output to the launch log.
        bool launchLog = true;
        // Answer SIGTERM and SIGINT by quitting.
        bool quitSignals = true;
    };

    // Before the application object: our page scheme and the web engine's shared contexts.
    static void prepareBeforeApplication();
    // Before the application object: when a program already runs for this data root, hands it
    // this start's arguments (with a light, window-less application object) and returns 0. nullopt
    // when nobody listens, when the handover failed (the full start tries again and can say why in
    // a window), or when the arguments hold options that only the full application object
    // understands: the start goes on.
    static std::optional<int> forwardToRunningProgram(int argc, char **argv);

    VornLaunch();
    ~VornLaunch();

    // Runs the start-up inside a QApplication with the program's arguments (its name left out).
    // From here on a write past the process's file-size limit fails instead of ending the program.
    // Returns the exit code when this process is done already (the arguments went to the running
    // program: 0; it did not answer, or another program holds the data folder: 1, with a message
    // on standard error and in a window the start waits on), else -1: run the event loop. A data
    // folder whose lock file can't be written is still locked (for reading); the first main window
    // then has a notice beside it that says what can't be written.
    int start(const QStringList &arguments, const Options &options);
    int start(const QStringList &arguments) { return start(arguments, Options()); }

    AppDelegate *delegate() const { return m_delegate.get(); }
    // True once the first window is up and handed-over arguments are opened.
    bool isLaunchFinished() const;

private:
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<QuitSignalNotifier> m_quitSignals;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<KPLDocumentController> m_documents;
    std::unique_ptr<HotKeyCenter> m_hotKeys;
};

#pragma once

#include "tests/app/LibraryFolderSupport.h"

#include "core/MyPreferences.h"
#include "launch/VornLaunch.h"
#include "platform/Bookmark.h"

#include "tests/support/TestSupport.h"

#include <QString>
#include <QStringList>

// The whole program as the launch tests start it: on a small library of its own in the test's home,
// past its first run, as one instance with no launch log and no signal handlers of its own.

// The options the program starts with in a test.
inline VornLaunch::Options asATestStartsIt()
{
    VornLaunch::Options options;
    options.singleInstance = false;
    options.launchLog = false;
    options.quitSignals = false;
    return options;
}

// Makes a small library at `lib` and names it the program's main library, the first run done.
inline bool makeMainLibrary(const QString &lib)
{
    if (!makeLibraryFolder(lib)) {
        return false;
    }
    MyPreferences::sharedInstance()->setBookmarkForMainLibrarySaveURL(Bookmark::dataForPath(lib));
    MyPreferences::sharedInstance()->setIsAppInstalled(true);
    return true;
}

// Starts the program handed `files` and waits until its start is done.
inline bool startTheProgram(VornLaunch &launch, const QStringList &files = {})
{
    return launch.start(files, asATestStartsIt()) == -1
        && VornTest::waitUntil([&] { return launch.isLaunchFinished(); }, 60000);
}

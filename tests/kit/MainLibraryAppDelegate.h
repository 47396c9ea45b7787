#pragma once

#include "app/AppDelegate.h"

#include <QString>
#include <QUrl>

// An application delegate whose main library is the folder it is made with, whatever the settings
// say: the delegate of tests, benchmarks and developer-command runs on a library of their own.
class MainLibraryAppDelegate : public AppDelegate
{
public:
    explicit MainLibraryAppDelegate(const QString &library);
    QUrl libraryModeMainURL() override;

private:
    QUrl m_library;
};

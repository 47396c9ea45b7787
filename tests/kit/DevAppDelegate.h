#pragma once

#include "app/AppDelegate.h"

#include <QString>
#include <QUrl>

// An application delegate whose main library is the one given with --library (the settings'
// library otherwise).
class DevAppDelegate : public AppDelegate
{
public:
    explicit DevAppDelegate(const QString &library);
    QUrl libraryModeMainURL() override;

private:
    QUrl m_library;
};

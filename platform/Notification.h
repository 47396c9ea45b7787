#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

// One posted notification: its name, the object that posted it (may be null) and its user info.
struct Notification {
    QString name;
    QObject *object = nullptr;
    QVariantMap userInfo;
};

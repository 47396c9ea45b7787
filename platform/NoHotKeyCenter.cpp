#include "platform/NoHotKeyCenter.h"

QString NoHotKeyCenter::defaultReason()
{
    return QStringLiteral("This desktop lets no application use global shortcuts");
}

NoHotKeyCenter::NoHotKeyCenter(QString reason) : m_reason(std::move(reason)) {}

bool NoHotKeyCenter::registerHotKey(const QString &, const KeyCombination &combination, Callback, QString *error)
{
    if (combination.isNull())
        return true;
    if (error)
        *error = m_reason;
    return false;
}

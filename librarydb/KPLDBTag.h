#pragma once

#include <QString>

// One tag: its row id and name.
class KPLDBTag
{
public:
    qint64 uuid() const { return m_uuid; }
    void setUuid(qint64 v) { m_uuid = v; }
    QString name() const { return m_name.isNull() ? QStringLiteral("") : m_name; }
    void setName(const QString &v) { m_name = v; }

private:
    qint64 m_uuid = 0;
    QString m_name;
};

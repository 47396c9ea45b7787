#pragma once

#include "librarydb/KPLLibraryTypes.h"

#include <QDateTime>
#include <QString>

// One row of the `article` table. String getters never return a null string.
class KPLDBArticle
{
public:
    qint64 uuid() const { return m_uuid; }
    void setUuid(qint64 v) { m_uuid = v; }
    int type() const { return m_type; }
    void setType(int v) { m_type = v; }
    int state() const { return m_state; }
    void setState(int v) { m_state = v; }
    qint64 sort() const { return m_sort; }
    void setSort(qint64 v) { m_sort = v; }
    qint64 dateAdd() const { return m_dateAdd; }
    void setDateAdd(qint64 v) { m_dateAdd = v; }
    qint64 dateModif() const { return m_dateModif; }
    void setDateModif(qint64 v) { m_dateModif = v; }
    qint64 dateArt() const { return m_dateArt; }
    void setDateArt(qint64 v) { m_dateArt = v; }
    QString docName() const { return nonNull(m_docName); }
    void setDocName(const QString &v) { m_docName = v; }
    QString otherMedia() const { return nonNull(m_otherMedia); }
    void setOtherMedia(const QString &v) { m_otherMedia = v; }
    QString buildResource() const { return nonNull(m_buildResource); }
    void setBuildResource(const QString &v) { m_buildResource = v; }
    QString postExtValue() const { return nonNull(m_postExtValue); }
    void setPostExtValue(const QString &v) { m_postExtValue = v; }

    // The stored seconds as a moment; the current moment when the value is 1000 or less.
    QDateTime dateAddNSDate() const { return dateFromSeconds(m_dateAdd); }
    QDateTime dateModifNSDate() const { return dateFromSeconds(m_dateModif); }
    QDateTime dateArtNSDate() const { return dateFromSeconds(m_dateArt); }

private:
    static QString nonNull(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }
    static QDateTime dateFromSeconds(qint64 seconds);

    qint64 m_uuid = 0;
    int m_type = 0;
    int m_state = 0;
    qint64 m_sort = 0;
    qint64 m_dateAdd = 0;
    qint64 m_dateModif = 0;
    qint64 m_dateArt = 0;
    QString m_docName;
    QString m_otherMedia;
    QString m_buildResource;
    QString m_postExtValue;
};

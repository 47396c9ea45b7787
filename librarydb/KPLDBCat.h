#pragma once

#include "librarydb/KPLLibraryTypes.h"

#include <QList>
#include <QMap>
#include <QString>

// One row of the `cat` table. String getters never return a null string.
class KPLDBCat
{
public:
    qint64 pid() const { return m_pid; }
    void setPid(qint64 v) { m_pid = v; }
    qint64 uuid() const { return m_uuid; }
    void setUuid(qint64 v) { m_uuid = v; }
    QString name() const { return nonNull(m_name); }
    void setName(const QString &v) { m_name = v; }
    QString docName() const { return nonNull(m_docName); }
    void setDocName(const QString &v) { m_docName = v; }
    int catType() const { return m_catType; }
    void setCatType(int v) { m_catType = v; }
    qint64 sort() const { return m_sort; }
    void setSort(qint64 v) { m_sort = v; }
    quint64 sortType() const { return m_sortType; }
    void setSortType(quint64 v) { m_sortType = v; }
    QString siteURL() const { return nonNull(m_siteURL); }
    void setSiteURL(const QString &v) { m_siteURL = v; }
    QString siteSkinName() const { return nonNull(m_siteSkinName); }
    void setSiteSkinName(const QString &v) { m_siteSkinName = v; }
    qint64 siteLastBuildDate() const { return m_siteLastBuildDate; }
    void setSiteLastBuildDate(qint64 v) { m_siteLastBuildDate = v; }
    QString siteBuildPath() const { return nonNull(m_siteBuildPath); }
    void setSiteBuildPath(const QString &v) { m_siteBuildPath = v; }
    QString siteFavicon() const { return nonNull(m_siteFavicon); }
    void setSiteFavicon(const QString &v) { m_siteFavicon = v; }
    QString siteLogo() const { return nonNull(m_siteLogo); }
    void setSiteLogo(const QString &v) { m_siteLogo = v; }
    QString siteDateFormat() const { return nonNull(m_siteDateFormat); }
    void setSiteDateFormat(const QString &v) { m_siteDateFormat = v; }
    int sitePageSize() const { return m_sitePageSize; }
    void setSitePageSize(int v) { m_sitePageSize = v; }
    int siteListTextNum() const { return m_siteListTextNum; }
    void setSiteListTextNum(int v) { m_siteListTextNum = v; }
    QString siteName() const { return nonNull(m_siteName); }
    void setSiteName(const QString &v) { m_siteName = v; }
    QString siteDes() const { return nonNull(m_siteDes); }
    void setSiteDes(const QString &v) { m_siteDes = v; }
    QString siteShareCode() const { return nonNull(m_siteShareCode); }
    void setSiteShareCode(const QString &v) { m_siteShareCode = v; }
    QString siteHeader() const { return nonNull(m_siteHeader); }
    void setSiteHeader(const QString &v) { m_siteHeader = v; }
    QString siteOther() const { return nonNull(m_siteOther); }
    void setSiteOther(const QString &v) { m_siteOther = v; }
    QString siteMainMenuData() const { return nonNull(m_siteMainMenuData); }
    void setSiteMainMenuData(const QString &v) { m_siteMainMenuData = v; }
    QString siteExtDef() const { return nonNull(m_siteExtDef); }
    void setSiteExtDef(const QString &v) { m_siteExtDef = v; }
    QString siteExtValue() const { return nonNull(m_siteExtValue); }
    void setSiteExtValue(const QString &v) { m_siteExtValue = v; }
    QString sitePostExtDef() const { return nonNull(m_sitePostExtDef); }
    void setSitePostExtDef(const QString &v) { m_sitePostExtDef = v; }
    bool isEnableLaTeX() const { return m_isEnableLaTeX; }
    void setIsEnableLaTeX(bool v) { m_isEnableLaTeX = v; }
    bool isEnableChart() const { return m_isEnableChart; }
    void setIsEnableChart(bool v) { m_isEnableChart = v; }

    // Each list order mapped to its localised menu title.
    static QMap<quint64, QString> dicListOrderTypeTagNameMaps();
    // The list orders in menu order: 0, 1, 2, 4, 3, 5, 6.
    static QList<quint64> listOrderTypesSorted();

private:
    static QString nonNull(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }

    qint64 m_pid = 0;
    qint64 m_uuid = 0;
    QString m_name;
    QString m_docName;
    int m_catType = 0;
    qint64 m_sort = 0;
    quint64 m_sortType = 0;
    QString m_siteURL;
    QString m_siteSkinName;
    qint64 m_siteLastBuildDate = 0;
    QString m_siteBuildPath;
    QString m_siteFavicon;
    QString m_siteLogo;
    QString m_siteDateFormat;
    int m_sitePageSize = 0;
    int m_siteListTextNum = 0;
    QString m_siteName;
    QString m_siteDes;
    QString m_siteShareCode;
    QString m_siteHeader;
    QString m_siteOther;
    QString m_siteMainMenuData;
    QString m_siteExtDef;
    QString m_siteExtValue;
    QString m_sitePostExtDef;
    bool m_isEnableLaTeX = false;
    bool m_isEnableChart = false;
};

#pragma once

#include "platform/KeyedArchiveListFile.h"


#include <QObject>
#include <QStringList>

#include <optional>

// Posted after every change of the recent external documents; object: the manager.
inline const QString kKPLExternalRecentDocumentManagerItemsDidChanged =
    QStringLiteral("kKPLExternalRecentDocumentManagerItemsDidChanged");

// The files of external folders opened most recently, oldest first, at most 150, kept as a keyed
// archive "<saveDir>/externalRecentDocumentItems.data" (a list of paths). Paths compare as exact
// strings; paths of files that are gone stay (the lists that show them filter). Loaded on the
// first use of `items`, written only by `saveItems`. Main thread only.
class KPLExternalRecentDocumentManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxItems = 150;

    explicit KPLExternalRecentDocumentManager(const QString &dataDir, QObject *parent = nullptr);

    static QString fileName() { return QStringLiteral("externalRecentDocumentItems.data"); }

    QString saveDir() const { return m_saveDir; }
    bool isHaveUnsaveChange() const { return m_isHaveUnsaveChange; }

    // The live list; loaded on first use.
    QStringList &items();
    // The paths, oldest first.
    QStringList recentItemPaths() { return items(); }
    void fetchItems();
    // Moves the path to the end (or appends it), then drops the oldest beyond 150.
    void addItem(const QString &path);
    // Removes every equal path; marks a change and posts also when there was none.
    void removeItem(const QString &path);
    // Writes the list when there is a data folder and a change; the mark clears only after a
    // successful write (a failure is logged).
    void saveItems();
    // The same, answering whether the list is stored.
    bool saveItemsReportingResult();

private:
    void changed();

    QString m_saveDir;
    bool m_isHaveUnsaveChange = false;
    std::optional<QStringList> m_items;
    KeyedArchiveListFile m_file;
};

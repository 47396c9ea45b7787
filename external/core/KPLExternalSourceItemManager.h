#pragma once

#include "external/core/KPLExternalSourceItem.h"
#include "platform/KeyedArchiveListFile.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

// Posted by the folder list after every change of the list; object: the list. userInfo: "type"
// ("add", "remove" or "move"), "items" (the folder paths concerned), "atIndex" (add) or "moveTo"
// (move).
inline const QString kKPLExternalSourceItemManagerItemsDidChanged =
    QStringLiteral("kKPLExternalSourceItemManagerItemsDidChanged");

// The ordered list of the folders the user added, kept as a keyed archive
// "<saveDir>/externalSourceItems.data" (a list of items, each coded with "realURL" and
// "bookmarkData"). Loaded on the first use of `items`; every change is marked and announced with
// `kKPLExternalSourceItemManagerItemsDidChanged` (object: this manager), and written only by
// `saveItems`.
//
// A folder that can't be found at load (deleted, on a disk not plugged in) is not listed, but its
// entry stays in the file, after the listed ones, and is listed again by a later load once the
// folder is back. The list itself does not refuse duplicates: callers check the paths first.
//
// Main thread only.
class KPLExternalSourceItemManager : public QObject
{
    Q_OBJECT
public:
    // A list stored in `dataDir` (nothing is read or written without one); nothing is read yet.
    explicit KPLExternalSourceItemManager(const QString &dataDir, QObject *parent = nullptr);

    static QString fileName() { return QStringLiteral("externalSourceItems.data"); }

    QString saveDir() const { return m_saveDir; }
    bool isHaveUnsaveChange() const { return m_isHaveUnsaveChange; }

    // The live list; loaded on first use (empty when there is nothing to load).
    QList<KPLExternalSourceItemPtr> &items();
    // Loads the file: items whose bookmark resolves to an existing folder are listed under the
    // resolved path; items without a bookmark are dropped; the others are kept unlisted. Marks no
    // change and posts nothing.
    void fetchItems();

    // Appends (same as inserting at the current count).
    void addItem(const KPLExternalSourceItemPtr &item);
    // Inserts at `atIndex`, clamped to the count; posts "add" with the index used.
    void addItem(const KPLExternalSourceItemPtr &item, quint64 atIndex);
    // Removes the item (by identity); posts "remove" with its path, also when it was not listed.
    void removeItem(const KPLExternalSourceItemPtr &item);
    // Marks a change of the item's fields.
    void updateItem(const KPLExternalSourceItemPtr &item);
    // Moves the item to `moveTo`, counted in the list before the move; posts "move" with the
    // index it now stands at. Nothing for an item that is not listed.
    void moveItem(const KPLExternalSourceItemPtr &item, quint64 moveTo);
    // Checks the listed items again as a load does; the ones that can't be found any more leave
    // the list (kept in the file) and one "remove" names their paths.
    void rearrangeItems();
    // Writes the file when there is a data folder and a change; the mark clears only when the
    // write succeeded. False when the write failed (logged).
    bool saveItems();

    // The first listed item whose folder path equals `path` (cleaned), or null.
    KPLExternalSourceItemPtr itemWithPath(const QString &path);
    // The coded entries kept in the file but not listed.
    QList<QVariantMap> unlistedEntries() const { return m_unlisted; }

    // Appends a new entry for the folder at `url` (the caller checks that it is not listed yet).
    void addItemWithRealURL(const QUrl &url);

private:
    enum class Check { Listed, Unlisted, Dropped };
    static Check check(KPLExternalSourceItem &item);
    void markChange() { m_isHaveUnsaveChange = true; }
    void post(const QString &type, const QStringList &paths, const QString &indexKey = QString(), quint64 index = 0);

    QString m_saveDir;
    bool m_isHaveUnsaveChange = false;
    std::optional<QList<KPLExternalSourceItemPtr>> m_items;
    QList<QVariantMap> m_unlisted;
    KeyedArchiveListFile m_file;
};

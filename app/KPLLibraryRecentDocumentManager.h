#pragma once

#include "app/KPLLibraryRecentDocumentManagerInterface.h"
#include "platform/KeyedArchiveListFile.h"

#include <QObject>

#include <optional>

// The library documents opened most recently, newest first, at most 350 and none twice, kept as
// a keyed archive "<saveDir>/libraryRecentDocumentItemsV201.data" whose root is the list of
// entries {"libName": "", "uuid": id}. Loaded on the first use of `items`, written only by
// `saveItems` after a change. Without a folder the list lives in memory only. Main thread only:
// the library tree takes the count there before its worker starts.
class KPLLibraryRecentDocumentManager : public QObject, public KPLLibraryRecentDocumentManagerInterface
{
    Q_OBJECT
public:
    static constexpr int kMaxItems = 350;

    explicit KPLLibraryRecentDocumentManager(const QString &dataDir, QObject *parent = nullptr);

    static QString fileName() { return QStringLiteral("libraryRecentDocumentItemsV201.data"); }
    // The entry of a library document.
    static QVariantMap entry(qint64 uuid, const QString &libName = QStringLiteral(""));
    // Equal "libName" texts and equal "uuid" numbers.
    static bool isEqualEntry(const QVariantMap &a, const QVariantMap &b);

    QString saveDir() const { return m_saveDir; }
    bool isHaveUnsaveChange() const { return m_isHaveUnsaveChange; }

    QList<QVariantMap> items() override;
    // Reads the file, when there is a folder and a file; a file that is not a list of ours gives
    // an empty list and is kept aside as "<name>.unreadable" at the next write.
    void fetchItems();
    void addItem(const QVariantMap &item) override;
    // Removes every equal entry; marks a change and posts also when there was none.
    void removeItem(const QVariantMap &item) override;
    // Writes the list when there is a folder and a change; the mark clears only after a
    // successful write (a failure is logged and the next save tries again).
    void saveItems() override;
    // The same, answering whether the list is stored.
    bool saveItemsReportingResult();

private:
    QList<QVariantMap> &list();
    void changed();

    QString m_saveDir;
    bool m_isHaveUnsaveChange = false;
    std::optional<QList<QVariantMap>> m_items;
    KeyedArchiveListFile m_file;
};

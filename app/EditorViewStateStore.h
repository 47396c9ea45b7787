#pragma once

#include "app/KPLTextViewStateData.h"

#include <QHash>
#include <QUrl>

#include <functional>
#include <optional>

// The editor positions of documents (caret, selection, scrolled rectangle) by file URL: kept for
// the run and in "textViewStateData.data" (a keyed archive) of the Application Support folder
// across launches, where an entry not stored again ages out after 365 launches.
class EditorViewStateStore
{
public:
    // `supportFolder` answers the Application Support folder (empty when it can't be made); it is
    // asked at every read and write.
    explicit EditorViewStateStore(std::function<QUrl()> supportFolder);

    // Stores (or replaces) the state of the document at `url`; nothing for an empty URL. Spellings
    // of one path that differ only in "." and ".." segments share one entry.
    void add(const QUrl &url, const KPLTextViewStateData &state);
    std::optional<KPLTextViewStateData> stateFor(const QUrl &url) const;
    const QHash<QUrl, KPLTextViewStateData> &states() const { return m_states; }

    // Replaces the table by the file's and ages it: every entry's activeNumber grows by one, and
    // entries reaching 366 are dropped. A missing or unreadable file leaves the table as it is.
    // Nothing is written here.
    void readFromDisk();
    // Writes the whole table; false when it can't be written.
    bool saveToDisk() const;

private:
    QString filePath() const;

    std::function<QUrl()> m_supportFolder;
    QHash<QUrl, KPLTextViewStateData> m_states;
};

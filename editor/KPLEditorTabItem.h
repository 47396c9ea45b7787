#pragma once

#include "editor/tabs/LITabDataSource.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class KPLDocument;
class KPLEditorViewController;

// One open tab of an editor area: one object for the tab's whole life, which the tab bar keeps
// as its item and compares by identity.
//
// - title: the tab's label;
// - uuid: the tab's identity, the document's file path (a library tab: <docs>/<id>.md), or the
//   whole placeholder "newtab://<id>/Untitled" of an untitled document;
// - artUUID: the library article (library areas only, else 0);
// - path: the path the document is opened from, always equal to uuid;
// - VC: the tab's editor pane, made when the tab is first shown and dropped when the tab is
//   reused for another document; the item owns it;
// - editorAreaState: the layout its pane starts in (a restored tab's saved one), or none for the
//   setting's;
// - document: the document its pane shows; before the pane is made, the untitled document the
//   tab was opened for (none for any other tab).
class KPLEditorTabItem : public QObject
{
    Q_OBJECT
public:
    explicit KPLEditorTabItem(QObject *parent = nullptr);
    ~KPLEditorTabItem() override;

    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    QString uuid() const { return m_uuid; }
    void setUuid(const QString &uuid) { m_uuid = uuid; }
    qint64 artUUID() const { return m_artUUID; }
    void setArtUUID(qint64 id) { m_artUUID = id; }
    QString path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }
    KPLEditorViewController *VC() const { return m_vc; }
    // Takes the pane over; the previous one is deleted.
    void setVC(KPLEditorViewController *pane);
    // Deletes the pane, if any.
    void removeVC() { setVC(nullptr); }
    std::optional<qint64> editorAreaState() const { return m_editorAreaState; }
    void setEditorAreaState(std::optional<qint64> state) { m_editorAreaState = state; }
    KPLDocument *document() const;
    // The untitled document a placeholder tab is for, until its pane shows it.
    void setUntitledDocument(KPLDocument *document);

    // The tab bar's item for this tab, and back (null for an item that is none of ours).
    LITabItem tabItem() const;
    static KPLEditorTabItem *fromTabItem(const LITabItem &item);

private:
    QString m_title;
    QString m_uuid;
    qint64 m_artUUID = 0;
    QString m_path;
    QPointer<KPLEditorViewController> m_vc;
    std::optional<qint64> m_editorAreaState;
    QPointer<KPLDocument> m_untitledDocument;
};

#pragma once

#include "publish/core/KPLPublishingServiceItem.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class KPLBasePublishingWindowController;
class KPLDocument;
class KPLPublishingServiceItem;

// The publish sheets of one main window. Each kind of sheet is made once, on first use, given the
// window's current document; publishing gives it the account and then the document, and begins it
// as a window-modal sheet of the window, which is ended (never closed by the sheet itself) when
// the sheet emits buttonClicked.
//
// The sheets of the services register their kinds once per run (registerSheetKind); WizNote
// accounts go to the mail publisher instead. Main thread only.
class KPLPublishingSheets : public QObject
{
    Q_OBJECT
public:
    struct SheetKind {
        QString name;                          // e.g. "wordpress"
        QList<quint64> codes;                  // the account codes it publishes
        std::function<KPLBasePublishingWindowController *()> make;
    };
    using WizNotePublisher = std::function<void(const std::shared_ptr<KPLPublishingServiceItem> &item,
                                                KPLDocument *document, QWidget *window)>;

    // A kind registered again under its name replaces the earlier one.
    static void registerSheetKind(const SheetKind &kind);
    static void unregisterSheetKind(const QString &name);
    static void setWizNotePublisher(WizNotePublisher publisher);

    KPLPublishingSheets(QWidget *window, std::function<KPLDocument *()> currentDocument, QObject *parent = nullptr);
    ~KPLPublishingSheets() override;

    // Picks the sheet by the account's code; codes without a publish path (13, 14, unknown) and a
    // null account do nothing. Code 19 goes to publishDocumentToWizNote.
    void publishDocumentToService(const KPLPublishingServiceItemPtr &account);
    // Sends the current document to a WizNote account's mail-in address.
    void publishDocumentToWizNote(const KPLPublishingServiceItemPtr &account);

    // The window's sheet of the kind, made on first use; null for a kind nobody registered.
    KPLBasePublishingWindowController *sheetOfKind(const QString &name);

signals:
    // A sheet emitted buttonClicked and was ended; `tag` 12 means it did its work.
    void sheetEnded(KPLBasePublishingWindowController *sheet, int tag);

private:
    void endSheet(KPLBasePublishingWindowController *sheet, int tag);

    QPointer<QWidget> m_window;
    std::function<KPLDocument *()> m_currentDocument;
    QHash<QString, KPLBasePublishingWindowController *> m_sheets; // owned (children of this object)
};

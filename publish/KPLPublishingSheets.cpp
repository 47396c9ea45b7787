#include "publish/KPLPublishingSheets.h"

#include "publish/KPLBasePublishingWindowController.h"
#include "publish/core/KPLPublishingServiceItem.h"
#include "app/KPLDialogButtonTag.h"
#include "app/KPLDocument.h"

#include <QDialog>

namespace {

QList<KPLPublishingSheets::SheetKind> &sheetKinds()
{
    static QList<KPLPublishingSheets::SheetKind> kinds;
    return kinds;
}

KPLPublishingSheets::WizNotePublisher &wizNotePublisher()
{
    static KPLPublishingSheets::WizNotePublisher publisher;
    return publisher;
}

} // namespace

void KPLPublishingSheets::registerSheetKind(const SheetKind &kind)
{
    unregisterSheetKind(kind.name);
    sheetKinds().append(kind);
}

void KPLPublishingSheets::unregisterSheetKind(const QString &name)
{
    QList<SheetKind> &kinds = sheetKinds();
    for (qsizetype i = kinds.size() - 1; i >= 0; --i) {
        if (kinds[i].name == name) {
            kinds.removeAt(i);
        }
    }
}

void KPLPublishingSheets::setWizNotePublisher(WizNotePublisher publisher)
{
    wizNotePublisher() = std::move(publisher);
}

KPLPublishingSheets::KPLPublishingSheets(QWidget *window, std::function<KPLDocument *()> currentDocument,
                                         QObject *parent)
    : QObject(parent), m_window(window), m_currentDocument(std::move(currentDocument))
{
}

KPLPublishingSheets::~KPLPublishingSheets() = default;

KPLBasePublishingWindowController *KPLPublishingSheets::sheetOfKind(const QString &name)
{
    if (KPLBasePublishingWindowController *sheet = m_sheets.value(name)) {
        return sheet;
    }
    for (const SheetKind &kind : sheetKinds()) {
        if (kind.name != name || !kind.make) {
            continue;
        }
        KPLBasePublishingWindowController *sheet = kind.make();
        if (!sheet) {
            return nullptr;
        }
        sheet->setParent(this);
        sheet->setDoc(m_currentDocument ? m_currentDocument() : nullptr);
        connect(sheet, &KPLBasePublishingWindowController::buttonClicked, this,
                [this, sheet](int tag) { endSheet(sheet, tag); });
        m_sheets.insert(name, sheet);
        return sheet;
    }
    return nullptr;
}

void KPLPublishingSheets::publishDocumentToService(const KPLPublishingServiceItemPtr &account)
{
    if (!account) {
        return;
    }
    if (account->serviceType() == KPLPublishingServiceTypeWizNote) {
        publishDocumentToWizNote(account);
        return;
    }
    for (const SheetKind &kind : sheetKinds()) {
        if (!kind.codes.contains(account->serviceType())) {
            continue;
        }
        KPLBasePublishingWindowController *sheet = sheetOfKind(kind.name);
        if (!sheet) {
            return;
        }
        sheet->setServiceItem(account);
        sheet->setDoc(m_currentDocument ? m_currentDocument() : nullptr);
        QDialog *dialog = sheet->window();
        if (m_window && dialog->parentWidget() != m_window) {
            dialog->setParent(m_window, dialog->windowFlags() | Qt::Dialog);
        }
        dialog->setWindowModality(Qt::WindowModal);
        dialog->open();
        return;
    }
    // Codes without a publish path (13, 14, unknown ones) do nothing.
}

void KPLPublishingSheets::publishDocumentToWizNote(const KPLPublishingServiceItemPtr &account)
{
    if (!account || !wizNotePublisher()) {
        return;
    }
    wizNotePublisher()(account, m_currentDocument ? m_currentDocument() : nullptr, m_window);
}

void KPLPublishingSheets::endSheet(KPLBasePublishingWindowController *sheet, int tag)
{
    if (sheet->isWindowLoaded()) {
        sheet->window()->done(tag == KPLDialogButtonTagConfirm ? QDialog::Accepted : QDialog::Rejected);
    }
    emit sheetEnded(sheet, tag);
}

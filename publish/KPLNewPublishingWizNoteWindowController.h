#pragma once

#include "publish/core/KPLPublishingServiceItem.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

class KPLPublishingServiceManager;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The dialog of the Publishing preferences that adds or edits a WizNote account: a display name,
// the mail-in address and whether the document goes as rich text to paste (exNum1 1) or as
// Markdown with the images attached (0). Nothing goes to the keyring.
//
// Adding emits buttonClicked with tag 12 and the new account, and the pane adds it; editing changes
// the account, saves the list and emits tag 12 without one; Cancel emits tag 11. The dialog is a
// window-modal QDialog made on first use and opened by the pane with open(); the pane ends it on
// buttonClicked. Main thread only.
class KPLNewPublishingWizNoteWindowController : public QObject
{
    Q_OBJECT
public:
    explicit KPLNewPublishingWizNoteWindowController(QObject *parent = nullptr);
    ~KPLNewPublishingWizNoteWindowController() override;

    // The dialog, made (and windowDidLoad run) on first use.
    QDialog *window();
    bool isWindowLoaded() const { return m_window != nullptr; }

    // The list an edit saves; the application's unless one was set.
    void setServiceManager(KPLPublishingServiceManager *manager) { m_manager = manager; }

    // The account to edit; its fields fill the dialog once it is loaded.
    KPLPublishingServiceItemPtr serviceItem() const { return m_serviceItem; }
    void setServiceItem(KPLPublishingServiceItemPtr item);
    bool isEditService() const { return m_isEditService; }
    void setupData();
    // Empties the dialog for a new account.
    void clearServiceData();
    void translateUI();

    // ---- Actions ----
    Q_INVOKABLE void btnOKAction(QObject *sender = nullptr);
    Q_INVOKABLE void btnCancelAction(QObject *sender = nullptr);
    Q_INVOKABLE void wizNotePostbyEmailHelp(QObject *sender = nullptr);
    void alertWithMessage(const QString &text);

    // ---- Controls (made with the window) ----
    QLineEdit *tbPublishEmail() const { return m_tbPublishEmail; }
    QLineEdit *tbBlogName() const { return m_tbBlogName; }
    QCheckBox *checkboxIsUseCMDV() const { return m_checkboxIsUseCMDV; }
    QPushButton *okButton() const { return m_okButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }

signals:
    // Tag 12 (with the new account when adding one) or tag 11 (Cancel).
    void buttonClicked(int tag, const KPLPublishingServiceItemPtr &newItem);

protected:
    virtual void windowDidLoad();

private:
    KPLPublishingServiceManager *serviceManager() const;

    QPointer<QDialog> m_window;
    KPLPublishingServiceItemPtr m_serviceItem;
    bool m_isEditService = false;
    bool m_isAwaked = false;
    KPLPublishingServiceManager *m_manager = nullptr;

    QLabel *m_tranWizNoteEmail = nullptr;
    QLabel *m_tranServiceName = nullptr;
    QLabel *m_tranServiceNameTB = nullptr;
    QLabel *m_tranUseCMDVPasteNote = nullptr;
    QLineEdit *m_tbPublishEmail = nullptr;
    QLineEdit *m_tbBlogName = nullptr;
    QCheckBox *m_checkboxIsUseCMDV = nullptr;
    QPushButton *m_helpButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_okButton = nullptr;
};

#pragma once

#include "publish/core/KPLPublishingServiceItem.h"
#include "app/KPLBasePreferencesViewController.h"
#include "upload/core/KPLImagesUploadServiceItem.h"

#include <QList>
#include <optional>
#include <QPointer>
#include <QString>

class EvernoteSessions;
class KPLAccountSignInFlows;
class KPLImagesUploadServiceManager;
class KPLNewImagesUploadBaseWindowController;
class KPLNewImagesUploadCustomWindowController;
class KPLNewImagesUploadQiniuWindowController;
class KPLNewImagesUploadUPYWindowController;
class KPLNewPublishingMediumWindowController;
class KPLNewPublishingWizNoteWindowController;
class KPLNewPublishingWordpressWindowController;
class KPLPublishingServiceItemView;
class KPLPublishingServiceManager;
class QLabel;
class QListWidget;
class QMimeData;
class QPushButton;
struct Notification;

// The "Publishing" preference pane: the publishing accounts (blogs and note services, in the order
// of the Publish menu, reordered by dragging) and the image-hosting accounts, each row with its
// icon, name, address, Edit and Remove. The accounts with a dialog of their own are added and
// edited here; the sign-in accounts through KPLAccountSignInFlows; all accounts, with their
// secrets, are exported to and imported from one encrypted file (KPLPublishingAccountsFile).
//
// Dialogs open window-modal on the pane's window with open() and are ended when they post their
// notification. An account whose secret the keyring refuses is not added. Main thread only.
class KPLPublishPreferencesViewController : public KPLBasePreferencesViewController
{
    Q_OBJECT
public:
    // The drag type of the publishing list: a keyed archive of the dragged row indexes.
    static constexpr const char *kDragType = "kKPLMyPrivateTableViewDataType";

    explicit KPLPublishPreferencesViewController(QObject *parent = nullptr);
    ~KPLPublishPreferencesViewController() override;

    QString viewIdentifier() const override;
    QIcon toolbarItemImage() const override;
    QString toolbarItemLabel() const override;

    // The account lists; the application delegate's unless others were set.
    void setPublishingServiceManager(KPLPublishingServiceManager *manager);
    void setImagesUploadServiceManager(KPLImagesUploadServiceManager *manager);
    KPLPublishingServiceManager *publishingServiceManager() const;
    KPLImagesUploadServiceManager *imagesUploadServiceManager() const;
    // The run's note-service sessions the pane's Evernote sign-ins go through.
    void setEvernoteSessions(EvernoteSessions *sessions);

    // The window the pane is shown in; null while it is in none.
    QWidget *window();
    // Re-read the accounts from their managers and show them.
    void updateServicesListUI();
    void updateImagesUploadServicesListUI();

    const QList<KPLPublishingServiceItemPtr> &servicesData() const { return m_servicesData; }
    const QList<KPLImagesUploadServiceItemPtr> &imagesUploadServicesData() const { return m_imagesUploadServicesData; }
    quint64 nowClickServiceType() const { return m_nowClickServiceType; }
    quint64 nowClickImageUploadServiceType() const { return m_nowClickImageUploadServiceType; }

    // Whether the Edit button of an account of `code` is on.
    static bool isEditablePublishingService(quint64 code);
    static bool isEditableImagesUploadService(quint64 code);

    // ---- Dialogs, made on first use and kept ----
    KPLNewPublishingWordpressWindowController *wordpressWC();
    KPLNewPublishingWizNoteWindowController *wizNoteWC();
    KPLNewPublishingMediumWindowController *mediumWC();
    KPLNewImagesUploadCustomWindowController *imgUploadCustomWC();
    KPLNewImagesUploadQiniuWindowController *imgUploadQiniuWC();
    KPLNewImagesUploadUPYWindowController *imgUploadUPYunWC();
    KPLAccountSignInFlows *signInFlows();
    // The accessor name of the dialog opened last ("wizNoteWC"); empty when none was.
    QString openedDialogName() const { return m_openedDialogName; }

    // ---- Controls ----
    QListWidget *tableView() const { return m_tableView; }
    QListWidget *tableViewImageUploads() const { return m_tableViewImageUploads; }
    // The cell of a row; null outside the list.
    KPLPublishingServiceItemView *cellAt(QListWidget *table, int row) const;
    void translateUI();

    // ---- Actions (sender: the clicked control) ----
    Q_INVOKABLE void addWordpressServicesAction(QObject *sender = nullptr);
    Q_INVOKABLE void addMetaWeblogAPIServicesAction(QObject *sender = nullptr);
    Q_INVOKABLE void addWizNoteServicesAction(QObject *sender = nullptr);
    Q_INVOKABLE void addMediumServicesAction(QObject *sender = nullptr);
    Q_INVOKABLE void addImgUploadCustomAction(QObject *sender = nullptr);
    Q_INVOKABLE void addImgUploadQiniuAction(QObject *sender = nullptr);
    Q_INVOKABLE void addImgUploadUPYunAction(QObject *sender = nullptr);
    Q_INVOKABLE void editInstalledServiceAction(QObject *sender);
    Q_INVOKABLE void removeInstalledServiceAction(QObject *sender);
    Q_INVOKABLE void editInstalledImagesUploadServiceAction(QObject *sender);
    Q_INVOKABLE void removeInstalledImagesUploadServiceAction(QObject *sender);
    Q_INVOKABLE void exportServicesAction(QObject *sender = nullptr);
    Q_INVOKABLE void importServicesAction(QObject *sender = nullptr);

    // ---- Reordering the publishing list ----
    // The drag data of `rows` of `table`; null for any table but the publishing list.
    QMimeData *tableViewWriteRows(QListWidget *table, const QList<int> &rows) const;
    // Whether a drop from `source` may land (only drags from the publishing list).
    bool tableViewValidateDrop(QListWidget *table, QObject *source) const;
    // Moves the dragged rows above row `row` and saves the order; false when refused.
    bool tableViewAcceptDrop(QListWidget *table, const QMimeData *data, QObject *source, int row);

signals:
    // An export or import has ended (after its alerts).
    void exportDidFinish(bool written);
    void importDidFinish(int added, int skipped);

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    void openSheet(QWidget *sheet, const QString &name);
    void endSheet(QWidget *sheet, int returnCode);
    int rowOfSender(QListWidget *table, QObject *sender) const;
    void alert(const QString &text);
    // A dialog that adds an account ended: with OK (tag 12) its new account, if any, is added
    // after its secret (when the dialog gives one) is in the keyring; the dialog is ended.
    void addPublishingAccount(int tag, const KPLPublishingServiceItemPtr &item, const std::optional<QString> &secret,
                              QWidget *sheet);
    void addImagesUploadAccount(int tag, const KPLImagesUploadServiceItemPtr &item, QWidget *sheet);

    QList<KPLPublishingServiceItemPtr> m_servicesData;
    quint64 m_nowClickServiceType = 0;
    QList<KPLImagesUploadServiceItemPtr> m_imagesUploadServicesData;
    quint64 m_nowClickImageUploadServiceType = 0;

    QPointer<KPLPublishingServiceManager> m_publishingManager;
    QPointer<KPLImagesUploadServiceManager> m_imagesManager;
    QPointer<EvernoteSessions> m_evernoteSessions;
    KPLNewPublishingWordpressWindowController *m_wordpressWC = nullptr;
    KPLNewPublishingWizNoteWindowController *m_wizNoteWC = nullptr;
    KPLNewPublishingMediumWindowController *m_mediumWC = nullptr;
    KPLNewImagesUploadCustomWindowController *m_imgUploadCustomWC = nullptr;
    KPLNewImagesUploadQiniuWindowController *m_imgUploadQiniuWC = nullptr;
    KPLNewImagesUploadUPYWindowController *m_imgUploadUPYunWC = nullptr;
    KPLAccountSignInFlows *m_signInFlows = nullptr;
    QString m_openedDialogName;

    QListWidget *m_tableView = nullptr;
    QListWidget *m_tableViewImageUploads = nullptr;
    QLabel *m_tranInstalledServices = nullptr;
    QLabel *m_tranClickedToAdd = nullptr;
    QLabel *m_tranLocalImgUploadServices = nullptr;
    QPushButton *m_tranWizNoteButton = nullptr;
    QPushButton *m_tranQiniuCOMButton = nullptr;
    QPushButton *m_tranUpyunCOMButton = nullptr;
    QPushButton *m_tranCustomButton = nullptr;
    QPushButton *m_tranBtnImport1 = nullptr;
    QPushButton *m_tranBtnExport1 = nullptr;
    QPushButton *m_publishToMediumButton = nullptr;
};

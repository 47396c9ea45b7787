#pragma once

#include "publish/core/KPLPublishingServiceItem.h"
#include "publish/core/WordPressXmlRpcClient.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class KPLPublishingServiceManager;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The dialog that adds or edits a self-hosted WordPress account (blog type 1, code 10) or a
// MetaWeblog account (blog type 2, code 12). Validate and OK ask the blog for the user's blogs
// (wp.getUsersBlogs or blogger.getUsersBlogs) and fill in the blog's address and name where the
// user left them empty; OK then hands the new account and its password on (the Publishing pane
// stores them) or changes the edited account in place, its password in the keyring.
//
// Before the password first goes to a plain "http://" address that is not this machine, the user
// is asked once whether to send it unencrypted. Cancel stops a validation in flight.
//
// Owns a window-modal dialog, made on first use. Main thread only.
class KPLNewPublishingWordpressWindowController : public QObject
{
    Q_OBJECT
public:
    explicit KPLNewPublishingWordpressWindowController(QObject *parent = nullptr);
    ~KPLNewPublishingWordpressWindowController() override;

    // The dialog, made (awakeFromNib, windowDidLoad) on first use.
    QDialog *window();
    bool isAwaked() const { return m_isAwaked; }

    // 1 WordPress, 2 MetaWeblog.
    quint64 blogType() const { return m_blogType; }
    void setBlogType(quint64 type);
    KPLPublishingServiceItemPtr serviceItem() const { return m_serviceItem; }
    // Edit this account: once the window exists its fields show it.
    void setServiceItem(KPLPublishingServiceItemPtr item);
    bool isEditService() const { return m_isEditService; }
    bool isPressOKButton() const { return m_isPressOKButton; }
    QString account() const { return m_account; }
    QUrl xmlrpcURL() const { return m_xmlrpcURL; }
    bool isValidating() const { return m_call != 0; }

    // The account list edits are saved in; the application's when none was set.
    void setServiceManager(KPLPublishingServiceManager *manager) { m_manager = manager; }
    KPLPublishingServiceManager *serviceManager() const;

    // ---- Controls (made with the window) ----
    QComboBox *puBlogType() const { return m_puBlogType; }
    QLineEdit *tbBlogURL() const { return m_tbBlogURL; }
    QLineEdit *tbAccount() const { return m_tbAccount; }
    QLineEdit *tbPassword() const { return m_tbPassword; }
    QLineEdit *tbPublishURL() const { return m_tbPublishURL; }
    QLabel *lbPublishURL() const { return m_lbPublishURL; }
    QLineEdit *tbBlogName() const { return m_tbBlogName; }
    QPushButton *btnValidate() const { return m_btnValidate; }
    QPushButton *btnOK() const { return m_btnOK; }
    QPushButton *btnCancel() const { return m_btnCancel; }
    // The field a failed check put the keyboard focus on.
    QWidget *firstResponder() const { return m_firstResponder; }

    // ---- Steps ----
    void translateUI();
    // Edit mode: the fields show serviceItem, the password from the keyring.
    void setupServiceData();
    // Add mode: every field empty (serviceItem stays as it was).
    void clearServiceData();
    // The pop-up's choice becomes blogType; the endpoint field shows for MetaWeblog only.
    void setupPuBlogTypeState();
    void setupValidatingSetting();
    void setupValidatedSetting();
    // Checks the fields and asks the blog; refusals are shown and focus their field.
    void validateInput();
    void alertWithMessage(const QString &text);

    // ---- Actions ----
    Q_INVOKABLE void blogTypeAction(QObject *sender = nullptr);
    Q_INVOKABLE void validateBlogAction(QObject *sender = nullptr);
    Q_INVOKABLE void okCreateBlogService(QObject *sender = nullptr);
    Q_INVOKABLE void cancelCreateBlogService(QObject *sender = nullptr);

    // Whether the password may go to `endpoint` without asking: any https address, and http to
    // this machine.
    static bool isSafeToSendPassword(const QUrl &endpoint);

signals:
    // Tag 11 on Cancel; after OK tag 12 with the new account and its password when adding, and
    // with no account when editing (the dialog saved the edit itself).
    void buttonClicked(int tag, const KPLPublishingServiceItemPtr &newItem, const QString &password);
    // A Validate or OK ended: refused before sending, or the blog's answer was handled.
    void validationFinished();

protected:
    void awakeFromNib();
    void windowDidLoad();

private:
    void fail(const QString &key, QLineEdit *field);
    bool askToSendUnencrypted(const QUrl &endpoint);
    void validated(const WordPressXmlRpcClient::BlogResult &blog);
    void finishEditing(qint64 blogId);
    void finishAdding(qint64 blogId);

    WordPressXmlRpcClient *m_client = nullptr;
    QPointer<QDialog> m_window;
    QPointer<KPLPublishingServiceManager> m_manager;
    quint64 m_blogType = 1;
    KPLPublishingServiceItemPtr m_serviceItem;
    bool m_fillFromItem = false;
    bool m_isEditService = false;
    bool m_isPressOKButton = false;
    // The blog's name as the blog wrote it (HTML text), while the name field shows it decoded.
    QString m_blogNameAsWritten;
    QString m_account;
    QString m_password;
    QUrl m_xmlrpcURL;
    bool m_isAwaked = false;
    quint64 m_call = 0;
    QPointer<QWidget> m_firstResponder;

    QComboBox *m_puBlogType = nullptr;
    QLineEdit *m_tbBlogURL = nullptr;
    QLineEdit *m_tbAccount = nullptr;
    QLineEdit *m_tbPassword = nullptr;
    QLineEdit *m_tbPublishURL = nullptr;
    QLabel *m_lbPublishURL = nullptr;
    QLineEdit *m_tbBlogName = nullptr;
    QPushButton *m_btnValidate = nullptr;
    QPushButton *m_btnOK = nullptr;
    QPushButton *m_btnCancel = nullptr;
    QLabel *m_tranBlogType = nullptr;
    QLabel *m_tranBlogURL = nullptr;
    QLabel *m_tranBlogAccount = nullptr;
    QLabel *m_tranBlogPassword = nullptr;
    QLabel *m_tranBlogName = nullptr;
};

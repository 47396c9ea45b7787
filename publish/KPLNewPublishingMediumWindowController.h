#pragma once

#include "publish/core/KPLPublishingServiceItem.h"

#include <QDialog>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

class MediumClient;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The dialog of the Publishing preferences that adds a Medium account from an integration token:
// it asks Medium for the token's user, makes the account from the profile and hands account and
// token to the pane in buttonClicked (tag 12), which stores the token and adds the account.
// Cancel (tag 11) stops
// a check under way. A refused token (401, 403) is named as such; other failures give their status
// and Medium's message.
//
// The dialog is a window-modal QDialog made on first use and opened by the pane with open(); the
// pane ends it on buttonClicked. Main thread only.
class KPLNewPublishingMediumWindowController : public QObject
{
    Q_OBJECT
public:
    explicit KPLNewPublishingMediumWindowController(QObject *parent = nullptr);
    ~KPLNewPublishingMediumWindowController() override;

    // The dialog, made (and windowDidLoad run) on first use.
    QDialog *window();
    bool isWindowLoaded() const { return m_window != nullptr; }

    // The account a Medium profile ("data" of /v1/me) makes, under a new keychain account name.
    static KPLPublishingServiceItemPtr serviceItemFromProfile(const QJsonObject &profile);
    // The address of Medium's settings page, where tokens are made; invalid when the build has no
    // usable host name.
    static QUrl settingsPageURL();

    // Empties the token field for a new account.
    void clearServiceData();
    void translateUI();

    // ---- Actions ----
    Q_INVOKABLE void btnOKAction(QObject *sender = nullptr);
    Q_INVOKABLE void btnCancelAction(QObject *sender = nullptr);
    void disableCancelAndOKButton();
    void enableCancelAndOKButton();
    void alertWithMessage(const QString &text);

    bool isChecking() const { return m_checking; }

    // ---- Controls (made with the window) ----
    QLabel *lbNote() const { return m_lbNote; }
    QLineEdit *tbPublishToken() const { return m_tbPublishToken; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QPushButton *okButton() const { return m_okButton; }
    QProgressBar *publishProgressIndicator() const { return m_publishProgressIndicator; }

signals:
    // Tag 12 with the new account and its token, or tag 11 (Cancel) with neither.
    void buttonClicked(int tag, const KPLPublishingServiceItemPtr &newItem, const QString &token);

protected:
    virtual void windowDidLoad();

private:
    QPointer<QDialog> m_window;
    std::unique_ptr<MediumClient> m_client;
    quint64 m_run = 0; // a new one for each check; Cancel moves it on too
    bool m_checking = false;

    QLabel *m_lbNote = nullptr;
    QLineEdit *m_tbPublishToken = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_okButton = nullptr;
    QProgressBar *m_publishProgressIndicator = nullptr;
};

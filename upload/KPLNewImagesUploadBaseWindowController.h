#pragma once

#include "upload/core/KPLImagesUploadServiceItem.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class AppDelegate;
class KPLImagesUploadManager;
class KPLImagesUploadServiceManager;
class KPLUploadSheetDialog;
class QFormLayout;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QWidget;

// What the three image account sheets (custom service, Qiniu, UpYun) share: a form that creates a
// new account or edits one, checks itself, and proves its settings with a test upload of an image
// the user picks.
//
// The opener (the Publishing pane) makes one sheet per kind and reuses it: clearServiceData() and
// then the window to add an account, setServiceItem() and then the window to edit one. The sheet
// emits buttonClicked with tag 12 on OK (with the new record when it made a new account) and 11
// on Cancel; the opener ends the sheet, and adds a new account to the account list.
//
// The form writes into a record of its own: a new account, or a copy of the edited one. Testing
// uses that record; only OK puts its values into the edited account and saves the list, so Cancel
// leaves the account as it was. A required box holding only white space counts as empty: an alert
// says which, the box gets the focus and nothing is written.
// Main thread only.
class KPLNewImagesUploadBaseWindowController : public QObject
{
    Q_OBJECT
public:
    explicit KPLNewImagesUploadBaseWindowController(QObject *parent = nullptr);
    ~KPLNewImagesUploadBaseWindowController() override;

    // The account kind the sheet makes.
    virtual quint64 serviceTypeCode() const = 0;

    // The sheet's window, built on first use (the sheet is then awake).
    QWidget *window();
    bool isAwaked() const { return m_isAwaked; }
    bool isEditService() const { return m_isEditService; }

    // The account being edited: the account list's own record.
    KPLImagesUploadServiceItemPtr serviceItem() const { return m_serviceItem; }
    // Edits `item` (fills the form at once when the sheet is awake).
    void setServiceItem(KPLImagesUploadServiceItemPtr item);
    // The record the form writes into: the new account, or the copy of the edited one.
    KPLImagesUploadServiceItemPtr tempServiceItem();

    // New-account mode with an empty form.
    void clearServiceData();
    // Edit mode: the form shows a copy of serviceItem.
    void setupServiceData();
    // Checks the form and writes it into tempServiceItem; false (nothing written) when a required
    // box is empty.
    bool saveServiceItemData();
    void clearTempServiceItem();

    // The account list the edited account belongs to; the application delegate's unless set.
    void setServiceManager(KPLImagesUploadServiceManager *manager) { m_serviceManager = manager; }
    KPLImagesUploadServiceManager *serviceManager() const;
    AppDelegate *appDelegate() const;

    // ---- Actions ----
    Q_INVOKABLE void okButtonAction(QObject *sender = nullptr);
    Q_INVOKABLE void cancelButtonAction(QObject *sender = nullptr);
    Q_INVOKABLE void validaTheUploadImgAction(QObject *sender = nullptr);
    // The test upload of the image at `path` to `target`; an alert tells the address or the error.
    void uploadImageWithImageURL(const QString &path, const KPLImagesUploadServiceItemPtr &target);
    bool isValidating() const { return m_validationUploader != nullptr; }

    // ---- Controls ----
    QPushButton *btnOK() const { return m_btnOK; }
    QPushButton *btnCancel() const { return m_btnCancel; }
    QPushButton *btnValidate() const { return m_btnValidate; }
    QProgressBar *validationProgressIndicator() const { return m_validationProgressIndicator; }
    // A control by its outlet name ("tbName"); null when there is none.
    QWidget *outlet(const QString &name);
    // The outlet name of the control that has (or will get, once the window is shown) the keyboard
    // focus; empty when none.
    QString focusedOutlet() const;

signals:
    // OK (tag 12) or Cancel (tag 11) was pressed; `newItem` is the new account OK made, null when
    // it edited one or for Cancel.
    void buttonClicked(int tag, const KPLImagesUploadServiceItemPtr &newItem);
    // A test upload has ended (after its alert).
    void validationDidFinish(const QString &url, const QString &error);

protected:
    struct RequiredField {
        QWidget *field;       // gets the focus when the value is empty
        QString value;        // the value tested (what the box holds, as the sheet reads it)
        QString messageKey;   // the sentence shown when it is empty
    };

    // Builds the sheet's own controls into the form area (labels, boxes) and the area under it.
    virtual void buildForm(QFormLayout *form, QVBoxLayout *extra) = 0;
    virtual void translateUI() = 0;
    // Shows a record in the form.
    virtual void fillForm(const KPLImagesUploadServiceItem &item) = 0;
    // Empties every control.
    virtual void clearForm() = 0;
    // The required boxes in the order they are checked.
    virtual QList<RequiredField> requiredFields() = 0;
    // Writes the form into `item` (the required boxes are filled).
    virtual void writeForm(KPLImagesUploadServiceItem &item) = 0;
    // After the window was built (the custom sheet lays out its rows).
    virtual void awakeFromNib() {}

    // The narrowest a text box of the form may be.
    static constexpr int kFieldMinimumWidth = 280;

    QWidget *dialogWidget() const;
    // A line edit with its outlet name, added to the form under a label with its outlet name.
    QLineEdit *addLineEdit(QFormLayout *form, const QString &labelOutlet, const QString &outlet);
    // The box's text without white space and line ends at both ends.
    static QString trimmed(const QString &text);
    // Trimmed, with a "/" added when the result is not empty and does not end in one.
    static QString slashAdded(const QString &text);
    // The button title, label text or placeholder of the outlet, from "Publish/<outlet>".
    static QString titleOf(const QString &outlet);

private:
    void alertErrorAndFocus(const QString &messageKey, QWidget *field);
    void post(int tag, const KPLImagesUploadServiceItemPtr &newItem);

    QPointer<KPLUploadSheetDialog> m_window;
    KPLImagesUploadServiceManager *m_serviceManager = nullptr;
    KPLImagesUploadServiceItemPtr m_serviceItem;
    KPLImagesUploadServiceItemPtr m_tempServiceItem;
    std::shared_ptr<KPLImagesUploadManager> m_validationUploader;
    bool m_isAwaked = false;
    bool m_isEditService = false;
    QPointer<QWidget> m_lastFocused;

    QPushButton *m_btnOK = nullptr;
    QPushButton *m_btnCancel = nullptr;
    QPushButton *m_btnValidate = nullptr;
    QProgressBar *m_validationProgressIndicator = nullptr;
};


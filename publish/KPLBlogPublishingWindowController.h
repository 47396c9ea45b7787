#pragma once

#include "publish/KPLBasePublishingWindowController.h"
#include "publish/core/BlogPublishJob.h"

#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

// The base of the sheets that post a document to a blog (WordPress.com, Blogger, Medium, Tumblr,
// and XML-RPC blogs): the controls they all have (the account's name and address, title,
// tags, status, the publish date where the service takes one, the open-blog and update check
// boxes, the busy indicator, Cancel and OK), the account's secret, the update record on show, and
// the run that tells a publish under way from one that was cancelled.
//
// A sheet makes its controls with the make* steps in the order they are to take the focus (the
// order they are made in), lays them out, then calls finishWindowDidLoad(). Cancel moves the run
// on, stops the sheet's requests, turns the buttons back on and emits buttonClicked
// (tag 11). Before the window is loaded the buttons are left alone. Main thread only.
class KPLBlogPublishingWindowController : public KPLBasePublishingWindowController
{
    Q_OBJECT
public:
    explicit KPLBlogPublishingWindowController(QObject *parent = nullptr);
    ~KPLBlogPublishingWindowController() override;

    // Stores the account and reads its secret (serviceItemDidChange() then sees it); on a loaded
    // window the buttons are on again.
    void setServiceItem(std::shared_ptr<KPLPublishingServiceItem> item) override;
    // On a loaded window every call fills the fields again from the document (and its record).
    void setDoc(KPLDocument *doc) override;

    // ---- Steps ----
    // The captions of the shared controls; the sheets add theirs.
    virtual void translateUI();
    // Fills the sheet from the document: with `reset` its title, tags (and date) go into the
    // fields; without, the fields keep what they hold and the update record is read again.
    virtual void setupDocumentData(bool reset) = 0;

    // ---- Actions ----
    virtual void okButtonAction(QObject *sender = nullptr) = 0;
    void cancelButtonAction(QObject *sender = nullptr) override;
    Q_INVOKABLE void setPublishDateToCurrent(QObject *sender = nullptr);
    Q_INVOKABLE void checkboxOpenBlogURLAction(QObject *sender = nullptr);
    void disableCancelAndOKButton() override;
    void enableCancelAndOKButton() override;

    // ---- Controls (made with the window; the date's are null on a sheet without a date) ----
    QPushButton *cancelButton() const { return m_cancelButton; }
    QPushButton *okButton() const { return m_okButton; }
    QProgressBar *publishProgressIndicator() const { return m_publishProgressIndicator; }
    QLabel *lbPublishTo() const { return m_lbPublishTo; }
    QLabel *lbPublishURL() const { return m_lbPublishURL; }
    QLineEdit *tbTitle() const { return m_tbTitle; }
    QLineEdit *tbTokenTags() const { return m_tbTokenTags; }
    QDateTimeEdit *dpPublishDate() const { return m_dpPublishDate; }
    QComboBox *puStatus() const { return m_puStatus; }
    QCheckBox *checkboxIsOpenBlogURL() const { return m_checkboxIsOpenBlogURL; }
    QCheckBox *checkboxIsUpdate() const { return m_checkboxIsUpdate; }

protected:
    // Runs when a new account was stored and its secret read (`secret`), before the buttons are
    // turned on again.
    virtual void serviceItemDidChange(const SecretStore::ReadResult &secret);
    // Stops every request of the sheet under way (Cancel).
    virtual void cancelRequests() = 0;
    // Cancel ended a publish under way: runs with the buttons on again, before buttonClicked.
    virtual void publishCancelled();

    // ---- Building the window ----
    // The account's name and address, the title and the tags.
    void makeAccountTitleAndTagsControls(QWidget *window);
    // The publish date with its Today button.
    void makeDateControls(QWidget *window);
    // The status menu (the sheet fills it).
    void makeStatusControls(QWidget *window);
    // The open-blog and (hidden) update check boxes, the busy indicator, Cancel and OK (default).
    void makeButtonControls(QWidget *window);
    // The account's name and address across the grid's `columns` columns.
    void addAccountRows(QGridLayout *fields, int &row, int columns);
    // The title and tags rows, their fields across `span` columns.
    void addTitleAndTagsRows(QGridLayout *fields, int &row, int span);
    // The update check box across the grid's `columns` columns, then the stretch under the fields.
    void addUpdateRow(QGridLayout *fields, int &row, int columns);
    // The row under the fields: the open-blog box; the busy indicator, Cancel and OK.
    QHBoxLayout *makeSheetButtonRow() const;
    // The window's layout: `fields` stretched, then the row of buttons.
    void layOutFieldsAndButtons(QWidget *window, QGridLayout *fields);
    // The end of building the window: the captions, what the buttons and check boxes do, and the
    // open-blog box as the setting says. The sheet fills its fields from the document after it.
    void finishWindowDidLoad();

    // ---- Filling and publishing ----
    // The document rendered for the service (`kind`) into publishHTML(); with `reset` its title
    // ("untitled" without one), tags and, where the sheet has a date, its date go into the fields.
    // Returns the title.
    QString renderDocument(quint64 kind, bool reset);
    // Whether Publish may start: not while a publish is under way, nor when the account's secret
    // could not be read (`alert` then tells the user the keyring's error).
    bool mayStartPublish(const std::function<void(const QString &text)> &alert) const;
    // A publish begins: the document is rendered again for the service, a new run starts and the
    // buttons show it.
    void beginPublish(quint64 kind);
    // Writes the update record of the post the service accepted; when it can't be written the
    // application's alert `message` says why (the next publish would then make a second post).
    void saveUpdateRecord(const QString &message);
    // For setDoc: another document is stored and fills the fields; the same one again only
    // re-reads its record (setupDocumentData(false)). Nothing is filled before the window is loaded.
    void setDocKeepingFields(KPLDocument *document);
    // The user asked to update the post the record describes.
    bool isUpdating() const;
    // A publish job of the sheet ended: the HTML as it was sent (uploaded addresses in it) and the
    // media published so far are the sheet's again, and the sheet leaves its busy state.
    void takeBackFromJob(const BlogPublishJob &job);
    // The update record a finished job wrote becomes the sheet's; when it could not be written the
    // application's alert, titled `alertTitle`, says why.
    void keepRecordOfJob(const BlogPublishJob::Result &result, const QString &alertTitle);

    bool m_isAwaked = false;
    QString m_servicePassword;
    QString m_secretError;
    std::shared_ptr<KPLPublishUpdateData> m_publishedUpdateData;
    quint64 m_publishRun = 0; // a new one for each Publish; Cancel moves it on too

    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_okButton = nullptr;
    QProgressBar *m_publishProgressIndicator = nullptr;
    QLabel *m_lbPublishTo = nullptr;
    QLabel *m_lbPublishURL = nullptr;
    QLabel *m_tranPublishTitle = nullptr;
    QLabel *m_tranPublishTags = nullptr;
    QLabel *m_tranPublishDate = nullptr;
    QLabel *m_tranPublishStatus = nullptr;
    QPushButton *m_tranPublishDateToday = nullptr;
    QLineEdit *m_tbTitle = nullptr;
    QLineEdit *m_tbTokenTags = nullptr;
    QDateTimeEdit *m_dpPublishDate = nullptr;
    QComboBox *m_puStatus = nullptr;
    QCheckBox *m_checkboxIsOpenBlogURL = nullptr;
    QCheckBox *m_checkboxIsUpdate = nullptr;
};

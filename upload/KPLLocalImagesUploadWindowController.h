#pragma once

#include "upload/core/KPLImagesUploadServiceItem.h"
#include "upload/KPLLocalImagesTableModel.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class KPLAccessTokenCache;
class KPLDocument;
class KPLImagesUploadManager;
class KPLImagesUploadServiceManager;
class KPLLocalImagesRowDelegate;
class KPLUploadSheetDialog;
class MyPreferences;
class AppDelegate;
class QComboBox;
class QLabel;
class QListView;
class QProgressBar;
class QPushButton;

// The sheet behind "Upload Local Images to...": it lists the local images the current document
// shows (img elements of its rendered HTML whose file is an image inside the document's media
// base folder), with the address each has on the chosen image account, uploads those that have
// none, keeps the pairs in the document's upload record (per account), and copies the Markdown or
// HTML with the image targets rewritten to the remote addresses, or opens a new document with that
// Markdown. The document itself is never changed.
//
// A batch (an ImagesUploadJob) uploads every image not yet uploaded at once; the account pop-up
// and the upload button are disabled until all have answered. Imgur and Google Photos uploads share one access token
// per account for the whole run, renewed when it expires or is turned down. Failures are shown
// together when the batch ends; the images that did upload keep their addresses and are recorded.
// Main thread only.
class KPLLocalImagesUploadWindowController : public QObject
{
    Q_OBJECT
public:
    explicit KPLLocalImagesUploadWindowController(QObject *parent = nullptr);
    ~KPLLocalImagesUploadWindowController() override;

    // ---- What the main window uses ----
    void setDoc(KPLDocument *doc);
    QWidget *window();
    KPLDocument *doc() const;
    bool isWindowLoaded() const;

    // ---- Collaborators (the application delegate's unless set) ----
    void setServiceManager(KPLImagesUploadServiceManager *manager) { m_serviceManager = manager; }
    KPLImagesUploadServiceManager *serviceManager() const;
    void setTokenCache(KPLAccessTokenCache *cache) { m_tokens = cache; }
    void setPrfs(MyPreferences *prfs) { m_prfs = prfs; }
    MyPreferences *prfs();
    AppDelegate *appDelegate() const;

    // ---- State ----
    const QList<KPLLocalImageRow> &mediaContentArray() const { return m_model->rows(); }
    // Local source -> remote address, for the account selected in the pop-up.
    const QHash<QString, QString> &documentAllPublishedMedia() const { return m_documentAllPublishedMedia; }
    const QVariantMap &uploadedImagesData() const { return m_uploadedImagesData; }
    // The accounts the pop-up shows, in its order.
    const QList<KPLImagesUploadServiceItemPtr> &services() const { return m_services; }
    // The account selected in the pop-up; null when none is.
    KPLImagesUploadServiceItemPtr selectedService() const;
    // Selects the pop-up's account at `index` as a user would (the rows show its addresses).
    void selectServiceAtIndex(int index);
    QString mediaBasePath() const { return m_mediaBase; }
    bool isUploading() const { return m_batch != nullptr; }
    // Whether a row counts as uploaded (its remote address is longer than 5 characters).
    static bool isUploaded(const KPLLocalImageRow &row) { return row.remoteURL.size() > 5; }
    // Enables Upload while an account is chosen, no batch runs and an image is not uploaded yet.
    void updateUploadButton();

    // ---- Controls ----
    QComboBox *puUploadServices() const { return m_puUploadServices; }
    QPushButton *btnUploadImages() const { return m_btnUploadImages; }
    QProgressBar *uploadProgressIndicator() const { return m_uploadProgressIndicator; }
    QListView *tableViewMediaList() const { return m_tableViewMediaList; }
    KPLLocalImagesTableModel *mediaArrayController() const { return m_model; }
    KPLLocalImagesRowDelegate *rowDelegate() const { return m_rowDelegate; }

    // ---- Steps ----
    void translateUI();
    // Reads everything anew: media base folder, upload record, accounts, rows.
    void setupData();
    // Sets every row's remote address from documentAllPublishedMedia.
    void updateMediaUI();
    // The local images of rendered HTML, in document order (an image shown twice is listed twice):
    // {"html", "path" (the checked file), "filename" (the source decoded), "filenameEncoded" (the
    // source as written)}. Sources starting with "http://" or "https://" are remote; a source counts
    // only when its file's canonical path lies inside `mediaBase` and its bytes are an image.
    static QList<QVariantMap> allMediasWithHtml(const QString &html, const QString &mediaBase);

    // ---- The upload record ----
    QString uploadedImagesDataMetaDataPath();
    void clearAndReadUploadedImagesData();
    // Writes the record when it has an entry; false with `error` set when it could not be written.
    bool saveUploadedImagesData(QString *error = nullptr);
    QString currentSelectedImagesUploadServiceHash() const;
    // documentAllPublishedMedia from the selected account's section of the record.
    void setupUploadedImagesData();
    // The section of `account` rebuilt from the rows, "selectedItem" set to it, and the record
    // saved; false with `error` set when the record could not be written.
    bool updateUploadedImagesDataFromUI(const KPLImagesUploadServiceItem &account, QString *error = nullptr);

    // ---- The document with remote images ----
    QString markdownWithRemoteImages();
    QString htmlWithRemoteImages();

    // ---- Actions ----
    Q_INVOKABLE void puUploadServicesItemChangedAction(QObject *sender = nullptr);
    Q_INVOKABLE void addNewImageUploadServiceAction(QObject *sender = nullptr);
    Q_INVOKABLE void uploadsImagesAction(QObject *sender = nullptr);
    Q_INVOKABLE void copyMarkdownAction(QObject *sender = nullptr);
    Q_INVOKABLE void copyHTMLAction(QObject *sender = nullptr);
    Q_INVOKABLE void newMarkdownDocumentAction(QObject *sender = nullptr);
    Q_INVOKABLE void cancelButtonAction(QObject *sender = nullptr);
    // The row buttons; a row outside the list does nothing.
    void removeUploadedImageAction(int row);
    void openUploadedImageAction(int row);
    void copyUploadedImageAction(int row);

signals:
    // The sheet is to be closed (tag 11); the window that began it ends it.
    void buttonClicked(int tag);
    // A batch has ended (its record saved and its alert shown).
    void uploadBatchDidFinish();

private:
    struct Batch;

    void windowDidLoad();
    void rebuildServicesPopUp(const QString &preselectHash);
    void setUploading(bool uploading);
    void uploadDidComplete(const QString &localURL, const QString &url, const QString &error);
    void batchDidEnd();
    void endBatchLeftRunning();
    void alertError(const QString &title, const QString &text);
    QString remoteURLOfRow(int row) const;

    QPointer<KPLDocument> m_doc;
    QPointer<KPLUploadSheetDialog> m_window;
    KPLImagesUploadServiceManager *m_serviceManager = nullptr;
    KPLAccessTokenCache *m_tokens = nullptr;
    MyPreferences *m_prfs = nullptr;

    KPLLocalImagesTableModel *m_model;
    QHash<QString, QString> m_documentAllPublishedMedia;
    QVariantMap m_uploadedImagesData;
    QList<KPLImagesUploadServiceItemPtr> m_services;
    QString m_mediaBase;
    std::unique_ptr<Batch> m_batch;
    int m_selectedIndexWithoutWindow = -1;

    QLabel *m_tranImgServices = nullptr;
    QComboBox *m_puUploadServices = nullptr;
    QPushButton *m_tranNewService = nullptr;
    QListView *m_tableViewMediaList = nullptr;
    KPLLocalImagesRowDelegate *m_rowDelegate = nullptr;
    QProgressBar *m_uploadProgressIndicator = nullptr;
    QPushButton *m_btnUploadImages = nullptr;
    QPushButton *m_tranCopyMD = nullptr;
    QPushButton *m_tranCopyHTML = nullptr;
    QPushButton *m_tranNewDoc = nullptr;
    QPushButton *m_tranClose = nullptr;
};

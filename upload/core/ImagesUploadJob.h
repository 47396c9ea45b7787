#pragma once

#include "upload/core/KPLImagesUploadServiceItem.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class KPLAccessTokenCache;
class KPLImagesUploadManager;

// One batch of local images uploaded to one image account, without windows: the files are
// queued, read and uploaded all at once through the upload manager, each one's address or error
// reported as it comes, and the end reported once every upload has answered. The addresses
// (key -> address) are what the link rewriting of MarkdownLinkTargets puts into a document.
//
// With oneTokenForTheBatch set, an Imgur or Google Photos batch first gets one access token from
// the token cache and uploads every file with it; when there is none the batch ends with
// tokenError() set and nothing uploaded.
//
// cancel() aborts the uploads under way: no further request is sent and no signal comes after it.
// Deleting a running job cancels it. Main thread only.
class ImagesUploadJob : public QObject
{
    Q_OBJECT
public:
    struct File {
        QString key;      // the local source as the document writes it
        QString path;     // the file read
        QString fileName; // the name it is uploaded under
    };
    // A file as read: its bytes and the name they go up under, or why it cannot be read.
    struct Read {
        QByteArray data;
        QString fileName;
        QString error;
    };
    using Reader = std::function<Read(const File &file)>;
    // One failed file's part of the error text.
    using ErrorLine = std::function<QString(const File &file, const QString &error)>;

    explicit ImagesUploadJob(KPLImagesUploadServiceItemPtr account, QObject *parent = nullptr);
    ~ImagesUploadJob() override;

    KPLImagesUploadServiceItemPtr account() const { return m_account; }
    // The uploader; one made for the account unless set (stand-ins of a host).
    void setUploader(std::shared_ptr<KPLImagesUploadManager> uploader);
    void setTokenCache(KPLAccessTokenCache *cache) { m_tokens = cache; }
    void setOneTokenForTheBatch(bool one) { m_oneToken = one; }
    // How files are read; plainly from their path, under their fileName, unless set.
    void setReader(Reader reader) { m_reader = std::move(reader); }
    // How a failure is written and how the failures are joined into errorText(); by default each
    // error followed by one space.
    void setErrorLine(ErrorLine line, const QString &separator = QString());

    void addFile(const File &file) { m_files.append(file); }
    const QList<File> &files() const { return m_files; }

    // Starts every upload; finished() follows once all have answered (also for no files).
    void start();
    void cancel();

    bool isRunning() const { return m_running; }
    bool isCancelled() const { return m_cancelled; }
    int completedCount() const { return m_completed; }
    // The files that went up: key -> address.
    const QHash<QString, QString> &uploaded() const { return m_uploaded; }
    // Every failed file's line, in the order of the files, joined by the separator.
    QString errorText() const;
    // Why the batch's access token could not be had; empty otherwise.
    QString tokenError() const { return m_tokenError; }

signals:
    // One file answered: an address or an error.
    void fileFinished(int index, const QString &key, const QString &url, const QString &error);
    void progress(int completed, int total);
    // Every upload has answered (queued after the last answer) or the token could not be had.
    void finished();

private:
    void uploadAll(const QString &accessToken);
    void fileDidFinish(int index, const QString &url, const QString &error);
    void end();

    KPLImagesUploadServiceItemPtr m_account;
    std::shared_ptr<KPLImagesUploadManager> m_uploader;
    KPLAccessTokenCache *m_tokens = nullptr;
    bool m_oneToken = false;
    Reader m_reader;
    ErrorLine m_errorLine;
    QString m_separator;

    QList<File> m_files;
    QList<QString> m_errors; // per file
    QHash<QString, QString> m_uploaded;
    QString m_tokenError;
    int m_completed = 0;
    int m_pending = 0;
    bool m_running = false;
    bool m_cancelled = false;
    quint64 m_run = 0;
};

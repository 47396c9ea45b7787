#include "upload/core/ImagesUploadJob.h"

#include "upload/core/KPLAccessTokenCache.h"
#include "upload/core/KPLImagesUploadManager.h"
#include "platform/Dispatch.h"

#include <QFile>
#include <QPointer>
#include <QStringList>

ImagesUploadJob::ImagesUploadJob(KPLImagesUploadServiceItemPtr account, QObject *parent)
    : QObject(parent), m_account(std::move(account))
{
    m_reader = [](const File &file) {
        QFile in(file.path);
        if (!in.open(QIODevice::ReadOnly)) {
            return Read{QByteArray(), QString(), in.errorString()};
        }
        return Read{in.readAll(), file.fileName, QString()};
    };
    m_errorLine = [](const File &, const QString &error) { return error + QLatin1Char(' '); };
}

ImagesUploadJob::~ImagesUploadJob()
{
    if (m_running) {
        cancel();
    }
}

void ImagesUploadJob::setUploader(std::shared_ptr<KPLImagesUploadManager> uploader)
{
    m_uploader = std::move(uploader);
}

void ImagesUploadJob::setErrorLine(ErrorLine line, const QString &separator)
{
    m_errorLine = std::move(line);
    m_separator = separator;
}

QString ImagesUploadJob::errorText() const
{
    QStringList lines;
    for (qsizetype i = 0; i < m_errors.size() && i < m_files.size(); ++i) {
        if (!m_errors[i].isEmpty()) {
            lines << m_errorLine(m_files[i], m_errors[i]);
        }
    }
    return lines.join(m_separator);
}

void ImagesUploadJob::start()
{
    if (m_running) {
        return;
    }
    ++m_run;
    m_running = true;
    m_cancelled = false;
    m_completed = 0;
    m_pending = 0;
    m_errors = QList<QString>(m_files.size());
    m_uploaded.clear();
    m_tokenError.clear();
    if (!m_uploader) {
        m_uploader = std::make_shared<KPLImagesUploadManager>(m_account);
    }
    if (m_tokens) {
        m_uploader->setTokenCache(m_tokens);
    }
    const quint64 type = m_account ? m_account->serviceType() : 0;
    if (!m_oneToken || m_files.isEmpty()
        || (type != KPLImagesUploadServiceTypeImgur && type != KPLImagesUploadServiceTypeGooglePhotos)) {
        uploadAll(QString());
        return;
    }
    // One access token for the whole batch.
    QPointer<ImagesUploadJob> self(this);
    const quint64 run = m_run;
    m_uploader->tokenCache().accessTokenForServiceItem(*m_account, QString(), [self, run](const KPLAccessTokenCache::Result &token) {
        if (!self || self->m_run != run || !self->m_running) {
            return;
        }
        if (!token.ok()) {
            self->m_tokenError = token.error;
            self->m_running = false;
            emit self->finished();
            return;
        }
        self->uploadAll(token.token);
    });
}

void ImagesUploadJob::uploadAll(const QString &accessToken)
{
    const quint64 type = m_account ? m_account->serviceType() : 0;
    const bool withToken = !accessToken.isEmpty();
    // Held while the uploads start, so one that answers at once can't end the batch early.
    ++m_pending;
    QPointer<ImagesUploadJob> self(this);
    const quint64 run = m_run;
    for (int index = 0; index < m_files.size(); ++index) {
        const File file = m_files[index];
        ++m_pending;
        auto completion = [self, run, index](const QString &url, const QString &error) {
            if (self && self->m_run == run && self->m_running) {
                self->fileDidFinish(index, url, error);
            }
        };
        const Read read = m_reader(file);
        if (!read.error.isEmpty()) {
            completion(QString(), read.error);
        } else if (withToken && type == KPLImagesUploadServiceTypeImgur) {
            m_uploader->doUploadImagesToImgurWithToken(accessToken, read.data, read.fileName, completion);
        } else if (withToken && type == KPLImagesUploadServiceTypeGooglePhotos) {
            m_uploader->doUploadImagesToGooglePhotosWithToken(accessToken, read.data, read.fileName, completion);
        } else {
            m_uploader->uploadImageWithData(read.data, read.fileName, completion);
        }
        if (run != m_run || !m_running) {
            return; // cancelled by a receiver of an answer that came at once
        }
    }
    fileDidFinish(-1, QString(), QString());
}

void ImagesUploadJob::fileDidFinish(int index, const QString &url, const QString &error)
{
    if (index >= 0) {
        ++m_completed;
        if (!error.isEmpty()) {
            m_errors[index] = error;
        } else if (!url.isEmpty()) {
            m_uploaded.insert(m_files[index].key, url);
        }
        const quint64 run = m_run;
        emit fileFinished(index, m_files[index].key, url, error);
        if (run != m_run || !m_running) {
            return;
        }
        emit progress(m_completed, int(m_files.size()));
        if (run != m_run || !m_running) {
            return;
        }
    }
    if (--m_pending == 0) {
        QPointer<ImagesUploadJob> self(this);
        const quint64 run = m_run;
        Dispatch::mainAsync([self, run] {
            if (self && self->m_run == run && self->m_running) {
                self->end();
            }
        });
    }
}

void ImagesUploadJob::end()
{
    m_running = false;
    emit finished();
}

void ImagesUploadJob::cancel()
{
    if (!m_running) {
        return;
    }
    m_running = false;
    m_cancelled = true;
    ++m_run;
    m_pending = 0;
    if (m_uploader) {
        m_uploader->cancel();
    }
}

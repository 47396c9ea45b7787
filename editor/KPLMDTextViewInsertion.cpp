// Image and file insertion of the text view: drops, pastes, stored image objects, uploads and
// downloads.
#include "app/SharedServices.h"
#include "editor/KPLMDTextView.h"

#include "editor/KPLLimitedDownload.h"
#include "app/KPLAlertPresenter.h"
#include "app/LibraryRegistry.h"
#include "app/KPLDocument.h"
#include "upload/core/KPLImagesUploadManager.h"
#include "upload/core/KPLImagesUploadServiceItem.h"
#include "app/KPLMediaFilePlacement.h"
#include "core/ImageExt.h"
#include "core/LocalizedStrings.h"
#include "platform/TextDocumentLayout.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QScrollBar>

#include <cmath>

namespace {

const QString kMimeGif = QStringLiteral("image/gif");
const QString kMimePng = QStringLiteral("image/png");
const QString kMimeJpeg = QStringLiteral("image/jpeg");

bool isImageExtension(const QString &extension)
{
    return extension == QLatin1String("jpg") || extension == QLatin1String("jpeg") ||
           extension == QLatin1String("png") || extension == QLatin1String("gif");
}

bool isWebURL(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

QList<QUrl> localFileURLs(const QMimeData *data)
{
    QList<QUrl> files;
    if (data->hasUrls()) {
        for (const QUrl &url : data->urls()) {
            if (url.isLocalFile()) {
                files << url;
            }
        }
    }
    return files;
}

// The first address that is no local file, or an empty URL.
QUrl webAddress(const QMimeData *data)
{
    if (data->hasUrls()) {
        for (const QUrl &url : data->urls()) {
            if (!url.isLocalFile() && url.isValid() && !url.isEmpty()) {
                return url;
            }
        }
    }
    return {};
}

QImage imageOf(const QMimeData *data)
{
    return data->hasImage() ? qvariant_cast<QImage>(data->imageData()) : QImage();
}

bool hasPlainText(const QMimeData *data)
{
    return data->hasFormat(QStringLiteral("text/plain"));
}

QString lowerExtension(const QString &path)
{
    return QFileInfo(path).suffix().toLower();
}

// The name of a file, without its extension (".tar.gz" loses ".gz" only).
QString completeBaseName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// PNG bytes of a pasted picture, made quickly: an alpha channel that is opaque everywhere is left
// out and zlib works at a middle level (screenshots are large).
QByteArray pngForStoring(const QImage &image)
{
    QImage source = image;
    if (source.hasAlphaChannel()) {
        const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
        bool opaque = true;
        for (int y = 0; y < argb.height() && opaque; ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
            for (int x = 0; x < argb.width(); ++x) {
                if (qAlpha(line[x]) != 255) {
                    opaque = false;
                    break;
                }
            }
        }
        if (opaque) {
            source = argb.convertToFormat(QImage::Format_RGB32);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(50);
    return writer.write(source) ? bytes : QByteArray();
}

QString extensionOfType(KPLPictrueType type)
{
    switch (type) {
    case KPLPictrueTypePNG: return QStringLiteral("png");
    case KPLPictrueTypeGIF: return QStringLiteral("gif");
    case KPLPictrueTypeJPEG: break;
    }
    return QStringLiteral("jpg");
}

} // namespace

// One insertion's uploads: their answers kept in input order until the last one is back.
struct KPLMDTextView::UploadBatch {
    KPLImagesUploadManagerPtr uploader;
    QTextCursor cursor;
    QStringList names;     // link texts, input order
    QStringList files;     // file names as uploaded
    QStringList urls;      // answers, input order (empty: failed)
    QStringList errors;
    int pending = 0;
};

QUrl KPLMDTextView::mediaSaveURL(QString *folderName, int *folderType) const
{
    KPLDocument *doc = theDoc();
    return doc ? doc->mediaSaveURL(folderName, folderType) : QUrl();
}

void KPLMDTextView::setupDocMediaLibPath()
{
    KPLDocument *doc = theDoc();
    LibraryRegistry *libraries = owners().libraries;
    if (!doc || !libraries) {
        return;
    }
    const QUrl docs = libraries->libraryModeDocsURLByLibURL(doc->libraryURL());
    if (!docs.isLocalFile()) {
        return;
    }
    // Never through a link that leads out of the library.
    const QString root = docs.toLocalFile();
    const QString media = root + QStringLiteral("/media");
    if (KPLMediaFilePlacement::isInsideFolder(media, root)) {
        QDir().mkpath(media);
    }
    const QString own = media + QStringLiteral("/%1").arg(doc->libraryDocumentUUID());
    if (doc->libraryDocumentUUID() >= 1 && KPLMediaFilePlacement::isInsideFolder(own, root)) {
        QDir().mkpath(own);
    }
}

void KPLMDTextView::setupExternalMediaPath()
{
    const KPLMediaFilePlacement::Location location = KPLMediaFilePlacement::locationForDocument(theDoc());
    if (location.canStore() && !location.folder.isEmpty() &&
        KPLMediaFilePlacement::isInsideFolder(location.mediaFolderPath(), location.root)) {
        QDir().mkpath(location.mediaFolderPath());
    }
}

qint64 KPLMDTextView::nowDateUUID() const
{
    if (LibraryRegistry *libraries = owners().libraries) {
        return libraries->nowDateUUID();
    }
    return qint64(std::ceil(double(QDateTime::currentMSecsSinceEpoch()) * 10.0));
}

QString KPLMDTextView::linkTextOfFileName(const QString &name)
{
    static const QRegularExpression suffix(QStringLiteral("_?[wlrmcWLRMC]\\d+$"));
    const QRegularExpressionMatch match = suffix.match(name);
    return match.hasMatch() ? name.left(match.capturedStart()) : name;
}

int KPLMDTextView::characterIndexOfPoint(const QPointF &viewportPoint) const
{
    if (!m_layout) {
        return 0;
    }
    const int length = int(string().size());
    const int index = m_layout->hitTest(contentPoint(viewportPoint), Qt::FuzzyHit);
    return std::clamp(index, 0, length);
}

int KPLMDTextView::fixDragLocationCharacterIndex(int index) const
{
    const QString text = string();
    index = std::clamp(index, 0, int(text.size()));
    if (index > 0 && text.at(index - 1) == QLatin1Char('\n')) {
        return index - 1;
    }
    return index;
}

void KPLMDTextView::insertMarkdownAt(const QString &text, int index, bool keepSelection)
{
    if (text.isEmpty()) {
        return;
    }
    // A cursor on the selection follows the insertion (one at the index moves after the text).
    const TextRange selection = selectedRange();
    QTextCursor kept(document());
    kept.setPosition(selection.location);
    kept.setPosition(selection.end(), QTextCursor::KeepAnchor);
    index = std::clamp(index, 0, int(string().size()));
    insertText(text, TextRange{index, 0});
    if (keepSelection) {
        setSelectedRange(TextRange{kept.selectionStart(), kept.selectionEnd() - kept.selectionStart()});
    }
}

void KPLMDTextView::showImageUploadingInfoMsg()
{
    showMsgInfoWithMsg(KPLLocalizedString(QStringLiteral("Uploading ...")));
}

void KPLMDTextView::showNoUploadAccountAlert()
{
    if (SharedServices *services = owners().services) {
        services->alertPresenter()->alertWithMessage(KPLLocalizedString(QStringLiteral("Error:")),
                              KPLLocalizedString(QStringLiteral(
                                  "External markdown document can't Paste the image. You can go to Preferences - "
                                  "Publishing to add a Images Upload service, the image will auto upload When you Paste.")));
    }
}

void KPLMDTextView::showInsertionErrors(const QStringList &failures)
{
    if (failures.isEmpty()) {
        return;
    }
    if (SharedServices *services = owners().services) {
        services->alertPresenter()->alertWithMessage(KPLLocalizedString(QStringLiteral("Error:")), failures.join(QLatin1Char('\n')));
    }
}

void KPLMDTextView::beginTransfer()
{
    ++m_pendingTransfers;
}

void KPLMDTextView::endTransfer()
{
    if (m_pendingTransfers > 0 && --m_pendingTransfers == 0) {
        emit transfersDidFinish();
    }
}

// ---- Files ---------------------------------------------------------------------------------------------

bool KPLMDTextView::doCopyFilesInLibrary(const QStringList &paths, int characterIndex, bool isFixDrag)
{
    KPLDocument *doc = theDoc();
    if (!doc || isReadOnly()) {
        return false;
    }
    KPLImagesUploadServiceItemPtr account;
    if (doc->checkDocumentIsAutoUploadImages(&account)) {
        if (!account) {
            showNoUploadAccountAlert();
            return false;
        }
        return uploadFiles(paths, characterIndex, isFixDrag, account);
    }

    const KPLMediaFilePlacement::Location location = KPLMediaFilePlacement::locationForDocument(doc);
    if (!location.canStore()) {
        // No media folder: the paths as lines, in their order, at the one fixed index.
        if (paths.isEmpty()) {
            return false;
        }
        const int index = fixDragLocationCharacterIndex(characterIndex);
        QString lines;
        for (const QString &path : paths) {
            lines += path + QLatin1Char('\n');
        }
        insertMarkdownAt(lines, index, false);
        postAddAttachmentNotification();
        return true;
    }

    if (doc->isLibraryDocument()) {
        setupDocMediaLibPath();
    }
    const int index = isFixDrag ? fixDragLocationCharacterIndex(characterIndex) : characterIndex;
    QString markdown;
    QStringList failures;
    bool stored = false;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            continue;
        }
        QString name = completeBaseName(path);
        name.replace(QLatin1Char('('), QLatin1Char('-'));
        name.replace(QLatin1Char(')'), QLatin1Char('-'));
        name.replace(QLatin1Char('&'), QLatin1Char('-'));
        const QString extension = lowerExtension(path);
        const QString fileName = extension.isEmpty() ? name : name + QLatin1Char('.') + extension;
        const KPLMediaFilePlacement::Result placed =
            KPLMediaFilePlacement::placeFile(path, fileName, location.mediaFolderPath(), location.root);
        if (!placed.ok) {
            failures << QStringLiteral("%1: %2").arg(path, placed.error);
            continue;
        }
        stored = true;
        const QString target = KPLMediaFilePlacement::linkTarget(location.relativePath(placed.fileName));
        const QString text = linkTextOfFileName(name);
        if (isImageExtension(extension)) {
            markdown += QStringLiteral("![%1](%2)\n").arg(text, target);
        } else {
            markdown += QStringLiteral("[%1](%2)").arg(text, target);
        }
    }
    if (!markdown.isEmpty()) {
        insertMarkdownAt(markdown, index, false);
    }
    if (stored) {
        scrollRangeToVisible(TextRange{std::min(index, int(string().size())), 0});
        postAddAttachmentNotification();
    }
    showInsertionErrors(failures);
    return stored;
}

bool KPLMDTextView::uploadFiles(const QStringList &paths, int index, bool isFixDrag,
                                const KPLImagesUploadServiceItemPtr &account)
{
    SharedServices *services = owners().services;
    KPLImagesUploadManagerPtr uploader = services ? services->makeImagesUploadManager(account) : nullptr;
    if (!uploader) {
        showNoUploadAccountAlert();
        return false;
    }
    auto batch = std::make_shared<UploadBatch>();
    batch->uploader = uploader;
    QList<QByteArray> contents;
    QStringList failures;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isDir() || !isImageExtension(lowerExtension(path))) {
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            failures << QStringLiteral("%1: %2").arg(path, file.errorString());
            continue;
        }
        QString name = completeBaseName(path);
        name.replace(QLatin1Char('('), QLatin1Char('-'));
        name.replace(QLatin1Char(')'), QLatin1Char('-'));
        name.replace(QLatin1Char('&'), QLatin1Char('_'));
        batch->names << name;
        batch->files << info.fileName();
        contents << file.readAll();
    }
    if (isFixDrag) {
        index = fixDragLocationCharacterIndex(index);
    }
    showInsertionErrors(failures);
    if (batch->names.isEmpty()) {
        return false;
    }
    batch->cursor = QTextCursor(document());
    batch->cursor.setPosition(std::clamp(index, 0, int(string().size())));
    batch->urls.resize(batch->names.size());
    batch->errors.resize(batch->names.size());
    batch->pending = int(batch->names.size());
    showImageUploadingInfoMsg();
    QPointer<KPLMDTextView> self(this);
    for (int i = 0; i < batch->names.size(); ++i) {
        beginTransfer();
        uploader->uploadImageWithData(contents[i], batch->files[i], [self, batch, i](const QString &url, const QString &error) {
            if (url.isEmpty()) {
                batch->errors[i] = error.isEmpty() ? QStringLiteral("no address came back") : error;
            } else {
                batch->urls[i] = url;
            }
            if (--batch->pending > 0) {
                if (self) {
                    self->endTransfer();
                }
                return;
            }
            batch->uploader.reset();
            if (!self) {
                return;
            }
            self->hideMsgInfoWithMsg();
            QString markdown;
            QStringList failed;
            for (int k = 0; k < batch->names.size(); ++k) {
                if (!batch->urls[k].isEmpty()) {
                    markdown += QStringLiteral("![%1](%2)\n").arg(batch->names[k], batch->urls[k]);
                } else {
                    failed << QStringLiteral("%1: %2").arg(batch->files[k], batch->errors[k]);
                }
            }
            self->insertMarkdownAt(markdown, batch->cursor.position(), false);
            self->showInsertionErrors(failed);
            self->endTransfer();
        });
    }
    return true;
}

// ---- Image objects --------------------------------------------------------------------------------------

void KPLMDTextView::pasteTheObject(const QImage &image, KPLPictrueType type)
{
    if (!image.isNull()) {
        pasteImageObject(image, nullptr, type, selectedRange().location);
    }
}

void KPLMDTextView::pasteTheObject(const QByteArray &data, KPLPictrueType type)
{
    if (!data.isEmpty()) {
        pasteImageObject(QImage(), &data, type, selectedRange().location);
    }
}

void KPLMDTextView::pasteImageObject(const QImage &image, const QByteArray *data, KPLPictrueType type, int index)
{
    KPLDocument *doc = theDoc();
    if (!doc || isReadOnly()) {
        return;
    }
    QByteArray bytes;
    if (data) {
        bytes = *data;
    } else {
        bytes = type == KPLPictrueTypePNG ? pngForStoring(image) : ImageExt::convertImageToJpegImageData(image);
    }
    const QString extension = data ? extensionOfType(type)
                                   : (type == KPLPictrueTypePNG ? QStringLiteral("png") : QStringLiteral("jpg"));
    KPLImagesUploadServiceItemPtr account;
    if (doc->checkDocumentIsAutoUploadImages(&account)) {
        if (!account) {
            showNoUploadAccountAlert();
            return;
        }
        SharedServices *services = owners().services;
        KPLImagesUploadManagerPtr uploader = services ? services->makeImagesUploadManager(account) : nullptr;
        if (!uploader || bytes.isEmpty()) {
            showNoUploadAccountAlert();
            return;
        }
        const QString fileName = QStringLiteral("%1.%2").arg(nowDateUUID()).arg(extension);
        auto cursor = std::make_shared<QTextCursor>(document());
        cursor->setPosition(std::clamp(index, 0, int(string().size())));
        showImageUploadingInfoMsg();
        beginTransfer();
        QPointer<KPLMDTextView> self(this);
        // The uploader is kept by its own completion until that has run.
        auto keep = std::make_shared<KPLImagesUploadManagerPtr>(uploader);
        uploader->uploadImageWithData(bytes, fileName, [self, cursor, keep, fileName](const QString &url, const QString &error) {
            keep->reset();
            if (!self) {
                return;
            }
            self->hideMsgInfoWithMsg();
            if (url.isEmpty()) {
                self->showInsertionErrors({QStringLiteral("%1: %2").arg(fileName, error.isEmpty() ? QStringLiteral("no address came back") : error)});
            } else {
                self->insertMarkdownAt(QStringLiteral("![](%1)\n").arg(url), cursor->position(), true);
            }
            self->endTransfer();
        });
        return;
    }

    if (!KPLMediaFilePlacement::locationForDocument(doc).canStore()) {
        return;
    }
    QString alt;
    if (!data) {
        bool scaled = false;
        const QSizeF best = ImageExt::sizeOfImageBestSize(image, &scaled);
        if (scaled) {
            alt = QStringLiteral("-w%1").arg(qint64(best.width()));
        }
    }
    if (bytes.isEmpty()) {
        showInsertionErrors({KPLLocalizedString(QStringLiteral("The image could not be encoded."))});
        return;
    }
    storeImageBytes(bytes, extension, alt, index);
}

void KPLMDTextView::storeImageBytes(const QByteArray &bytes, const QString &extension, const QString &alt, int index)
{
    KPLDocument *doc = theDoc();
    if (!doc) {
        return;
    }
    if (doc->isLibraryDocument()) {
        setupDocMediaLibPath();
    } else {
        setupExternalMediaPath();
    }
    const KPLMediaFilePlacement::Location location = KPLMediaFilePlacement::locationForDocument(doc);
    const QString fileName = QStringLiteral("%1.%2").arg(nowDateUUID()).arg(extension);
    const KPLMediaFilePlacement::Result placed =
        KPLMediaFilePlacement::placeData(bytes, fileName, location.mediaFolderPath(), location.root);
    if (!placed.ok) {
        showInsertionErrors({QStringLiteral("%1: %2").arg(fileName, placed.error)});
        return;
    }
    const QString target = KPLMediaFilePlacement::linkTarget(location.relativePath(placed.fileName));
    insertMarkdownAt(QStringLiteral("![%1](%2)\n").arg(alt, target), index, true);
}

// ---- Downloads ------------------------------------------------------------------------------------------

void KPLMDTextView::downloadImage(const QUrl &url, std::function<void(const QByteArray &)> done)
{
    beginTransfer();
    if (!isWebURL(url)) {
        QMetaObject::invokeMethod(this, [this, done] {
            done({});
            endTransfer();
        }, Qt::QueuedConnection);
        return;
    }
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
    }
    QNetworkReply *reply = KPLLimitedDownload::get(m_network, url, kMaxDownloadBytes, kDownloadTimeoutMs);
    connect(reply, &QNetworkReply::finished, this, [this, reply, done = std::move(done)] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QByteArray data;
        if (reply->error() == QNetworkReply::NoError && !KPLLimitedDownload::isTooLarge(reply) && status >= 200 &&
            status < 300) {
            data = reply->readAll();
            if (data.size() > kMaxDownloadBytes || QImage::fromData(data).isNull()) {
                data.clear();
            }
        }
        done(data);
        endTransfer();
    });
}

// ---- Drops ----------------------------------------------------------------------------------------------

bool KPLMDTextView::handleFileDrop(const QList<QUrl> &urls, int index)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        paths << url.toLocalFile();
    }
    const bool inserted = doCopyFilesInLibrary(paths, index, true);
    if (inserted) {
        postAddAttachmentNotification();
    }
    return inserted;
}

bool KPLMDTextView::performDragWithDraggingInfo(const QMimeData *data, int index)
{
    if (!data || isReadOnly() || data->hasFormat(kKPL_LIB_DOC_PASTEBOARD_TYPE)) {
        return false;
    }
    const QUrl address = webAddress(data);
    if (data->hasImage() && !address.isEmpty()) {
        // An image dragged out of a web page.
        QString extension = lowerExtension(address.path());
        if (data->hasFormat(kMimeGif)) {
            extension = QStringLiteral("gif");
        } else if (data->hasFormat(kMimePng)) {
            extension = QStringLiteral("png");
        } else if (data->hasFormat(kMimeJpeg)) {
            extension = QStringLiteral("jpg");
        }
        if (extension == QLatin1String("gif")) {
            showMsgInfoWithMsg(KPLLocalizedString(QStringLiteral("Downloading...")));
            auto cursor = std::make_shared<QTextCursor>(document());
            cursor->setPosition(fixDragLocationCharacterIndex(index));
            QPointer<KPLMDTextView> self(this);
            downloadImage(address, [self, cursor](const QByteArray &bytes) {
                if (!self) {
                    return;
                }
                self->hideMsgInfoWithMsg();
                if (!bytes.isEmpty()) {
                    self->pasteImageObject(QImage(), &bytes, KPLPictrueTypeGIF, cursor->position());
                    self->postAddAttachmentNotification();
                }
            });
            postAddAttachmentNotification();
            return true;
        }
        const QImage image = imageOf(data);
        if (image.isNull()) {
            return false;
        }
        pasteImageObject(image, nullptr, extension == QLatin1String("png") ? KPLPictrueTypePNG : KPLPictrueTypeJPEG,
                         fixDragLocationCharacterIndex(index));
        postAddAttachmentNotification();
        return true;
    }
    const QList<QUrl> files = localFileURLs(data);
    if (!files.isEmpty()) {
        return handleFileDrop(files, index);
    }
    if (hasPlainText(data)) {
        insertMarkdownAt(data->text(), fixDragLocationCharacterIndex(index), false);
        return true;
    }
    return false;
}

// ---- Pastes ---------------------------------------------------------------------------------------------

void KPLMDTextView::pasteMimeData(const QMimeData *data)
{
    if (!data || isReadOnly() || data->hasFormat(kKPL_LIB_DOC_PASTEBOARD_TYPE)) {
        return;
    }
    const QList<QUrl> files = localFileURLs(data);
    if (!files.isEmpty()) {
        // Files copied in a file manager: existing files are inserted, other paths as text.
        QStringList existing;
        QStringList others;
        for (const QUrl &url : files) {
            const QFileInfo info(url.toLocalFile());
            if (info.exists() && !info.isDir()) {
                existing << info.filePath();
            } else {
                others << url.toLocalFile();
            }
        }
        if (!others.isEmpty()) {
            insertText(others.join(QLatin1Char('\n')));
        }
        if (!existing.isEmpty()) {
            const TextRange selection = selectedRange();
            if (doCopyFilesInLibrary(existing, selection.end(), false)) {
                postAddAttachmentNotification();
            }
        }
        return;
    }
    const QImage image = imageOf(data);
    const QUrl address = webAddress(data);
    if (!image.isNull()) {
        const QString extension = address.isEmpty() ? QString() : lowerExtension(address.path());
        if (extension == QLatin1String("gif")) {
            const int index = selectedRange().location;
            auto cursor = std::make_shared<QTextCursor>(document());
            cursor->setPosition(index);
            QPointer<KPLMDTextView> self(this);
            downloadImage(address, [self, cursor, image](const QByteArray &bytes) {
                if (!self) {
                    return;
                }
                if (bytes.isEmpty()) {
                    self->pasteImageObject(image, nullptr, KPLPictrueTypeJPEG, cursor->position());
                } else {
                    self->pasteImageObject(QImage(), &bytes, KPLPictrueTypeGIF, cursor->position());
                }
                self->postAddAttachmentNotification();
            });
            return;
        }
        pasteTheObject(image, extension == QLatin1String("png") ? KPLPictrueTypePNG : KPLPictrueTypeJPEG);
        postAddAttachmentNotification();
        return;
    }
    if (hasPlainText(data)) {
        insertText(smartInsertText(data->text(), selectedRange()));
        return;
    }
    if (!address.isEmpty()) {
        const QString extension = lowerExtension(address.path());
        KPLPictrueType type = KPLPictrueTypeJPEG;
        if (extension == QLatin1String("gif")) {
            type = KPLPictrueTypeGIF;
        } else if (extension == QLatin1String("png")) {
            type = KPLPictrueTypePNG;
        } else if (extension != QLatin1String("jpg") && extension != QLatin1String("jpeg")) {
            insertText(address.path());
            return;
        }
        const int index = selectedRange().location;
        auto cursor = std::make_shared<QTextCursor>(document());
        cursor->setPosition(index);
        QPointer<KPLMDTextView> self(this);
        downloadImage(address, [self, cursor, type, address](const QByteArray &bytes) {
            if (!self) {
                return;
            }
            if (bytes.isEmpty()) {
                self->insertMarkdownAt(address.path(), cursor->position(), true);
                return;
            }
            self->pasteImageObject(QImage(), &bytes, type, cursor->position());
            self->postAddAttachmentNotification();
        });
        return;
    }
}

void KPLMDTextView::paste(QObject *)
{
    pasteMimeData(QGuiApplication::clipboard()->mimeData());
}

void KPLMDTextView::pasteToPNG(QObject *)
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    const QImage image = data ? imageOf(data) : QImage();
    if (image.isNull()) {
        return;
    }
    pasteTheObject(image, KPLPictrueTypePNG);
    postAddAttachmentNotification();
}

void KPLMDTextView::pasteToPainText(QObject *)
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || isReadOnly()) {
        return;
    }
    if (hasPlainText(data)) {
        insertText(smartInsertText(data->text(), selectedRange()));
    } else if (data->hasHtml()) {
        QTextDocument html;
        html.setHtml(data->html());
        insertText(html.toPlainText());
    }
}

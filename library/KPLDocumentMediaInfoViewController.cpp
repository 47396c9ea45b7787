/*
 * Turns one document's media folder into rows of widgets and carries out the commands of their
 * buttons. A new library or document runs setupUIData(), which lists and sorts the folder,
 * rebuilds the rows, starts the thumbnail jobs and then announces the new height. The list of
 * items is the shared state: m_thumbLabels follows it index by index, so a change of its entries
 * or order has to be followed by rebuildRows(). List and widgets are touched on the main thread
 * only; a pool thread gets a path and hands back an image.
 */
#include "library/KPLDocumentMediaInfoViewController.h"
#include "library/KPLDocumentInfoViewController.h"

#include "editor/KPLEditorViewController.h"
#include "app/KPLAlertPresenter.h"
#include "app/LibraryRegistry.h"
#include "app/SharedServices.h"
#include "core/LocalizedStrings.h"
#include "platform/NotificationCenter.h"
#include "platform/Trash.h"
#include "platform/UrlOpener.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QStringDecoder>
#include <QStyle>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kThumbBox = 60;

// The name with its percent escapes decoded; unchanged when an escape is malformed or the
// bytes are no UTF-8.
QString decodePercentEscapes(const QString &name)
{
    if (!name.contains(QLatin1Char('%'))) {
        return name;
    }
    // Works on bytes because one character may take several escapes: "caf%C3%A9.png" first yields
    // the bytes C3 A9 and only the UTF-8 decoding below makes "é" of them.
    const QByteArray utf8 = name.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '%') {
            out.append(utf8[i]);
            continue;
        }
        // One bad escape returns the whole name undecoded: "100%" ends too early, and "a%20b%zz"
        // keeps its "%20" as well.
        if (i + 2 >= utf8.size() || !isxdigit(uchar(utf8[i + 1])) || !isxdigit(uchar(utf8[i + 2]))) {
            return name;
        }
        out.append(char(QByteArray::fromHex(utf8.mid(i + 1, 2)).at(0)));
        // Decoded bytes are not looked at again, so "%2520" gives "%20" and not a space.
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The conversion to QString is what runs the decoder, so it has to come before hasError().
    // "%FF" fails there and is returned as it was.
    const QString decoded = decoder(out);
    return decoder.hasError() ? name : decoded;
}

QString withoutExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last extension goes: "a.tar.gz" gives "a.tar". A dot in first place does not count,
    // so ".hidden" stays whole instead of becoming empty.
    return dot > 0 ? name.left(dot) : name;
}

QString escapeLinkText(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        // The backslash is escaped too, or one already in the name would act on the character
        // after it: "a[1]" becomes "a\[1\]".
        if (c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('\\')) {
            out.append(QLatin1Char('\\'));
        }
        out.append(c);
    }
    return out;
}

QIcon fileIcon(const QString &path)
{
    static const QFileIconProvider provider;
    QIcon icon = provider.icon(QFileInfo(path));
    if (icon.isNull()) {
        icon = QApplication::style()->standardIcon(QFileInfo(path).isDir() ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
    }
    return icon;
}

} // namespace

KPLDocumentMediaInfoViewController::KPLDocumentMediaInfoViewController(QWidget *parent) : QWidget(parent)
{
    m_lbGroupTitle = new QLabel(KPLLocalizedString(QStringLiteral("Media & Attachment")), this);
    QFont font = m_lbGroupTitle->font();
    font.setBold(true);
    m_lbGroupTitle->setFont(font);
    m_lbGroupTitle->setFixedHeight(kTitleHeight);
    m_lbGroupTitle->setContentsMargins(12, 0, 12, 0);
    m_rows = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_lbGroupTitle);
    layout->addWidget(m_rows);
    layout->addStretch(1);
}

KPLDocumentMediaInfoViewController::~KPLDocumentMediaInfoViewController() = default;

AppDelegate *KPLDocumentMediaInfoViewController::appDelegate() const
{
    return m_app.orRunningApplication();
}

void KPLDocumentMediaInfoViewController::setAppDelegate(AppDelegate *app)
{
    m_app = app;
}

// Both values are stored before the listing, which reads them through mediaFolderPath(). A call
// with unchanged values lists the folder again and starts its thumbnails over.
void KPLDocumentMediaInfoViewController::setupDataWithLibURL(const QUrl &libURL, qint64 docUUID)
{
    m_libURL = libURL;
    m_docUUID = docUUID;
    setupUIData();
}

// Empty without a library or with id 0, which leaves the section with no rows. Without a registry
// the docs folder is taken as <library>/docs, so library /notes and document 42 give
// /notes/docs/media/42.
QString KPLDocumentMediaInfoViewController::mediaFolderPath() const
{
    if (m_libURL.isEmpty() || m_docUUID == 0) {
        return {};
    }
    LibraryRegistry *libraries = AppOwners::of(appDelegate()).libraries;
    const QUrl docs = libraries ? libraries->libraryModeDocsURLByLibURL(m_libURL)
                                : QUrl::fromLocalFile(QDir(m_libURL.toLocalFile()).filePath(QStringLiteral("docs")));
    return QDir::cleanPath(docs.toLocalFile() + QStringLiteral("/media/") + QString::number(m_docUUID));
}

// Has to agree with the fixed heights set in the constructor and rebuildRows(): three files give 3
// x 70 + 30 = 240, an empty list 30 for the title.
double KPLDocumentMediaInfoViewController::viewContentHeight() const
{
    return double(float(m_mediaFileListsArray.size()) * float(kRowHeight) + float(kTitleHeight));
}

void KPLDocumentMediaInfoViewController::setupUIData()
{
    // Makes thumbnail results still under way stale. They return without lowering
    // m_pendingThumbnails, which is why that counter can go straight to 0 here.
    ++m_listing;
    m_pendingThumbnails = 0;
    m_mediaFileListsArray.clear();
    m_safeFolder.clear();
    const QString folder = mediaFolderPath();
    const QFileInfo folderInfo(folder);
    if (!folder.isEmpty() && folderInfo.isDir()) {
        // The folder counts only where it really lies inside the library's docs folder.
        const QString canonical = folderInfo.canonicalFilePath();
        const QString docs = QFileInfo(QFileInfo(folder).absolutePath() + QStringLiteral("/..")).canonicalFilePath();
        // The added slash ends the comparison at a folder boundary: with docs at /notes/docs, a
        // path under /notes/docs-old does not match. An empty `docs` is ruled out first, as the
        // prefix would then be "/" and match any absolute Unix path.
        if (!docs.isEmpty() && canonical.startsWith(docs + QLatin1Char('/'))) {
            m_safeFolder = canonical;
        }
        const QStringList names =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &name : names) {
            KPLLibraryMediaItem item = KPLLibraryMediaItem::initWithRealPath(folder + QLatin1Char('/') + name, folder);
            // The entries are still listed in this case, but marked unreadable so that
            // startThumbnails() passes them over; mayActOn() refuses them because m_safeFolder is
            // empty.
            if (m_safeFolder.isEmpty()) {
                item.isReadable = false;
            }
            m_mediaFileListsArray.append(item);
        }
        // Entries without a file number count as 0 and come first; the stable sort keeps equal
        // ones in the order of entryList().
        std::stable_sort(m_mediaFileListsArray.begin(), m_mediaFileListsArray.end(),
                         [](const KPLLibraryMediaItem &a, const KPLLibraryMediaItem &b) {
                             return a.systemFileNumber.value_or(0) < b.systemFileNumber.value_or(0);
                         });
    }
    rebuildRows();
    startThumbnails();
    // Posted last, so that an observer asking for viewContentHeight() gets the height of the new
    // list.
    NotificationCenter::defaultCenter().post(kKPLLibraryInfoPanelHeightDidChangedNotification, this);
}

void KPLDocumentMediaInfoViewController::startThumbnails()
{
    QPointer<KPLDocumentMediaInfoViewController> self(this);
    const quint64 listing = m_listing;
    for (const KPLLibraryMediaItem &item : std::as_const(m_mediaFileListsArray)) {
        if (!item.isPicture || !item.isReadable) {
            continue;
        }
        ++m_pendingThumbnails;
        const QString path = item.realPath;
        QThreadPool::globalInstance()->start([self, listing, path] {
            const QImage thumb = KPLLibraryMediaItem::imgThumbnailWithPath(path);
            // The result goes to the application object, which lives on the main thread, and not
            // to the section, which may be gone by then. `self` is tested there, on the thread
            // that deletes widgets, so it cannot vanish between test and use.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, listing, path, thumb] {
                    if (!self || self->m_listing != listing) {
                        return;
                    }
                    // Counted down even when no image could be made, and the signal below follows
                    // too, so a waiter is not held up by an unreadable picture.
                    --self->m_pendingThumbnails;
                    // Searched by path because a deletion may have moved the rows: once row 0 is
                    // gone, the picture that was row 2 is row 1.
                    for (int row = 0; row < self->m_mediaFileListsArray.size(); ++row) {
                        KPLLibraryMediaItem &entry = self->m_mediaFileListsArray[row];
                        if (entry.realPath == path && !thumb.isNull()) {
                            entry.displayImage = thumb;
                            if (row < self->m_thumbLabels.size()) {
                                self->m_thumbLabels[row]->setPixmap(QPixmap::fromImage(thumb));
                            }
                        }
                    }
                    emit self->thumbnailsChanged();
                },
                Qt::QueuedConnection);
        });
    }
}

void KPLDocumentMediaInfoViewController::rebuildRows()
{
    while (QLayoutItem *child = m_rowsLayout->takeAt(0)) {
        delete child->widget();
        delete child;
    }
    // The labels belonged to the old rows, so their pointers must be dropped before a late
    // thumbnail could use one.
    m_thumbLabels.clear();
    const QLocale locale;
    for (int row = 0; row < m_mediaFileListsArray.size(); ++row) {
        const KPLLibraryMediaItem &item = m_mediaFileListsArray.at(row);
        auto *line = new QWidget(m_rows);
        line->setFixedHeight(kRowHeight);
        auto *box = new QHBoxLayout(line);
        box->setContentsMargins(12, 5, 8, 5);
        auto *thumb = new QLabel(line);
        thumb->setFixedSize(kThumbBox, kThumbBox);
        thumb->setAlignment(Qt::AlignCenter);
        // mediaPathDelete() rebuilds the rows without a new listing, so thumbnails that have
        // already arrived are taken from the items; the others show a file icon until theirs
        // comes.
        if (!item.displayImage.isNull()) {
            thumb->setPixmap(QPixmap::fromImage(item.displayImage));
        } else {
            thumb->setPixmap(fileIcon(item.realPath).pixmap(32, 32));
        }
        thumb->setScaledContents(false);
        m_thumbLabels.append(thumb);
        box->addWidget(thumb);

        auto *texts = new QVBoxLayout;
        auto *name = new QLabel(item.fileName, line);
        name->setToolTip(item.fileName);
        name->setMinimumWidth(20);
        texts->addWidget(name);
        auto *commands = new QHBoxLayout;
        commands->setSpacing(2);
        auto *size = new QLabel(item.fileSize ? locale.formattedDataSize(*item.fileSize) : QString(), line);
        commands->addWidget(size, 1);
        const struct {
            QStyle::StandardPixmap icon;
            const char *tip;
            bool (KPLDocumentMediaInfoViewController::*command)(int);
        } buttons[] = {
            {QStyle::SP_FileLinkIcon, "Copy Path", &KPLDocumentMediaInfoViewController::mediaPathCopy},
            {QStyle::SP_FileDialogDetailedView, "Copy Markdown Link",
             &KPLDocumentMediaInfoViewController::mediaPathMarkdownCopy},
            {QStyle::SP_DirOpenIcon, "Show in Files", &KPLDocumentMediaInfoViewController::showMediaInFinder},
            {QStyle::SP_TrashIcon, "Move to Trash", &KPLDocumentMediaInfoViewController::mediaPathDelete},
        };
        const QString path = item.realPath;
        for (const auto &spec : buttons) {
            auto *button = new QToolButton(line);
            button->setAutoRaise(true);
            button->setIcon(style()->standardIcon(spec.icon));
            button->setToolTip(KPLLocalizedString(QString::fromLatin1(spec.tip)));
            const auto command = spec.command;
            // The row is looked up when clicked: the list may have changed since.
            connect(button, &QToolButton::clicked, this, [this, path, command] {
                for (int at = 0; at < m_mediaFileListsArray.size(); ++at) {
                    if (m_mediaFileListsArray.at(at).realPath == path) {
                        (this->*command)(at);
                        return;
                    }
                }
            });
            commands->addWidget(button);
        }
        texts->addLayout(commands);
        box->addLayout(texts, 1);
        m_rowsLayout->addWidget(line);
    }
    m_rows->setFixedHeight(int(m_mediaFileListsArray.size()) * kRowHeight);
}

bool KPLDocumentMediaInfoViewController::mayActOn(int row) const
{
    if (row < 0 || row >= m_mediaFileListsArray.size() || m_safeFolder.isEmpty()) {
        return false;
    }
    // The entry itself must still be a direct entry of the folder (a link is acted on as the
    // link, never as what it points at).
    const QFileInfo entry(m_mediaFileListsArray.at(row).realPath);
    // A folder that has vanished gives an empty string here, which cannot equal m_safeFolder,
    // known to be non-empty by now. isSymLink() is asked as well because exists() follows a link
    // and is false when the target is missing.
    const QString parent = QFileInfo(entry.absolutePath()).canonicalFilePath();
    return parent == m_safeFolder && (entry.exists() || entry.isSymLink());
}

QString KPLDocumentMediaInfoViewController::pathCopyText(qint64 docUUID, const QString &fileName)
{
    // The name goes in with the last arg(), so a "%1" left in it stays plain text. Document 42 and
    // "a%20b.png" give "media/42/a b.png".
    return QStringLiteral("media/%1/%2").arg(docUUID).arg(decodePercentEscapes(fileName));
}

// For document 42 the picture "a b.png" gives "![a b](media/42/a%20b.png)". Unlike in
// pathCopyText(), escapes in the name are not decoded: "a%20b.png" is linked as "a%2520b.png",
// which decodes to the real file name.
QString KPLDocumentMediaInfoViewController::markdownCopyText(qint64 docUUID, const QString &fileName, bool isPicture)
{
    const QString link = QStringLiteral("[%1](media/%2/%3)")
                             .arg(escapeLinkText(withoutExtension(fileName)))
                             .arg(docUUID)
                             .arg(QString::fromLatin1(QUrl::toPercentEncoding(fileName)));
    return isPicture ? QLatin1Char('!') + link : link;
}

bool KPLDocumentMediaInfoViewController::mediaPathCopy(int row)
{
    if (!mayActOn(row)) {
        return false;
    }
    QGuiApplication::clipboard()->setText(pathCopyText(m_docUUID, m_mediaFileListsArray.at(row).fileName));
    return true;
}

bool KPLDocumentMediaInfoViewController::mediaPathMarkdownCopy(int row)
{
    if (!mayActOn(row)) {
        return false;
    }
    const KPLLibraryMediaItem &item = m_mediaFileListsArray.at(row);
    QGuiApplication::clipboard()->setText(markdownCopyText(m_docUUID, item.fileName, item.isPicture));
    return true;
}

bool KPLDocumentMediaInfoViewController::showMediaInFinder(int row)
{
    if (!mayActOn(row)) {
        return false;
    }
    return UrlOpener::reveal(m_mediaFileListsArray.at(row).realPath);
}

// Removes the one row without listing the folder again. m_listing stays the same, so thumbnails
// under way still reach the remaining rows; one for the removed file finds no row but still lowers
// the counter.
bool KPLDocumentMediaInfoViewController::mediaPathDelete(int row)
{
    if (!mayActOn(row)) {
        return false;
    }
    const KPLLibraryMediaItem item = m_mediaFileListsArray.at(row);
    SharedServices *services = AppOwners::of(appDelegate()).services;
    QString reason;
    // Without services the test stops at its first half: nothing is moved and no alert is shown.
    if (!services || !Trash::moveToTrash(item.realPath, &reason)) {
        // The file is still there, so its row stays.
        if (services) {
            // Name and reason go into a single arg() call, so a "%2" within the file name is not
            // replaced by the reason.
            services->alertPresenter()->showErrorAlertWithMessage(
                KPLLocalizedString(QStringLiteral("%1 could not be moved to the Trash: %2")).arg(item.fileName, reason),
                window());
        }
        return false;
    }
    m_mediaFileListsArray.removeAt(row);
    rebuildRows();
    const QString docPath = QDir(m_libURL.toLocalFile()).filePath(QStringLiteral("docs/%1.md").arg(m_docUUID));
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Both are posted once list and rows are up to date. The first carries the URL of the
    // document's own Markdown file, not of the media file that went.
    center.post(kKPLHighlightDocumentNowNotification, nullptr, {{QStringLiteral("url"), QUrl::fromLocalFile(docPath)}});
    center.post(kKPLLibraryInfoPanelHeightDidChangedNotification, this);
    return true;
}

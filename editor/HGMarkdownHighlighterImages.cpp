// Inline images of the highlighter: placing, reusing and removing picture attachments.
#include "editor/HGMarkdownHighlighter.h"

#include "editor/KPLMDTextView.h"
#include "editor/KPLPictrueTextAttachment.h"
#include "editor/KPLPictureTextAttachmentHandler.h"
#include "editor/KPLImageLinkScanner.h"

#include "app/KPLDocument.h"
#include "core/MyPreferences.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

constexpr int kThumbnailWidth = 360;

// Storage edits: one undo step marked as an image step, which the text view undoes and redoes
// together with the user's step before it (no step at all when there is none before it), with the
// document's modified state and change count kept as they were.
class StorageEdit
{
public:
    StorageEdit(QTextDocument *document, KPLDocument *owner)
        : m_document(document), m_owner(owner), m_cursor(document)
    {
        m_wasModified = document->isModified();
        m_hadUndo = document->isUndoAvailable();
        m_before = document->availableUndoSteps();
        if (m_owner) {
            m_owner->beginStorageOnlyEdit();
        }
        m_cursor.beginEditBlock();
    }
    ~StorageEdit()
    {
        m_cursor.endEditBlock();
        if (!m_hadUndo) {
            m_document->clearUndoRedoStacks(QTextDocument::UndoStack);
        } else {
            KPLPictrueTextAttachment::markImageUndoStep(m_document, m_before);
        }
        if (m_document->isModified() != m_wasModified) {
            m_document->setModified(m_wasModified);
        }
        if (m_owner) {
            m_owner->endStorageOnlyEdit();
        }
    }
    StorageEdit(const StorageEdit &) = delete;
    StorageEdit &operator=(const StorageEdit &) = delete;

    void remove(int position)
    {
        m_cursor.setPosition(position);
        m_cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        m_cursor.removeSelectedText();
    }
    void insert(int position, const QTextCharFormat &format)
    {
        m_cursor.setPosition(position);
        m_cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
    }

private:
    QTextDocument *m_document;
    QPointer<KPLDocument> m_owner;
    QTextCursor m_cursor;
    bool m_wasModified = false;
    bool m_hadUndo = false;
    int m_before = 0;
};

struct PlacedAttachment {
    int position;
    std::shared_ptr<KPLPictrueTextAttachment> attachment;
};

QList<PlacedAttachment> pictureAttachments(QTextDocument *document, const QString &text)
{
    QList<PlacedAttachment> found;
    for (qsizetype i = text.indexOf(QChar::ObjectReplacementCharacter); i >= 0;
         i = text.indexOf(QChar::ObjectReplacementCharacter, i + 1)) {
        if (auto attachment = KPLPictrueTextAttachment::at(document, int(i))) {
            found.append({int(i), std::move(attachment)});
        }
    }
    return found;
}

// The link's path with its percent escapes decoded; empty when they do not decode.
QString decodedPath(const QString &path)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(path.toUtf8());
    const QString decoded = QString::fromUtf8(bytes);
    if (decoded.contains(QChar::ReplacementCharacter) && !path.contains(QChar::ReplacementCharacter)) {
        return {};
    }
    return decoded;
}

bool isInside(const QString &canonical, const QString &root)
{
    return !root.isEmpty() && (canonical == root || canonical.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/')));
}

} // namespace

void HGMarkdownHighlighter::checkPicAttachmentCell(KPLPictureTextAttachmentCell *cell, const QString &alt) const
{
    if (!cell) {
        return;
    }
    const QByteArray bytes = alt.toUtf8();
    qint64 number = 0;
    qint64 unit = 1;
    bool suffix = false;
    for (qsizetype i = bytes.size() - 1; i >= 0; --i) {
        const char c = bytes.at(i);
        if (c >= '0' && c <= '9') {
            if (i == 0) {
                break; // digits only: no suffix
            }
            number += qint64(c - '0') * unit;
            if (number > 9000000 || unit > 9000000) {
                break;
            }
            unit *= 10;
            continue;
        }
        static const char letters[] = "lcmrw";
        static const quint64 alignments[] = {0, 1, 1, 2, 3};
        const char *letter = number >= 1 ? std::strchr(letters, c) : nullptr;
        if (letter && c != '\0') {
            cell->setImageSetingWidth(number);
            cell->setImageAlignment(alignments[letter - letters]);
            suffix = true;
        }
        break;
    }
    if (!suffix) {
        cell->setImageAlignment(3);
        cell->setImageSetingWidth(0);
    }
    if (m_isLocalPictrueAsTumbnail) {
        cell->setImageSetingWidth(kThumbnailWidth);
    }
}

void HGMarkdownHighlighter::clearTextViewImages()
{
    QTextDocument *document = textStorage();
    if (!document) {
        return;
    }
    for (const PlacedAttachment &placed : pictureAttachments(document, m_textView->string())) {
        if (placed.attachment->attachmentCell()) {
            placed.attachment->attachmentCell()->removeUIView();
        }
    }
}

void HGMarkdownHighlighter::placeInlineImages()
{
    if (m_textView) {
        QString text = m_textView->string();
        placeInlineImages(text);
    }
}

void HGMarkdownHighlighter::placeInlineImages(QString &text)
{
    if (!m_textView || !m_mediaURL.isValid() || m_mediaURL.path().isEmpty()) {
        return;
    }
    QTextDocument *document = textStorage();
    if (!document) {
        return;
    }
    if (m_pictureHandlerView != m_textView) {
        if (!m_pictureHandler) {
            m_pictureHandler = new KPLPictureTextAttachmentHandler(this);
        }
        m_textView->registerTextObjectHandler(KPLPictrueTextAttachment::ObjectType, m_pictureHandler);
        m_pictureHandlerView = m_textView;
    }
    if (text.size() < 6) {
        clearTextViewImages();
        return;
    }
    // A storage edit now would clear Redo: the images wait until the user edits again.
    if (document->isRedoAvailable()) {
        return;
    }
    const qint64 picSpace = m_isDisableIndentMarkdownTitle ? 10 : 68;
    const bool show = MyPreferences::sharedInstance()->isShowLocalPictrueInEditor();
    KPLDocument *owner = m_textView->theDoc();
    std::optional<StorageEdit> edit;
    auto editing = [&]() -> StorageEdit & {
        if (!edit) {
            edit.emplace(document, owner);
        }
        return *edit;
    };

    // Images that go: all of them with the setting off, else those whose link or file changed.
    // The rest stay where they are, at positions of `text` once the gone ones are out.
    QList<PlacedAttachment> placed = pictureAttachments(document, text);
    QList<int> gone;
    qsizetype kept = 0;
    for (qsizetype i = 0; i < placed.size(); ++i) {
        const KPLPictrueTextAttachment &a = *placed[i].attachment;
        const int position = placed[i].position;
        const int length = int(a.markdownText().size());
        const bool stale = !show || !QFileInfo::exists(a.pictrueFullPath()) || position < length
            || QStringView(text).mid(position - length, length) != a.markdownText();
        if (stale) {
            if (a.attachmentCell()) {
                a.attachmentCell()->removeUIView();
            }
            gone.append(position);
        } else {
            placed[kept++] = {position - int(gone.size()), placed[i].attachment};
        }
    }
    placed.resize(kept);
    for (int i = 0; i < gone.size(); ++i) {
        editing().remove(gone[i] - i);
    }
    if (!gone.isEmpty()) {
        edit.reset();
        text = m_textView->string();
    }
    if (!show) {
        return;
    }
    auto placedAt = [&placed](int position) -> const std::shared_ptr<KPLPictrueTextAttachment> * {
        const auto it = std::lower_bound(placed.cbegin(), placed.cend(), position,
                                         [](const PlacedAttachment &p, int at) { return p.position < at; });
        return it != placed.cend() && it->position == position ? &it->attachment : nullptr;
    };

    QString root = m_imageRootFolder;
    if (root.isEmpty()) {
        m_textView->documentBaseFolder(&root);
    }
    if (root.isEmpty()) {
        root = m_mediaURL.toLocalFile();
    }
    root = QFileInfo(root).canonicalFilePath();
    const QString media = m_mediaURL.toLocalFile();

    // A caret in view stays in view when images appear above or around it (a picture pasted at
    // the end of the text pushes the caret down by its height).
    const auto caretLine = [this] { return m_textView->lineFragmentRect(m_textView->selectedRange().end()); };
    const bool caretShown = m_textView->visibleRect().intersects(caretLine());
    int inserted = 0;
    bool anyMatch = false;
    int from = 0;
    const int textLength = int(text.size());
    while (from < textLength) {
        const KPLImageLinkScanner::Link match = KPLImageLinkScanner::next(text, from);
        if (!match.found) {
            break;
        }
        anyMatch = true;
        from = match.end;
        const QString alt = text.mid(match.altStart, match.altLength());
        const int end = match.end + inserted;

        // An image already shown right after its link (or one character further on).
        const std::shared_ptr<KPLPictrueTextAttachment> *existing = nullptr;
        if (match.end < textLength) {
            existing = placedAt(match.end);
            if (!existing && match.end + 1 != textLength) {
                existing = placedAt(match.end + 1);
            }
        }
        if (existing) {
            if (!alt.isEmpty()) {
                checkPicAttachmentCell((*existing)->attachmentCell().get(), alt);
            }
            continue;
        }

        const QString path = KPLDocument::fetchRealImgPath(text.mid(match.targetStart, match.targetLength()));
        if (path.isEmpty() || path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://"))) {
            continue;
        }
        const QString decoded = decodedPath(path);
        if (decoded.isEmpty()) {
            continue;
        }
        const QString full = QDir::cleanPath(media + QLatin1Char('/') + decoded);
        const QFileInfo info(full);
        if (!info.isFile() || !isInside(info.canonicalFilePath(), root)) {
            continue;
        }
        QImageReader reader(full);
        reader.setDecideFormatFromContent(true);
        const QSize size = reader.canRead() ? reader.size() : QSize();
        if (!size.isValid() || size.isEmpty()) {
            continue;
        }
        auto cell = std::make_shared<KPLPictureTextAttachmentCell>();
        cell->setImgSize(size);
        cell->setPicSpace(picSpace);
        auto attachment = std::make_shared<KPLPictrueTextAttachment>();
        attachment->setMarkdownText(text.mid(match.start, match.end - match.start));
        attachment->setPictrueFullPath(full);
        attachment->setAttachmentCell(cell);
        checkPicAttachmentCell(cell.get(), alt);
        editing().insert(end, KPLPictrueTextAttachment::format(attachment));
        ++inserted;
        ++m_inlineImagesCreated;
    }
    edit.reset();
    if (inserted > 0) {
        text = m_textView->string();
        if (caretShown && !m_textView->visibleRect().contains(caretLine())) {
            m_textView->scrollRangeToVisible(TextRange{m_textView->selectedRange().end(), 0});
        }
    }
    if (!anyMatch) {
        clearTextViewImages();
    }
}

#pragma once

#include "editor/KPLPictureTextAttachmentCell.h"

#include <QMetaType>
#include <QString>
#include <QTextCharFormat>

#include <memory>

class QTextDocument;

// An inline image of the editor: the attachment of one U+FFFC character that follows the image's
// Markdown in the text. The character carries the attachment in its object format; the text
// layout measures and draws it through KPLPictureTextAttachmentHandler.
class KPLPictrueTextAttachment
{
public:
    // The object type and the format property of picture attachments.
    static constexpr int ObjectType = QTextFormat::UserObject + 16;
    static constexpr int AttachmentProperty = QTextFormat::UserProperty + 160;

    // The image's Markdown as written, ending right before the attachment character.
    QString markdownText() const { return m_markdownText; }
    void setMarkdownText(const QString &text) { m_markdownText = text; }
    // The image file's absolute path.
    QString pictrueFullPath() const { return m_pictrueFullPath; }
    void setPictrueFullPath(const QString &path) { m_pictrueFullPath = path; }
    const std::shared_ptr<KPLPictureTextAttachmentCell> &attachmentCell() const { return m_cell; }
    void setAttachmentCell(std::shared_ptr<KPLPictureTextAttachmentCell> cell) { m_cell = std::move(cell); }

    // The format of an attachment character carrying `attachment`.
    static QTextCharFormat format(const std::shared_ptr<KPLPictrueTextAttachment> &attachment);
    // The picture attachment of a format; null for any other format or object.
    static std::shared_ptr<KPLPictrueTextAttachment> fromFormat(const QTextFormat &format);
    // The picture attachment of the character at `position`; null when there is none.
    static std::shared_ptr<KPLPictrueTextAttachment> at(QTextDocument *document, int position);

    // Undo steps that only placed or removed inline images. Such a step is undone together with
    // the user's step before it, and redone with it. States are the document's undo positions
    // (availableUndoSteps); `before` is the one before the step just made.
    static void markImageUndoStep(QTextDocument *document, int before);
    static bool isImageUndoStepEndingAt(QTextDocument *document, int state);
    static bool isImageUndoStepStartingAt(QTextDocument *document, int state);

private:
    QString m_markdownText;
    QString m_pictrueFullPath;
    std::shared_ptr<KPLPictureTextAttachmentCell> m_cell;
};

Q_DECLARE_METATYPE(std::shared_ptr<KPLPictrueTextAttachment>)

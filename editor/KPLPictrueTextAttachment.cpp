#include "KPLPictrueTextAttachment.h"

#include <QTextBlock>
#include <QTextDocument>

QTextCharFormat KPLPictrueTextAttachment::format(const std::shared_ptr<KPLPictrueTextAttachment> &attachment)
{
    QTextCharFormat f;
    f.setObjectType(ObjectType);
    f.setProperty(AttachmentProperty, QVariant::fromValue(attachment));
    return f;
}

std::shared_ptr<KPLPictrueTextAttachment> KPLPictrueTextAttachment::fromFormat(const QTextFormat &format)
{
    if (format.objectType() != ObjectType) {
        return nullptr;
    }
    return format.property(AttachmentProperty).value<std::shared_ptr<KPLPictrueTextAttachment>>();
}

std::shared_ptr<KPLPictrueTextAttachment> KPLPictrueTextAttachment::at(QTextDocument *document, int position)
{
    if (!document || position < 0 || position >= document->characterCount() - 1
        || document->characterAt(position) != QChar::ObjectReplacementCharacter) {
        return nullptr;
    }
    const QTextBlock block = document->findBlock(position);
    const int offset = position - block.position();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (offset >= fragment.position() - block.position()
            && offset < fragment.position() - block.position() + fragment.length()) {
            return fromFormat(fragment.charFormat());
        }
    }
    return nullptr;
}

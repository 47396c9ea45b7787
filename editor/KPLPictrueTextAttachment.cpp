#include "editor/KPLPictrueTextAttachment.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QPoint>

#include <algorithm>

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
    // A block's fragments lie end to end: one position lookup, then their lengths.
    int start = -1;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (start < 0) {
            start = fragment.position();
        }
        const int end = start + fragment.length();
        if (position >= start && position < end) {
            return fromFormat(fragment.charFormat());
        }
        start = end;
    }
    return nullptr;
}

namespace {

const char *const kImageStepsProperty = "vornImageUndoSteps";
const char *const kImageStepsWatched = "vornImageUndoStepsWatched";

// Each image step as the undo state before it and after it (a step may hold several commands).
QList<QPoint> imageSteps(QTextDocument *document)
{
    return document->property(kImageStepsProperty).value<QList<QPoint>>();
}

// Steps that end above `top` were dropped (a new edit truncated Redo, or the stacks were cleared):
// their numbers now belong to other commands.
void pruneImageSteps(QTextDocument *document, int top)
{
    QList<QPoint> steps = imageSteps(document);
    steps.removeIf([top](const QPoint &s) { return s.y() > top; });
    document->setProperty(kImageStepsProperty, QVariant::fromValue(steps));
}

} // namespace

void KPLPictrueTextAttachment::markImageUndoStep(QTextDocument *document, int before)
{
    if (!document || !document->isUndoAvailable()) {
        return;
    }
    if (!document->property(kImageStepsWatched).toBool()) {
        document->setProperty(kImageStepsWatched, true);
        QObject::connect(document, &QTextDocument::undoCommandAdded, document, [document] {
            pruneImageSteps(document, document->availableUndoSteps() - 1);
        });
    }
    const int after = document->availableUndoSteps();
    pruneImageSteps(document, before);
    QList<QPoint> steps = imageSteps(document);
    steps.append(QPoint(before, after));
    document->setProperty(kImageStepsProperty, QVariant::fromValue(steps));
}

bool KPLPictrueTextAttachment::isImageUndoStepEndingAt(QTextDocument *document, int state)
{
    if (!document || state <= 0) {
        return false;
    }
    const QList<QPoint> steps = imageSteps(document);
    return std::any_of(steps.begin(), steps.end(), [state](const QPoint &s) { return s.y() == state; });
}

bool KPLPictrueTextAttachment::isImageUndoStepStartingAt(QTextDocument *document, int state)
{
    if (!document) {
        return false;
    }
    const QList<QPoint> steps = imageSteps(document);
    return std::any_of(steps.begin(), steps.end(), [state](const QPoint &s) { return s.x() == state; });
}

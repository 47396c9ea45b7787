#include "app/QueuedFilePanel.h"

#include "platform/Dispatch.h"

void QueuedFilePanel::runSavePanel(QWidget *, const SaveOptions &options, SaveCompletion completion)
{
    m_savesShown.append(options);
    const QString answer = m_saveAnswers.isEmpty() ? QString() : m_saveAnswers.takeFirst();
    Dispatch::mainAsync([completion, answer] {
        if (completion) {
            completion(answer);
        }
    });
}

void QueuedFilePanel::runOpenPanel(QWidget *, const OpenOptions &options, OpenCompletion completion)
{
    m_opensShown.append(options);
    const QStringList answer = m_openAnswers.isEmpty() ? QStringList() : m_openAnswers.takeFirst();
    Dispatch::mainAsync([completion, answer] {
        if (completion) {
            completion(answer);
        }
    });
}

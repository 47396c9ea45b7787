#pragma once

#include "app/FilePanelInterface.h"

#include <QList>
#include <QStringList>

// A stand-in for the panels that answers from queues filled beforehand, for tests and the
// developer tool. Each panel takes the next answer of its kind (an empty answer cancels; with no
// answer left it cancels too) and answers from the event loop, as a real panel would after the
// user closed it. It records what each panel was asked.
class QueuedFilePanel : public FilePanelInterface
{
public:
    void queueSaveAnswer(const QString &path) { m_saveAnswers.append(path); }
    void queueOpenAnswer(const QStringList &paths) { m_openAnswers.append(paths); }

    void runSavePanel(QWidget *window, const SaveOptions &options, SaveCompletion completion) override;
    void runOpenPanel(QWidget *window, const OpenOptions &options, OpenCompletion completion) override;

    // What the save panels were asked, in order.
    const QList<SaveOptions> &savePanelsShown() const { return m_savesShown; }
    const QList<OpenOptions> &openPanelsShown() const { return m_opensShown; }

private:
    QStringList m_saveAnswers;
    QList<QStringList> m_openAnswers;
    QList<SaveOptions> m_savesShown;
    QList<OpenOptions> m_opensShown;
};

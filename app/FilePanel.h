#pragma once

#include "app/FilePanelInterface.h"

// The program's save and open panels: file dialogs opened with open() as window-modal sheets on
// the given window. The save panel asks before answering a file that exists.
class FilePanel : public FilePanelInterface
{
public:
    void runSavePanel(QWidget *window, const SaveOptions &options, SaveCompletion completion) override;
    void runOpenPanel(QWidget *window, const OpenOptions &options, OpenCompletion completion) override;
};

#pragma once

#include <QDialog>

#include <functional>

// The window of an upload sheet: window-modal, opened with open(). Escape and the window's close
// button ask the sheet to cancel instead of closing the window; the window that began the sheet
// ends it when the sheet posts its notification.
class KPLUploadSheetDialog : public QDialog
{
    Q_OBJECT
public:
    explicit KPLUploadSheetDialog(std::function<void()> cancel, QWidget *parent = nullptr);
    void reject() override;

private:
    std::function<void()> m_cancel;
};

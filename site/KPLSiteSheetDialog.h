#pragma once

#include <QDialog>

#include <functional>

// The window of a site dialog shown as a sheet: window-modal, opened with open(). Escape and the
// close button press the dialog's Cancel instead of closing the window; the pane that began the
// sheet ends it.
class KPLSiteSheetDialog : public QDialog
{
    Q_OBJECT
public:
    explicit KPLSiteSheetDialog(std::function<void()> cancel, QWidget *parent = nullptr);
    void reject() override;
    // Ends the sheet (the pane's call).
    void endSheet(int returnCode) { QDialog::done(returnCode); }

private:
    std::function<void()> m_cancel;
};

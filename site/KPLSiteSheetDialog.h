#pragma once

#include <QDialog>

#include <functional>

class QFormLayout;
class QLineEdit;
class QPushButton;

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

    // A titled text box row of `form`; the label and box are named for the translation pass.
    QLineEdit *addTextRow(QFormLayout *form, const char *labelName, const char *fieldName);
    // Lays out `form` above Cancel and OK (OK the default), which call `cancel` and `ok`.
    void setContent(QFormLayout *form, QPushButton **cancelButton, QPushButton **okButton, std::function<void()> cancel,
                    std::function<void()> ok);

private:
    std::function<void()> m_cancel;
};

#pragma once

#include <QPointer>
#include <QWebEngineView>

class WebPage;

// The table builder's web view. Its key equivalents (Ctrl standing for the Command key) call the
// page's table functions:
//   Ctrl+U add a row, Ctrl+I add a column, Ctrl+[ remove the row, Ctrl+] remove the column,
//   Ctrl+J/K/L align the column left/centre/right, Ctrl+Return insert the table, Escape (with any
//   modifiers) close the builder.
// A key that calls a function is consumed; others reach the page. Pasting into a cell inserts the
// clipboard's plain text only.
class KPLTableBuilderWebView : public QWebEngineView
{
    Q_OBJECT
public:
    explicit KPLTableBuilderWebView(QWidget *parent = nullptr);

    // Calls the page function of the key, if any; true when the key was consumed.
    bool performKeyEquivalent(int key, Qt::KeyboardModifiers modifiers);
    // The page function call of a key ("addNewTableRow()", "alignTableColumnWith('r')"), or empty.
    static QString functionForKey(int key, Qt::KeyboardModifiers modifiers);

    // Inserts `text` at the page's caret as typed text.
    void pasteAsPlainText(const QString &text);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchFocusProxy();
    QPointer<QWidget> m_watched;
};

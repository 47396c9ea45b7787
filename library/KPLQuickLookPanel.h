#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

class KPLQuickLookPanel;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;

// Whoever hands files to the preview panel answers its questions: how many items there are and
// which file each one is. Control begins when the panel is shown for this source (the source may
// then set the current item) and ends when another source takes the panel or the source goes.
class KPLQuickLookPanelDataSource
{
public:
    virtual ~KPLQuickLookPanelDataSource();
    virtual int numberOfPreviewItemsInPreviewPanel(KPLQuickLookPanel *panel) = 0;
    virtual QUrl previewPanelPreviewItemAtIndex(KPLQuickLookPanel *panel, int index) = 0;
    virtual void beginPreviewPanelControl(KPLQuickLookPanel *panel) {}
    virtual void endPreviewPanelControl(KPLQuickLookPanel *panel) {}
};

// A small preview window shared by the whole application: shows one file at a time (an image, the
// pages of a PDF, the start of a text file, else the file's icon and name); the arrow keys move
// through the source's items and Escape or Space closes it. It never opens a file.
class KPLQuickLookPanel : public QWidget
{
    Q_OBJECT

public:
    static KPLQuickLookPanel *sharedPreviewPanel();
    // True when the shared panel exists and is shown.
    static bool sharedPreviewPanelExists();

    // Takes control for the source (ending the previous source's control), reloads the items and
    // brings the panel to the front. The current item is the one the source chose while control
    // began, else the first.
    void showForDataSource(KPLQuickLookPanelDataSource *source);
    // Drops the source (when it is destroyed); the panel closes when the source was the current one.
    void dataSourceWillGoAway(KPLQuickLookPanelDataSource *source);
    KPLQuickLookPanelDataSource *dataSource() const { return m_source; }

    void reloadData();
    int numberOfItems() const { return m_count; }
    int currentPreviewItemIndex() const { return m_current; }
    void setCurrentPreviewItemIndex(int index);
    // The file of the current item; empty when there is none.
    QUrl currentPreviewItemURL() const { return m_currentURL; }
    // What the panel shows for the current item: "image", "pdf", "text" or "icon".
    QString currentPreviewKind() const { return m_kind; }

signals:
    void currentPreviewItemChanged(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    explicit KPLQuickLookPanel(QWidget *parent = nullptr);
    void showCurrentItem();

    KPLQuickLookPanelDataSource *m_source = nullptr;
    int m_count = 0;
    int m_current = -1;
    QUrl m_currentURL;
    QString m_kind;
    QLabel *m_title = nullptr;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_image = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QLabel *m_iconView = nullptr;
    QLabel *m_iconName = nullptr;
};

#pragma once

#include <QPointer>
#include <QWidget>

class KPLBaseWindowController;
class QLabel;

// The document info pane of a main window (outline, word count, document facts), docked beside
// the editor or shown in a popup. This is its frame: it knows its window and its size; the
// content comes with the info pane itself.
class KPLDocumentInfoViewController : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 270;

    explicit KPLDocumentInfoViewController(QWidget *parent = nullptr);

    KPLBaseWindowController *winCtl() const { return m_winCtl; }
    void setWinCtl(KPLBaseWindowController *controller) { m_winCtl = controller; }
    void updateUIWithDarkMode(bool dark);

private:
    QPointer<KPLBaseWindowController> m_winCtl;
    QLabel *m_title = nullptr;
};

#include "app/KPLWindowCloseKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace KPLWindowCloseKeys {

namespace {

// Escape that no control of the window took for itself (it reaches the window itself, as in a
// dialog) closes the window. A list that drops down is a window of its own: its Escape closes it
// alone.
class EscapeCloses : public QObject
{
public:
    explicit EscapeCloses(QWidget *window) : QObject(window), m_window(window) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Escape && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                m_window->close();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *m_window;
};

} // namespace

void install(QWidget *window)
{
    if (!window) {
        return;
    }
    window->installEventFilter(new EscapeCloses(window));
    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, [window] {
        // An open drop-down list or menu of the window closes first.
        if (QWidget *popup = QApplication::activePopupWidget()) {
            popup->close();
            return;
        }
        window->close();
    });
}

} // namespace KPLWindowCloseKeys

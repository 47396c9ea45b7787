#include "editor/KPLTableBuilderWebView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QPointer>
#include <QWebEnginePage>

KPLTableBuilderWebView::KPLTableBuilderWebView(QWidget *parent) : QWebEngineView(parent)
{
    setContextMenuPolicy(Qt::NoContextMenu);
}

QString KPLTableBuilderWebView::functionForKey(int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers mods = modifiers & ~Qt::KeypadModifier;
    if (key == Qt::Key_Escape) {
        return QStringLiteral("closeBuilder()");
    }
    if (mods != Qt::ControlModifier) {
        return {};
    }
    switch (key) {
    case Qt::Key_U:
        return QStringLiteral("addNewTableRow()");
    case Qt::Key_I:
        return QStringLiteral("addTableColumn()");
    case Qt::Key_BracketLeft:
        return QStringLiteral("removeTableRow()");
    case Qt::Key_BracketRight:
        return QStringLiteral("removeTableColumn()");
    case Qt::Key_J:
        return QStringLiteral("alignTableColumnWith('l')");
    case Qt::Key_K:
        return QStringLiteral("alignTableColumnWith('c')");
    case Qt::Key_L:
        return QStringLiteral("alignTableColumnWith('r')");
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("insertMarkdown()");
    default:
        return {};
    }
}

bool KPLTableBuilderWebView::performKeyEquivalent(int key, Qt::KeyboardModifiers modifiers)
{
    const QString call = functionForKey(key, modifiers);
    if (call.isEmpty()) {
        return false;
    }
    page()->runJavaScript(call + QLatin1Char(';'));
    return true;
}

void KPLTableBuilderWebView::pasteAsPlainText(const QString &text)
{
    if (text.isEmpty()) {
        return;
    }
    const QString json = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    page()->runJavaScript(QStringLiteral("document.execCommand('insertText', false, %1[0]);").arg(json));
}

bool KPLTableBuilderWebView::event(QEvent *event)
{
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished ||
        event->type() == QEvent::Show) {
        watchFocusProxy();
    }
    return QWebEngineView::event(event);
}

void KPLTableBuilderWebView::watchFocusProxy()
{
    QWidget *proxy = focusProxy();
    if (proxy && proxy != m_watched) {
        if (m_watched) {
            m_watched->removeEventFilter(this);
        }
        m_watched = proxy;
        proxy->installEventFilter(this);
    }
}

bool KPLTableBuilderWebView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watched && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Paste)) {
            if (event->type() == QEvent::KeyPress) {
                const QMimeData *data = QGuiApplication::clipboard()->mimeData();
                pasteAsPlainText(data ? data->text() : QString());
            }
            event->accept();
            return true;
        }
        if (!functionForKey(key->key(), key->modifiers()).isEmpty()) {
            // Claimed at the override so no shortcut takes it; run once, at the press.
            if (event->type() == QEvent::KeyPress) {
                performKeyEquivalent(key->key(), key->modifiers());
            }
            event->accept();
            return true;
        }
    }
    return QWebEngineView::eventFilter(watched, event);
}

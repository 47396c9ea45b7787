#include "app/KPLShortcutRecorder.h"

#include "core/LocalizedStrings.h"
#include "platform/SystemBeep.h"

#include <QKeyEvent>
#include <QLineEdit>

KPLShortcutRecorder::KPLShortcutRecorder(QWidget *parent) : QKeySequenceEdit(parent)
{
    setClearButtonEnabled(true);
    setFocusPolicy(Qt::StrongFocus);
    // The field's clear button empties the sequence; every other change is our own.
    connect(this, &QKeySequenceEdit::keySequenceChanged, this, [this](const QKeySequence &sequence) {
        if (!m_showing && sequence.isEmpty() && !m_shortcut.isNull()) {
            m_shortcut = KeyCombination();
            emit shortcutChanged(m_shortcut);
        }
    });
    // A click into the field (not its clear button) starts recording.
    if (auto *field = findChild<QLineEdit *>()) {
        field->installEventFilter(this);
    }
    updatePlaceholder();
}

KPLShortcutRecorder::~KPLShortcutRecorder()
{
    if (m_recording && m_delegate) {
        m_delegate->shortcutRecorderDidEndRecording(this);
    }
}

void KPLShortcutRecorder::setShortcut(const KeyCombination &combination)
{
    m_shortcut = combination;
    showShortcut(combination);
}

void KPLShortcutRecorder::showShortcut(const KeyCombination &combination)
{
    m_showing = true;
    setKeySequence(combination.toKeySequence());
    m_showing = false;
}

bool KPLShortcutRecorder::beginRecording()
{
    if (m_recording) {
        return true;
    }
    if (m_delegate && !m_delegate->shortcutRecorderShouldBeginRecording(this)) {
        return false;
    }
    m_recording = true;
    updatePlaceholder();
    return true;
}

void KPLShortcutRecorder::endRecording()
{
    if (!m_recording) {
        return;
    }
    m_recording = false;
    updatePlaceholder();
    if (m_delegate) {
        m_delegate->shortcutRecorderDidEndRecording(this);
    }
}

bool KPLShortcutRecorder::proposeShortcut(const KeyCombination &combination)
{
    if (combination.isNull()) {
        return false;
    }
    const bool unconditional =
        m_delegate && m_delegate->shortcutRecorderShouldUnconditionallyAllowModifiers(this, combination);
    if (!unconditional && !combination.hasCommandModifier()) {
        SystemBeep::beep();
        return false;
    }
    if (m_delegate && !m_delegate->shortcutRecorderCanRecordShortcut(this, combination)) {
        endRecording();
        return false;
    }
    m_shortcut = combination;
    showShortcut(combination);
    endRecording();
    emit shortcutChanged(combination);
    return true;
}

void KPLShortcutRecorder::clearShortcut()
{
    const bool had = !m_shortcut.isNull();
    m_shortcut = KeyCombination();
    showShortcut(m_shortcut);
    endRecording();
    if (had) {
        emit shortcutChanged(m_shortcut);
    }
}

bool KPLShortcutRecorder::event(QEvent *event)
{
    // Only while it records does the field take every key (Escape and Ctrl+W included); otherwise
    // the window's own keys work while it has the focus.
    if (event->type() == QEvent::ShortcutOverride && !m_recording) {
        return QWidget::event(event);
    }
    return QKeySequenceEdit::event(event);
}

void KPLShortcutRecorder::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (!m_recording) {
        if (modifiers == Qt::NoModifier && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
            beginRecording();
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_unknown:
    case 0:
        return;
    default:
        break;
    }
    if (modifiers == Qt::NoModifier && key == Qt::Key_Escape) {
        endRecording();
        return;
    }
    if (modifiers == Qt::NoModifier && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
        clearShortcut();
        return;
    }
    // Shift+Tab arrives as Backtab.
    proposeShortcut(KeyCombination(key == Qt::Key_Backtab ? int(Qt::Key_Tab) : key, modifiers));
}

void KPLShortcutRecorder::keyReleaseEvent(QKeyEvent *event)
{
    event->accept();
}

void KPLShortcutRecorder::mousePressEvent(QMouseEvent *event)
{
    QKeySequenceEdit::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    beginRecording();
}

bool KPLShortcutRecorder::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && watched == findChild<QLineEdit *>()) {
        setFocus(Qt::MouseFocusReason);
        beginRecording();
    }
    return QKeySequenceEdit::eventFilter(watched, event);
}

void KPLShortcutRecorder::focusOutEvent(QFocusEvent *event)
{
    endRecording();
    QKeySequenceEdit::focusOutEvent(event);
}

void KPLShortcutRecorder::updatePlaceholder()
{
    if (auto *field = findChild<QLineEdit *>()) {
        field->setPlaceholderText(KPLLocalizedString(m_recording ? QStringLiteral("Type Shortcut")
                                                                 : QStringLiteral("Record Shortcut")));
    }
}

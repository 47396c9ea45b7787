#pragma once

#include "platform/KeyCombination.h"

#include <QKeySequenceEdit>

// A shortcut recorder: a key-sequence field that holds one key combination. A click (or Space or
// Return while it has the focus) starts recording; the next key pressed with its modifiers is the
// proposed shortcut. Escape or leaving the field stops recording; Backspace or Delete while
// recording, or the clear button, clears the shortcut.
//
// Its own rule: a shortcut needs Ctrl, Alt or Meta, unless the delegate allows the combination
// without it. A proposal this rule refuses beeps and recording goes on; one the delegate refuses
// is dropped (the delegate tells the user). An accepted or cleared shortcut is shown and reported
// with `shortcutChanged`; `setShortcut` only shows one. Main thread only.
class KPLShortcutRecorder : public QKeySequenceEdit
{
    Q_OBJECT
public:
    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        // Whether recording may start (the delegate may get ready for it).
        virtual bool shortcutRecorderShouldBeginRecording(KPLShortcutRecorder *recorder) = 0;
        virtual void shortcutRecorderDidEndRecording(KPLShortcutRecorder *recorder) = 0;
        // Whether the recorder may take `combination`.
        virtual bool shortcutRecorderCanRecordShortcut(KPLShortcutRecorder *recorder,
                                                       const KeyCombination &combination) = 0;
        // Whether `combination` passes without the modifier rule.
        virtual bool shortcutRecorderShouldUnconditionallyAllowModifiers(KPLShortcutRecorder *recorder,
                                                                         const KeyCombination &combination) = 0;
    };

    explicit KPLShortcutRecorder(QWidget *parent = nullptr);
    ~KPLShortcutRecorder() override;

    void setDelegate(Delegate *delegate) { m_delegate = delegate; }
    KeyCombination shortcut() const { return m_shortcut; }
    // Shows `combination` (no report).
    void setShortcut(const KeyCombination &combination);

    bool isRecording() const { return m_recording; }
    // Starts recording unless it runs or the delegate says no; true when it runs.
    bool beginRecording();
    void endRecording();
    // What a key press does while recording: the proposal of `combination` under the rules. True
    // when it was taken.
    bool proposeShortcut(const KeyCombination &combination);
    // Clears the shortcut as the user does (reported).
    void clearShortcut();

signals:
    void shortcutChanged(const KeyCombination &combination);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showShortcut(const KeyCombination &combination);
    void updatePlaceholder();

    Delegate *m_delegate = nullptr;
    KeyCombination m_shortcut;
    bool m_recording = false;
    bool m_showing = false;
};

#pragma once

#include <QObject>

// Makes the main windows' editor links clickable while Ctrl alone is held. Watches the whole
// application's key presses and releases: a key press, or a modifier key's release, that leaves
// Ctrl alone held sets `isCommadKeyDown` and posts kKPLTheEditorLinkEnableClickableNotification (on
// every such event, also when already set); a press or release without Ctrl alone clears the flag
// and posts
// kKPLTheEditorLinkDisableClickableNotification once. The application turning inactive counts as
// such a release (the key may be let go in another program). Shift, Alt, Meta together with Ctrl do
// not count; the keypad flag is ignored.
class CommandKeyMonitor : public QObject
{
    Q_OBJECT
public:
    // Installs itself as an event filter of the application and follows its state.
    explicit CommandKeyMonitor(QObject *parent = nullptr);
    ~CommandKeyMonitor() override;

    bool isCommadKeyDown() const { return m_isCommadKeyDown; }

    // Called with the modifier state after a key event (`isPress`: a key press or a modifier key's
    // release), or with none when the application turns inactive.
    void modifiersChanged(Qt::KeyboardModifiers modifiers, bool isPress);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_isCommadKeyDown = false;
};

#pragma once

#include "platform/Settings.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class KPLPreferencePopUpButton;
class QCheckBox;
class QSpinBox;
class QWidget;
struct Notification;

// Ties one control of a preference pane to one setting:
//
// - the control shows the stored value as soon as it is bound;
// - a change the user makes is written at once (the write posts MyPreferencesDidChangeNotification);
// - every MyPreferencesDidChangeNotification of the same settings object naming the key (or one of
//   the keys added with `followKey`) shows the stored value again, so a reset or a menu toggle
//   appears at once;
// - a spin box shows a stored value outside its range clamped, without writing it back: the stored
//   value changes only when the user changes the control.
//
// Showing a value never writes. A binding may read and write through its own functions (a value
// computed from a setting, or a pane action that writes more than one key); the key then only says
// which notifications refresh the control.
//
// The binding is a child of its control and ends with it. Main thread only.
class KPLPreferenceBinding : public QObject
{
    Q_OBJECT
public:
    // How a pop-up shows its setting: the item with the stored title, tag or index.
    enum class PopUpMatch { Title, Tag, Index };

    using Reader = std::function<QVariant()>;
    using Writer = std::function<void(const QVariant &value)>;
    struct Accessors {
        Reader read;   // default: the stored value of the key
        Writer write;  // default: store the control's value under the key
    };

    // A check box and a boolean setting.
    static KPLPreferenceBinding *bindCheckBox(QCheckBox *box, const QString &key, Settings *settings = nullptr,
                                              Accessors accessors = {});
    // A spin box and an integer setting; the box accepts `minimum` to `maximum`.
    static KPLPreferenceBinding *bindSpinBox(QSpinBox *box, const QString &key, int minimum, int maximum,
                                             Settings *settings = nullptr, Accessors accessors = {});
    // A pop-up and a string (Title) or integer (Tag, Index) setting. A stored value no item
    // carries leaves the pop-up without a selection. Only the user's choice (`activated`) writes.
    static KPLPreferenceBinding *bindPopUp(KPLPreferencePopUpButton *popUp, const QString &key, PopUpMatch match,
                                           Settings *settings = nullptr, Accessors accessors = {});

    // The binding of `control` for `key`; null when none.
    static KPLPreferenceBinding *bindingOf(const QWidget *control, const QString &key = {});

    ~KPLPreferenceBinding() override;

    QString key() const { return m_key; }
    QStringList followedKeys() const { return m_keys; }
    QWidget *control() const;
    Settings *settings() const { return m_settings; }

    // Also refresh on notifications naming `key`.
    void followKey(const QString &key);
    // Shows the stored value again (after the pop-up's items were rebuilt, say).
    void refresh();
    // The value the control shows now.
    QVariant shownValue() const;

private:
    enum class Kind { CheckBox, SpinBox, PopUp };

    KPLPreferenceBinding(QWidget *control, Kind kind, const QString &key, Settings *settings, Accessors accessors);
    void observe();
    QVariant storedValue() const;
    void userChanged(const QVariant &value);
    void show(const QVariant &value);

    Kind m_kind;
    PopUpMatch m_match = PopUpMatch::Title;
    QString m_key;
    QStringList m_keys;
    QPointer<Settings> m_settings;
    Accessors m_accessors;
    QPointer<QWidget> m_control;
    bool m_showing = false;
};

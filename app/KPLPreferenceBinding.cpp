#include "app/KPLPreferenceBinding.h"

#include "app/KPLPreferencePopUpButton.h"
#include "core/MyPreferences.h"
#include "platform/NotificationCenter.h"

#include <QCheckBox>
#include <QSpinBox>

KPLPreferenceBinding *KPLPreferenceBinding::bindCheckBox(QCheckBox *box, const QString &key, Settings *settings,
                                                         Accessors accessors)
{
    auto *binding = new KPLPreferenceBinding(box, Kind::CheckBox, key, settings, std::move(accessors));
    connect(box, &QCheckBox::toggled, binding, [binding](bool on) { binding->userChanged(on); });
    binding->observe();
    return binding;
}

KPLPreferenceBinding *KPLPreferenceBinding::bindSpinBox(QSpinBox *box, const QString &key, int minimum, int maximum,
                                                        Settings *settings, Accessors accessors)
{
    auto *binding = new KPLPreferenceBinding(box, Kind::SpinBox, key, settings, std::move(accessors));
    box->setRange(minimum, maximum);
    // Typing writes once, when the editing ends, not after every digit.
    box->setKeyboardTracking(false);
    connect(box, &QSpinBox::valueChanged, binding, [binding](int value) { binding->userChanged(value); });
    binding->observe();
    return binding;
}

KPLPreferenceBinding *KPLPreferenceBinding::bindPopUp(KPLPreferencePopUpButton *popUp, const QString &key,
                                                      PopUpMatch match, Settings *settings, Accessors accessors)
{
    auto *binding = new KPLPreferenceBinding(popUp, Kind::PopUp, key, settings, std::move(accessors));
    binding->m_match = match;
    connect(popUp, &QComboBox::activated, binding, [binding, popUp](int index) {
        switch (binding->m_match) {
        case PopUpMatch::Title:
            binding->userChanged(popUp->titleOfItem(index));
            break;
        case PopUpMatch::Tag:
            binding->userChanged(popUp->tagOfItem(index));
            break;
        case PopUpMatch::Index:
            binding->userChanged(qint64(index));
            break;
        }
    });
    binding->observe();
    return binding;
}

KPLPreferenceBinding *KPLPreferenceBinding::bindingOf(const QWidget *control, const QString &key)
{
    if (!control) {
        return nullptr;
    }
    const auto bindings = control->findChildren<KPLPreferenceBinding *>(QString(), Qt::FindDirectChildrenOnly);
    for (KPLPreferenceBinding *binding : bindings) {
        if (key.isEmpty() || binding->m_key == key) {
            return binding;
        }
    }
    return nullptr;
}

KPLPreferenceBinding::KPLPreferenceBinding(QWidget *control, Kind kind, const QString &key, Settings *settings,
                                           Accessors accessors)
    : QObject(control),
      m_kind(kind),
      m_key(key),
      m_keys{key},
      m_settings(settings ? settings : MyPreferences::sharedInstance()),
      m_accessors(std::move(accessors)),
      m_control(control)
{
}

KPLPreferenceBinding::~KPLPreferenceBinding()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

QWidget *KPLPreferenceBinding::control() const
{
    return m_control;
}

void KPLPreferenceBinding::followKey(const QString &key)
{
    if (!m_keys.contains(key)) {
        m_keys << key;
    }
}

void KPLPreferenceBinding::observe()
{
    NotificationCenter::defaultCenter().addObserver(
        this, MyPreferencesDidChangeNotification, m_settings.data(), [this](const Notification &note) {
            if (m_keys.contains(note.userInfo.value(MyPreferencesChangedPropertyKey).toString())) {
                refresh();
            }
        });
    refresh();
}

QVariant KPLPreferenceBinding::storedValue() const
{
    if (m_accessors.read) {
        return m_accessors.read();
    }
    if (!m_settings) {
        return {};
    }
    switch (m_kind) {
    case Kind::CheckBox:
        return m_settings->boolForKey(m_key);
    case Kind::SpinBox:
        return m_settings->integerForKey(m_key);
    case Kind::PopUp:
        return m_match == PopUpMatch::Title ? QVariant(m_settings->stringForKey(m_key))
                                            : QVariant(m_settings->integerForKey(m_key));
    }
    return {};
}

void KPLPreferenceBinding::refresh()
{
    show(storedValue());
}

void KPLPreferenceBinding::show(const QVariant &value)
{
    if (!m_control) {
        return;
    }
    const bool wasShowing = m_showing;
    m_showing = true;
    switch (m_kind) {
    case Kind::CheckBox:
        static_cast<QCheckBox *>(m_control.data())->setChecked(value.toBool());
        break;
    case Kind::SpinBox: {
        auto *box = static_cast<QSpinBox *>(m_control.data());
        // Clamped for showing only; the stored value stays as it is.
        const qint64 stored = value.toLongLong();
        box->setValue(int(qBound(qint64(box->minimum()), stored, qint64(box->maximum()))));
        break;
    }
    case Kind::PopUp: {
        auto *popUp = static_cast<KPLPreferencePopUpButton *>(m_control.data());
        switch (m_match) {
        case PopUpMatch::Title:
            popUp->selectItemWithTitle(value.toString());
            break;
        case PopUpMatch::Tag:
            popUp->selectItemWithTag(value.toLongLong());
            break;
        case PopUpMatch::Index: {
            const qint64 index = value.toLongLong();
            const bool valid = index >= 0 && index < popUp->count() && !popUp->isSeparatorItem(int(index));
            popUp->setCurrentIndex(valid ? int(index) : -1);
            break;
        }
        }
        break;
    }
    }
    m_showing = wasShowing;
}

QVariant KPLPreferenceBinding::shownValue() const
{
    if (!m_control) {
        return {};
    }
    switch (m_kind) {
    case Kind::CheckBox:
        return static_cast<QCheckBox *>(m_control.data())->isChecked();
    case Kind::SpinBox:
        return static_cast<QSpinBox *>(m_control.data())->value();
    case Kind::PopUp: {
        auto *popUp = static_cast<KPLPreferencePopUpButton *>(m_control.data());
        switch (m_match) {
        case PopUpMatch::Title:
            return popUp->titleOfSelectedItem();
        case PopUpMatch::Tag:
            return popUp->selectedTag();
        case PopUpMatch::Index:
            return qint64(popUp->currentIndex());
        }
    }
    }
    return {};
}

void KPLPreferenceBinding::userChanged(const QVariant &value)
{
    if (m_showing) {
        return;
    }
    if (m_accessors.write) {
        m_accessors.write(value);
    } else if (m_settings) {
        switch (m_kind) {
        case Kind::CheckBox:
            m_settings->setBool(m_key, value.toBool());
            break;
        case Kind::SpinBox:
            m_settings->setInteger(m_key, value.toLongLong());
            break;
        case Kind::PopUp:
            if (m_match == PopUpMatch::Title) {
                m_settings->setString(m_key, value.toString());
            } else {
                m_settings->setInteger(m_key, value.toLongLong());
            }
            break;
        }
    }
    // Whatever the write did (a refused family, a clamped value), show what is stored now.
    refresh();
}

#include "app/KPLPreferencePopUpButton.h"

#include <QStandardItemModel>

namespace {

constexpr int kTagRole = Qt::UserRole;

} // namespace

KPLPreferencePopUpButton::KPLPreferencePopUpButton(QWidget *parent) : QComboBox(parent)
{
    // A pop-up list, not an editable field; it keeps its width when its items change.
    setEditable(false);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(12);
}

int KPLPreferencePopUpButton::addItemWithTitle(const QString &title, qint64 tag, bool enabled)
{
    const int earlier = indexOfItemWithTitle(title);
    if (earlier >= 0) {
        removeItem(earlier);
    }
    addItem(title, QVariant::fromValue(tag));
    const int index = count() - 1;
    if (!enabled) {
        setItemEnabled(index, false);
    }
    return index;
}

void KPLPreferencePopUpButton::addSeparator()
{
    insertSeparator(count());
}

void KPLPreferencePopUpButton::removeAllItems()
{
    clear();
}

QString KPLPreferencePopUpButton::titleOfItem(int index) const
{
    return isSeparatorItem(index) ? QString() : itemText(index);
}

qint64 KPLPreferencePopUpButton::tagOfItem(int index) const
{
    return isSeparatorItem(index) ? 0 : itemData(index, kTagRole).toLongLong();
}

bool KPLPreferencePopUpButton::isSeparatorItem(int index) const
{
    // QComboBox marks its separators with this role.
    return index >= 0 && index < count()
        && itemData(index, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
}

bool KPLPreferencePopUpButton::isItemEnabled(int index) const
{
    if (index < 0 || index >= count() || isSeparatorItem(index)) {
        return false;
    }
    const auto *standard = qobject_cast<const QStandardItemModel *>(model());
    const QStandardItem *item = standard ? standard->item(index) : nullptr;
    return item && item->isEnabled();
}

void KPLPreferencePopUpButton::setItemEnabled(int index, bool enabled)
{
    auto *standard = qobject_cast<QStandardItemModel *>(model());
    QStandardItem *item = standard ? standard->item(index) : nullptr;
    if (item && !isSeparatorItem(index)) {
        item->setEnabled(enabled);
    }
}

QStringList KPLPreferencePopUpButton::itemTitles() const
{
    QStringList titles;
    for (int i = 0; i < count(); ++i) {
        if (!isSeparatorItem(i)) {
            titles << itemText(i);
        }
    }
    return titles;
}

int KPLPreferencePopUpButton::indexOfItemWithTitle(const QString &title) const
{
    for (int i = 0; i < count(); ++i) {
        if (!isSeparatorItem(i) && itemText(i) == title) {
            return i;
        }
    }
    return -1;
}

int KPLPreferencePopUpButton::indexOfItemWithTag(qint64 tag) const
{
    for (int i = 0; i < count(); ++i) {
        if (!isSeparatorItem(i) && itemData(i, kTagRole).toLongLong() == tag) {
            return i;
        }
    }
    return -1;
}

bool KPLPreferencePopUpButton::selectItemWithTitle(const QString &title)
{
    const int index = indexOfItemWithTitle(title);
    setCurrentIndex(index);
    return index >= 0;
}

bool KPLPreferencePopUpButton::selectItemWithTag(qint64 tag)
{
    const int index = indexOfItemWithTag(tag);
    setCurrentIndex(index);
    return index >= 0;
}

QString KPLPreferencePopUpButton::titleOfSelectedItem() const
{
    return titleOfItem(currentIndex());
}

qint64 KPLPreferencePopUpButton::selectedTag() const
{
    return tagOfItem(currentIndex());
}

bool KPLPreferencePopUpButton::pickItemWithTitle(const QString &title)
{
    return pickItemAtIndex(indexOfItemWithTitle(title));
}

bool KPLPreferencePopUpButton::pickItemWithTag(qint64 tag)
{
    return pickItemAtIndex(indexOfItemWithTag(tag));
}

bool KPLPreferencePopUpButton::pickItemAtIndex(int index)
{
    if (!isItemEnabled(index)) {
        return false;
    }
    setCurrentIndex(index);
    Q_EMIT activated(index);
    Q_EMIT textActivated(itemText(index));
    return true;
}

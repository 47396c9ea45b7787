#include "editor/KPLEditorTabItem.h"

#include "editor/KPLEditorViewController.h"

KPLEditorTabItem::KPLEditorTabItem(QObject *parent) : QObject(parent) {}

KPLEditorTabItem::~KPLEditorTabItem()
{
    removeVC();
}

void KPLEditorTabItem::setVC(KPLEditorViewController *pane)
{
    if (m_vc == pane) {
        return;
    }
    KPLEditorViewController *previous = m_vc;
    m_vc = pane;
    if (previous) {
        previous->setDoc(nullptr);
        previous->hide();
        previous->deleteLater();
    }
}

LITabItem KPLEditorTabItem::tabItem() const
{
    return QVariant::fromValue(const_cast<KPLEditorTabItem *>(this));
}

KPLEditorTabItem *KPLEditorTabItem::fromTabItem(const LITabItem &item)
{
    return item.value<KPLEditorTabItem *>();
}

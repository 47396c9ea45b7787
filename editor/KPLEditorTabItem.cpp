/*
 * Keeps a tab's editor pane and tells which document the tab stands for: the pane's once it has
 * one, until then the untitled one. The tab bar gets the item's own pointer wrapped in a QVariant.
 */
#include "editor/KPLEditorTabItem.h"

#include "app/KPLDocument.h"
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
    // Stored before the old pane drops its document, so code reached from there already finds the
    // new pane.
    m_vc = pane;
    if (previous) {
        previous->setDoc(nullptr);
        previous->hide();
        previous->deleteLater();
    }
}

KPLDocument *KPLEditorTabItem::document() const
{
    if (m_vc && m_vc->doc()) {
        return m_vc->doc();
    }
    return m_untitledDocument.data();
}

void KPLEditorTabItem::setUntitledDocument(KPLDocument *document)
{
    m_untitledDocument = document;
}

LITabItem KPLEditorTabItem::tabItem() const
{
    return QVariant::fromValue(const_cast<KPLEditorTabItem *>(this));
}

KPLEditorTabItem *KPLEditorTabItem::fromTabItem(const LITabItem &item)
{
    return item.value<KPLEditorTabItem *>();
}

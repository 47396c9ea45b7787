#include "KPLBasePublishingWindowController.h"

#include "app/AppDelegate.h"
#include "app/KPLDocument.h"
#include "core/MyPreferences.h"

#include <QDialog>
#include <QPointer>

namespace {

// A sheet's dialog: Escape and the close button ask the controller to cancel instead of closing
// the dialog themselves; the window that began the sheet ends it.
class SheetDialog : public QDialog
{
public:
    explicit SheetDialog(KPLBasePublishingWindowController *controller) : m_controller(controller) {}
    void reject() override
    {
        if (m_controller) {
            m_controller->cancelButtonAction(nullptr);
        }
    }

private:
    QPointer<KPLBasePublishingWindowController> m_controller;
};

} // namespace

KPLBasePublishingWindowController::KPLBasePublishingWindowController(QObject *parent) : QObject(parent) {}

KPLBasePublishingWindowController::~KPLBasePublishingWindowController()
{
    delete m_window.data();
}

MyPreferences *KPLBasePublishingWindowController::prfs()
{
    if (!m_prfs) {
        m_prfs = MyPreferences::sharedInstance();
    }
    return m_prfs;
}

void KPLBasePublishingWindowController::setServiceItem(std::shared_ptr<KPLPublishingServiceItem> item)
{
    m_serviceItem = std::move(item);
}

KPLDocument *KPLBasePublishingWindowController::doc() const
{
    return m_doc.data();
}

void KPLBasePublishingWindowController::setDoc(KPLDocument *doc)
{
    m_doc = doc;
}

AppDelegate *KPLBasePublishingWindowController::appDelegate() const
{
    return AppDelegate::sharedDelegate();
}

QDialog *KPLBasePublishingWindowController::window()
{
    if (!m_window) {
        m_window = new SheetDialog(this);
        m_window->setWindowModality(Qt::WindowModal);
        windowDidLoad();
    }
    return m_window;
}

void KPLBasePublishingWindowController::cancelButtonAction(QObject *) {}

void KPLBasePublishingWindowController::windowDidLoad() {}

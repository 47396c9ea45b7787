#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <memory>

class AppDelegate;
class KPLDocument;
class KPLPublishingServiceItem;
class MyPreferences;

// The base of every publish and export sheet: the document and the account a sheet works on, and
// the sheet's window. The window is a dialog made on first use (windowDidLoad() runs then); the
// window that begins the sheet opens it window-modal and ends it when the sheet posts its
// "ButtonClicked" notification. A sheet never closes itself: Escape and the window's close button
// call cancelButtonAction().
// Main thread only.
class KPLBasePublishingWindowController : public QObject
{
    Q_OBJECT
public:
    explicit KPLBasePublishingWindowController(QObject *parent = nullptr);
    ~KPLBasePublishingWindowController() override;

    // The settings object; the shared one unless another was set.
    MyPreferences *prfs();
    void setPrfs(MyPreferences *prfs) { m_prfs = prfs; }

    // The account to publish to; the export sheets leave it empty.
    std::shared_ptr<KPLPublishingServiceItem> serviceItem() const { return m_serviceItem; }
    virtual void setServiceItem(std::shared_ptr<KPLPublishingServiceItem> item);

    // The document to publish or export; held weakly, so a closed document leaves it null.
    KPLDocument *doc() const;
    virtual void setDoc(KPLDocument *doc);

    // The application delegate.
    AppDelegate *appDelegate() const;

    // The sheet's window, made (and windowDidLoad() run) on first use.
    virtual QDialog *window();
    bool isWindowLoaded() const { return m_window != nullptr; }

    // What Cancel does; the sheets post their notification here.
    virtual void cancelButtonAction(QObject *sender = nullptr);

protected:
    // Runs once, right after the window was made: sheets build their controls here.
    virtual void windowDidLoad();

private:
    MyPreferences *m_prfs = nullptr;
    std::shared_ptr<KPLPublishingServiceItem> m_serviceItem;
    QPointer<KPLDocument> m_doc;
    QPointer<QDialog> m_window;
};

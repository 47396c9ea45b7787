/*
 * Runs a preferences pane with two lists, one of publishing accounts and one of image upload
 * accounts, plus buttons to add, edit, remove, reorder, export and import them. An add button
 * opens either a reusable dialog kept by the pane or a flow in KPLAccountSignInFlows; the result
 * goes to a service manager, and the list is then rebuilt from that manager. Row numbers tie it
 * together: row i of a list shows entry i of the matching m_servicesData or
 * m_imagesUploadServicesData, so both must be refreshed together by the update methods. Clicks
 * inside a row are turned back into a row number by walking up the widget parents. The labels,
 * lists and buttons exist only after loadView, which has to come before viewDidLoad and
 * translateUI.
 */
#include "publish/KPLPublishPreferencesViewController.h"

#include "app/SharedServices.h"
#include "publish/EvernoteSession.h"
#include "publish/EvernoteSessions.h"
#include "publish/KPLAccountSignInFlows.h"
#include "publish/KPLNewPublishingMediumWindowController.h"
#include "publish/KPLNewPublishingWizNoteWindowController.h"
#include "publish/KPLNewPublishingWordpressWindowController.h"
#include "publish/core/BlogServiceSupport.h"
#include "publish/core/KPLPublishingAccountsFile.h"
#include "publish/KPLPublishingServiceItemRowView.h"
#include "publish/KPLPublishingServiceItemView.h"
#include "publish/core/KPLPublishingServiceManager.h"
#include "app/AppOwners.h"
#include "app/FilePanelInterface.h"
#include "app/KPLAlertPresenter.h"
#include "app/KPLDialogButtonTag.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "core/MyPreferences.h"
#include "platform/Archive.h"
#include "platform/NotificationCenter.h"
#include "upload/core/KPLImagesUploadServiceManager.h"
#include "upload/KPLNewImagesUploadCustomWindowController.h"
#include "upload/KPLNewImagesUploadQiniuWindowController.h"
#include "upload/KPLNewImagesUploadUPYWindowController.h"

#include <QApplication>
#include <QDialog>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using LocalizedText::loc;

// An account list whose drags and drops the pane decides.
class AccountList : public QListWidget
{
public:
    // The pane is passed as the decision maker, not as the Qt parent; loadView parents the list to
    // the view afterwards. A list built with reorderable false keeps Qt's default of neither
    // starting nor accepting drags.
    AccountList(KPLPublishPreferencesViewController *pane, bool reorderable) : m_pane(pane)
    {
        setSelectionMode(QAbstractItemView::SingleSelection);
        setUniformItemSizes(true);
        if (reorderable) {
            setDragEnabled(true);
            setAcceptDrops(true);
            setDropIndicatorShown(true);
            setDragDropMode(QAbstractItemView::DragDrop);
            setDefaultDropAction(Qt::MoveAction);
        }
    }

protected:
    // Qt asks for this when it checks whether dragged data can be dropped here. It must be the
    // same type under which tableViewWriteRows stores the rows.
    QStringList mimeTypes() const override { return {QLatin1String(KPLPublishPreferencesViewController::kDragType)}; }
    // Turns the dragged items into row numbers and lets the pane encode them. A null result means
    // no drag starts, because Qt's item views give up when there is no data. The const_cast is
    // needed because this override is const, while the pane takes a plain list pointer to compare
    // with its own.
    QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override
    {
        QList<int> rows;
        for (QListWidgetItem *item : items) {
            rows << row(item);
        }
        return m_pane ? m_pane->tableViewWriteRows(const_cast<AccountList *>(this), rows) : nullptr;
    }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (m_pane && m_pane->tableViewValidateDrop(this, event->source())) {
            event->setDropAction(Qt::MoveAction);
            event->accept();
        } else {
            event->ignore();
        }
    }
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        // The base call comes first because it updates the drop indicator but also passes its own
        // verdict on the event. The two calls after it replace that verdict with the pane's.
        if (m_pane && m_pane->tableViewValidateDrop(this, event->source())) {
            QListWidget::dragMoveEvent(event);
            event->setDropAction(Qt::MoveAction);
            event->accept();
        } else {
            event->ignore();
        }
    }
    void dropEvent(QDropEvent *event) override
    {
        // The drop falls above the row under the pointer (after the last row below them all).
        const QModelIndex index = indexAt(event->position().toPoint());
        // Worked out for a list of three rows: a pointer in the upper half of row 1 gives 1, in
        // its lower half 2, and in the empty space below the rows 3. The target is a gap between
        // rows as they stand before the move, so it can equal count().
        int target = index.isValid() ? index.row() : count();
        if (index.isValid() && event->position().toPoint().y() > visualRect(index).center().y()) {
            ++target;
        }
        if (m_pane && m_pane->tableViewAcceptDrop(this, event->mimeData(), event->source(), target)) {
            // The pane has rebuilt the rows; nothing for the view to move itself.
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else {
            event->ignore();
        }
    }

private:
    // Turns null when the pane is destroyed. A list that is still alive then offers no drag data
    // and ignores drops instead of calling a dead pane.
    QPointer<KPLPublishPreferencesViewController> m_pane;
};

} // namespace

KPLPublishPreferencesViewController::KPLPublishPreferencesViewController(QObject *parent)
    : KPLBasePreferencesViewController(parent)
{
}

KPLPublishPreferencesViewController::~KPLPublishPreferencesViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    // The dialogs' windows may still be children of the pane's window; they go first.
    for (QObject *dialog : std::initializer_list<QObject *>{m_wordpressWC, m_wizNoteWC, m_mediumWC, m_imgUploadCustomWC,
                                                            m_imgUploadQiniuWC, m_imgUploadUPYunWC}) {
        // The dialogs are created without a parent, so the pane owns them. One that was never
        // opened is still null, and deleting null does nothing.
        delete dialog;
    }
}

QString KPLPublishPreferencesViewController::viewIdentifier() const
{
    return QStringLiteral("PublishingPreferences");
}

QIcon KPLPublishPreferencesViewController::toolbarItemImage() const
{
    return QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView);
}

QString KPLPublishPreferencesViewController::toolbarItemLabel() const
{
    return loc("Publishing");
}

// ---- Managers ---------------------------------------------------------------------------------------

void KPLPublishPreferencesViewController::setPublishingServiceManager(KPLPublishingServiceManager *manager)
{
    // Stores the manager that takes precedence over the application's own, and passes it on to
    // helpers that already exist. Helpers created later pick it up from m_publishingManager in
    // their getters, so setting it before or after the first click both work. Passing null brings
    // back the fallback in publishingServiceManager().
    m_publishingManager = manager;
    if (m_signInFlows) {
        m_signInFlows->setPublishingServiceManager(manager);
    }
    if (m_wordpressWC) {
        m_wordpressWC->setServiceManager(manager);
    }
    if (m_wizNoteWC) {
        m_wizNoteWC->setServiceManager(manager);
    }
}

void KPLPublishPreferencesViewController::setImagesUploadServiceManager(KPLImagesUploadServiceManager *manager)
{
    m_imagesManager = manager;
    // The sign-in helper is created on first use; until then there is nothing to update, and
    // signInFlows() hands over the stored manager when it creates it.
    if (m_signInFlows) {
        m_signInFlows->setImagesUploadServiceManager(manager);
    }
}

void KPLPublishPreferencesViewController::setEvernoteSessions(EvernoteSessions *sessions)
{
    m_evernoteSessions = sessions;
    // As with the managers, an existing helper is told at once and a later one receives the stored
    // value. The pane also uses these sessions itself, to log out when an Evernote account is
    // removed.
    if (m_signInFlows) {
        m_signInFlows->setEvernoteSessions(sessions);
    }
}

KPLPublishingServiceManager *KPLPublishPreferencesViewController::publishingServiceManager() const
{
    // A manager set on the pane wins; otherwise the application's is looked up afresh on each
    // call. The result is null when the application delegate yields no owners, so callers have to
    // check it.
    if (m_publishingManager) {
        return m_publishingManager;
    }
    const AppOwners owners = AppOwners::of(appDelegate());
    return owners.isEmpty() ? nullptr : owners.services->publishingServiceManager();
}

KPLImagesUploadServiceManager *KPLPublishPreferencesViewController::imagesUploadServiceManager() const
{
    // Same order as for the publishing manager: the one set on the pane, then the application's,
    // then null.
    if (m_imagesManager) {
        return m_imagesManager;
    }
    const AppOwners owners = AppOwners::of(appDelegate());
    return owners.isEmpty() ? nullptr : owners.services->imagesUploadServiceManager();
}

// ---- The view ---------------------------------------------------------------------------------------

QWidget *KPLPublishPreferencesViewController::loadView()
{
    // Creates the widgets and wires the clicks, but leaves the labels and some buttons without
    // text; translateUI fills those in. Buttons that carry a fixed service name are given it here
    // and are not touched later.
    auto *view = new QWidget;
    view->resize(640, 560);
    m_tranInstalledServices = new QLabel(view);
    m_tranClickedToAdd = new QLabel(view);
    m_tranLocalImgUploadServices = new QLabel(view);
    // Only the publishing accounts can be reordered by dragging. The pane later recognises this
    // list by comparing pointers with m_tableView, so the member must point to the list that is
    // shown.
    m_tableView = new AccountList(this, true);
    m_tableViewImageUploads = new AccountList(this, false);
    m_tableView->setParent(view);
    m_tableViewImageUploads->setParent(view);

    // Each button is parented to the view on creation, so the view deletes it and the layouts only
    // position it.
    auto button = [view](const QString &text) { return new QPushButton(text, view); };
    auto *addWordPress = button(QStringLiteral("WordPress"));
    auto *addMetaWeblog = button(QStringLiteral("MetaWeblog API"));
    auto *addWordPressCOM = button(QStringLiteral("WordPress.com"));
    auto *addBlogger = button(QStringLiteral("Blogger"));
    m_publishToMediumButton = button(QStringLiteral("Medium"));
    auto *addTumblr = button(QStringLiteral("Tumblr"));
    auto *addEvernote = button(QStringLiteral("Evernote"));
    auto *addEvernoteChina = button(QStringLiteral("印象笔记"));
    m_tranWizNoteButton = button(QString());
    m_tranCustomButton = button(QString());
    m_tranQiniuCOMButton = button(QString());
    m_tranUpyunCOMButton = button(QString());
    auto *addImgur = button(QStringLiteral("Imgur"));
    auto *addGooglePhotos = button(QStringLiteral("Google Photos"));
    m_tranBtnImport1 = button(QString());
    m_tranBtnExport1 = button(QString());

    // The handlers run only while the pane exists, because it is the context object of each
    // connection. The button is captured and passed on as the sender argument.
    connect(addWordPress, &QPushButton::clicked, this, [this, addWordPress] { addWordpressServicesAction(addWordPress); });
    connect(addMetaWeblog, &QPushButton::clicked, this, [this, addMetaWeblog] { addMetaWeblogAPIServicesAction(addMetaWeblog); });
    connect(m_publishToMediumButton, &QPushButton::clicked, this, [this] { addMediumServicesAction(m_publishToMediumButton); });
    connect(m_tranWizNoteButton, &QPushButton::clicked, this, [this] { addWizNoteServicesAction(m_tranWizNoteButton); });
    connect(m_tranCustomButton, &QPushButton::clicked, this, [this] { addImgUploadCustomAction(m_tranCustomButton); });
    connect(m_tranQiniuCOMButton, &QPushButton::clicked, this, [this] { addImgUploadQiniuAction(m_tranQiniuCOMButton); });
    connect(m_tranUpyunCOMButton, &QPushButton::clicked, this, [this] { addImgUploadUPYunAction(m_tranUpyunCOMButton); });
    connect(m_tranBtnImport1, &QPushButton::clicked, this, [this] { importServicesAction(m_tranBtnImport1); });
    connect(m_tranBtnExport1, &QPushButton::clicked, this, [this] { exportServicesAction(m_tranBtnExport1); });
    // The sign-in accounts.
    connect(addWordPressCOM, &QPushButton::clicked, this,
            [this, addWordPressCOM] { signInFlows()->addWordpressComServicesAction(addWordPressCOM); });
    // signInFlows() is called inside the handler, not while connecting, so the helper is created
    // at the first click and not when the pane is shown.
    connect(addBlogger, &QPushButton::clicked, this, [this, addBlogger] { signInFlows()->addBloggerServicesAction(addBlogger); });
    connect(addTumblr, &QPushButton::clicked, this, [this, addTumblr] { signInFlows()->addTumblrOAuthServicesAction(addTumblr); });
    connect(addEvernote, &QPushButton::clicked, this, [this, addEvernote] { signInFlows()->addEvernoteServicesAction(addEvernote); });
    connect(addEvernoteChina, &QPushButton::clicked, this,
            [this, addEvernoteChina] { signInFlows()->addEvernoteChinaServicesAction(addEvernoteChina); });
    connect(addImgur, &QPushButton::clicked, this, [this, addImgur] { signInFlows()->addImgUploadImgurAction(addImgur); });
    connect(addGooglePhotos, &QPushButton::clicked, this,
            [this, addGooglePhotos] { signInFlows()->addImgUploadGooglePhotosAction(addGooglePhotos); });

    auto *publishingButtons = new QGridLayout;
    const QList<QPushButton *> publishing{addWordPress, addMetaWeblog, addWordPressCOM, addBlogger, m_publishToMediumButton,
                                          addTumblr, addEvernote, addEvernoteChina, m_tranWizNoteButton};
    for (int i = 0; i < publishing.size(); ++i) {
        // Fills rows of five. With nine buttons, index 4 lands in row 0, column 4, index 5 starts
        // row 1, and index 8 ends up in row 1, column 3.
        publishingButtons->addWidget(publishing[i], i / 5, i % 5);
    }
    auto *imageButtons = new QHBoxLayout;
    for (QPushButton *b : {m_tranCustomButton, m_tranQiniuCOMButton, m_tranUpyunCOMButton, addImgur, addGooglePhotos}) {
        imageButtons->addWidget(b);
    }
    // The stretch after the buttons pushes them to the left; in the next row the stretch comes
    // first and pushes import and export to the right.
    imageButtons->addStretch(1);
    auto *fileButtons = new QHBoxLayout;
    fileButtons->addStretch(1);
    fileButtons->addWidget(m_tranBtnImport1);
    fileButtons->addWidget(m_tranBtnExport1);

    auto *layout = new QVBoxLayout(view);
    layout->addWidget(m_tranInstalledServices);
    // The stretch factors 3 here and 2 for the image list share out the spare height, so of 100
    // spare pixels about 60 go to the publishing accounts and 40 to the image accounts.
    layout->addWidget(m_tableView, 3);
    layout->addWidget(m_tranClickedToAdd);
    layout->addLayout(publishingButtons);
    layout->addWidget(m_tranLocalImgUploadServices);
    layout->addWidget(m_tableViewImageUploads, 2);
    layout->addLayout(imageButtons);
    layout->addLayout(fileButtons);
    return view;
}

void KPLPublishPreferencesViewController::viewDidLoad()
{
    // Needs the widgets from loadView, since translateUI uses them without null checks. The two
    // updates then fill the lists from whatever managers are available at this moment.
    translateUI();
    updateServicesListUI();
    updateImagesUploadServicesListUI();
}

void KPLPublishPreferencesViewController::translateUI()
{
    // Only replaces text, so it can run again on the same widgets without rebuilding the pane.
    m_tranInstalledServices->setText(loc("Preferences/Publishing/tranInstalledServices"));
    m_tranClickedToAdd->setText(loc("Preferences/Publishing/tranClickedToAdd"));
    m_tranLocalImgUploadServices->setText(loc("Preferences/Publishing/tranLocalImgUploadServices"));
    m_tranWizNoteButton->setText(KPLMnemonicSafe(loc("Preferences/Publishing/tranWizNoteButton")));
    m_tranQiniuCOMButton->setText(KPLMnemonicSafe(loc("Preferences/Publishing/tranQiniuCOMButton")));
    m_tranUpyunCOMButton->setText(KPLMnemonicSafe(loc("Preferences/Publishing/tranUpyunCOMButton")));
    m_tranCustomButton->setText(KPLMnemonicSafe(loc("Preferences/Publishing/tranCustomButton")));
    m_tranBtnImport1->setText(KPLMnemonicSafe(loc("Preferences/Extension/tranBtnImport1")));
    m_tranBtnExport1->setText(KPLMnemonicSafe(loc("Preferences/Extension/tranBtnExport1")));
}

QWidget *KPLPublishPreferencesViewController::window()
{
    // Null until the view has been loaded, so that asking for the window does not touch view() too
    // early. openSheet treats null as having no host and leaves the dialog's parent alone.
    return isViewLoaded() ? view()->window() : nullptr;
}

// ---- Lists ------------------------------------------------------------------------------------------

bool KPLPublishPreferencesViewController::isEditablePublishingService(quint64 code)
{
    // Decides only whether a row's edit button is enabled. Codes 11, 15 to 18 and 20 are refused:
    // 14 gives true, 15 and 18 false, 19 true and 20 false. What a click then opens is settled
    // separately by the switch in editInstalledServiceAction.
    return code != 11 && (code < 15 || code > 18) && code != 20;
}

bool KPLPublishPreferencesViewController::isEditableImagesUploadService(quint64 code)
{
    // Both ends are included, so 202, 203 and 204 pass while 201 and 205 do not.
    return code >= 202 && code <= 204;
}

namespace {

// Fills `table` with one row per account.
template <typename Item, typename Fill>
void fillTable(QListWidget *table, const QList<Item> &items, Fill fill)
{
    // Starts from nothing on each call, so rows are not matched up with earlier ones, and list
    // items, row widgets or row numbers kept from before the call must not be used after it.
    table->clear();
    for (const Item &item : items) {
        // Constructing the item with the table appends it and makes the table its owner, so the
        // rows come out in the order of `items`.
        auto *entry = new QListWidgetItem(table);
        // A list view does not size a row from the widget placed in it, so the height has to be
        // set on the item.
        entry->setSizeHint(QSize(KPLPublishingServiceItemRowView::kWidth, KPLPublishingServiceItemRowView::kHeight));
        auto *row = new KPLPublishingServiceItemRowView;
        // The cell is made a child of the row widget. cellAt finds it again through that parent
        // link, and rowOfSender climbs the same chain from a button.
        auto *cell = new KPLPublishingServiceItemView(row);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(cell);
        // Each pointer is dereferenced without a check, so the list passed in must not hold null
        // entries.
        fill(*item, cell);
        // The list takes ownership of the row widget here, together with the cell and buttons
        // inside it.
        table->setItemWidget(entry, row);
    }
}

QPixmap iconPixmap(const QImage &image)
{
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

} // namespace

void KPLPublishPreferencesViewController::updateServicesListUI()
{
    // Takes a new copy of the account list and rebuilds the rows from it, so that row numbers and
    // indexes agree again. Without a manager both become empty. The data is refreshed even before
    // the view exists; only the drawing is skipped then.
    KPLPublishingServiceManager *manager = publishingServiceManager();
    m_servicesData = manager ? manager->serviceItems() : QList<KPLPublishingServiceItemPtr>();
    if (!m_tableView) {
        return;
    }
    fillTable(m_tableView, m_servicesData, [this](const KPLPublishingServiceItem &item, KPLPublishingServiceItemView *cell) {
        cell->imageView()->setPixmap(iconPixmap(item.displayImage()));
        cell->lbServiceName()->setText(BlogServiceSupport::shownText(item.name()));
        cell->lbServiceURL()->setText(item.url());
        cell->editServiceButton()->setEnabled(isEditablePublishingService(item.serviceType()));
        QPushButton *edit = cell->editServiceButton();
        QPushButton *remove = cell->removeServiceButton();
        // The handler holds the button and not its row number. The row is looked up at click time
        // by rowOfSender, so it comes from the rows as they are then.
        connect(edit, &QPushButton::clicked, this, [this, edit] { editInstalledServiceAction(edit); });
        connect(remove, &QPushButton::clicked, this, [this, remove] { removeInstalledServiceAction(remove); });
    });
}

void KPLPublishPreferencesViewController::updateImagesUploadServicesListUI()
{
    // The same refresh for the image accounts: the data first, then the rows if the list exists.
    // It has to follow any change to that manager's accounts, or a click would act on the wrong
    // index.
    KPLImagesUploadServiceManager *manager = imagesUploadServiceManager();
    m_imagesUploadServicesData = manager ? manager->serviceItems() : QList<KPLImagesUploadServiceItemPtr>();
    if (!m_tableViewImageUploads) {
        return;
    }
    fillTable(m_tableViewImageUploads, m_imagesUploadServicesData,
              [this](const KPLImagesUploadServiceItem &item, KPLPublishingServiceItemView *cell) {
                  cell->imageView()->setPixmap(iconPixmap(item.displayImage()));
                  cell->lbServiceName()->setText(item.name());
                  cell->lbServiceURL()->setText(item.apiURL());
                  cell->editServiceButton()->setEnabled(isEditableImagesUploadService(item.serviceType()));
                  QPushButton *edit = cell->editServiceButton();
                  QPushButton *remove = cell->removeServiceButton();
                  connect(edit, &QPushButton::clicked, this, [this, edit] { editInstalledImagesUploadServiceAction(edit); });
                  connect(remove, &QPushButton::clicked, this,
                          [this, remove] { removeInstalledImagesUploadServiceAction(remove); });
              });
}

KPLPublishingServiceItemView *KPLPublishPreferencesViewController::cellAt(QListWidget *table, int row) const
{
    // Answers null for a missing table or a row outside it, so callers may pass an unchecked
    // number. A row at or past count() has no item to look up.
    if (!table || row < 0 || row >= table->count()) {
        return nullptr;
    }
    QWidget *rowView = table->itemWidget(table->item(row));
    return rowView ? rowView->findChild<KPLPublishingServiceItemView *>() : nullptr;
}

int KPLPublishPreferencesViewController::rowOfSender(QListWidget *table, QObject *sender) const
{
    // For each row, climbs from the sender through its parents until it meets that row's cell. For
    // a button in the third row, rows 0 and 1 climb to the top without a match, and row 2 matches
    // after a few steps. A null table or sender skips the loop and gives -1, which callers treat
    // as nothing to do.
    for (int row = 0; table && sender && row < table->count(); ++row) {
        const KPLPublishingServiceItemView *cell = cellAt(table, row);
        for (QObject *o = sender; o; o = o->parent()) {
            // A row without a cell cannot match by accident, because the climb stops before `o`
            // becomes null.
            if (o == cell) {
                return row;
            }
        }
    }
    return -1;
}

// ---- Dialogs ----------------------------------------------------------------------------------------

KPLNewPublishingWordpressWindowController *KPLPublishPreferencesViewController::wordpressWC()
{
    // Created on first use and then kept, so the signal is connected exactly once and a confirmed
    // dialog adds one account. The WordPress and MetaWeblog buttons share this one dialog.
    if (!m_wordpressWC) {
        m_wordpressWC = new KPLNewPublishingWordpressWindowController;
        m_wordpressWC->setServiceManager(m_publishingManager);
        connect(m_wordpressWC, &KPLNewPublishingWordpressWindowController::buttonClicked, this,
                [this](int tag, const KPLPublishingServiceItemPtr &item, const QString &password) {
                    // The password travels beside the item and reaches addPublishingAccount as its
                    // secret, which is stored before the account is added.
                    addPublishingAccount(tag, item, password, wordpressWC()->window());
                });
    }
    return m_wordpressWC;
}

KPLNewPublishingWizNoteWindowController *KPLPublishPreferencesViewController::wizNoteWC()
{
    if (!m_wizNoteWC) {
        m_wizNoteWC = new KPLNewPublishingWizNoteWindowController;
        m_wizNoteWC->setServiceManager(m_publishingManager);
        connect(m_wizNoteWC, &KPLNewPublishingWizNoteWindowController::buttonClicked, this,
                [this](int tag, const KPLPublishingServiceItemPtr &item) {
                    // This dialog's signal brings no separate secret. With std::nullopt,
                    // addPublishingAccount skips its storing step and goes straight to adding the
                    // item.
                    addPublishingAccount(tag, item, std::nullopt, wizNoteWC()->window());
                });
    }
    return m_wizNoteWC;
}

KPLNewPublishingMediumWindowController *KPLPublishPreferencesViewController::mediumWC()
{
    if (!m_mediumWC) {
        m_mediumWC = new KPLNewPublishingMediumWindowController;
        connect(m_mediumWC, &KPLNewPublishingMediumWindowController::buttonClicked, this,
                [this](int tag, const KPLPublishingServiceItemPtr &item, const QString &token) {
                    // The token takes the place of the password here and is stored under the same
                    // rule: no stored secret, no account.
                    addPublishingAccount(tag, item, token, mediumWC()->window());
                });
    }
    return m_mediumWC;
}

KPLNewImagesUploadCustomWindowController *KPLPublishPreferencesViewController::imgUploadCustomWC()
{
    if (!m_imgUploadCustomWC) {
        m_imgUploadCustomWC = new KPLNewImagesUploadCustomWindowController;
        m_imgUploadCustomWC->setServiceManager(m_imagesManager);
        // The signal belongs to the base class shared by the three image dialogs, which is why
        // their handlers look alike and end in the same addImagesUploadAccount.
        connect(m_imgUploadCustomWC, &KPLNewImagesUploadBaseWindowController::buttonClicked, this,
                [this](int tag, const KPLImagesUploadServiceItemPtr &item) {
                    addImagesUploadAccount(tag, item, imgUploadCustomWC()->window());
                });
    }
    return m_imgUploadCustomWC;
}

KPLNewImagesUploadQiniuWindowController *KPLPublishPreferencesViewController::imgUploadQiniuWC()
{
    if (!m_imgUploadQiniuWC) {
        m_imgUploadQiniuWC = new KPLNewImagesUploadQiniuWindowController;
        m_imgUploadQiniuWC->setServiceManager(m_imagesManager);
        // Connected once, at creation, like the other dialogs. The handler asks the getter for the
        // window again, which returns the existing dialog and does not create a second one.
        connect(m_imgUploadQiniuWC, &KPLNewImagesUploadBaseWindowController::buttonClicked, this,
                [this](int tag, const KPLImagesUploadServiceItemPtr &item) {
                    addImagesUploadAccount(tag, item, imgUploadQiniuWC()->window());
                });
    }
    return m_imgUploadQiniuWC;
}

KPLNewImagesUploadUPYWindowController *KPLPublishPreferencesViewController::imgUploadUPYunWC()
{
    if (!m_imgUploadUPYunWC) {
        m_imgUploadUPYunWC = new KPLNewImagesUploadUPYWindowController;
        m_imgUploadUPYunWC->setServiceManager(m_imagesManager);
        connect(m_imgUploadUPYunWC, &KPLNewImagesUploadBaseWindowController::buttonClicked, this,
                [this](int tag, const KPLImagesUploadServiceItemPtr &item) {
                    addImagesUploadAccount(tag, item, imgUploadUPYunWC()->window());
                });
    }
    return m_imgUploadUPYunWC;
}

KPLAccountSignInFlows *KPLPublishPreferencesViewController::signInFlows()
{
    if (!m_signInFlows) {
        // The helper gets a function and not a window pointer, so the window is looked up when it
        // is needed and may still be null at this point. The pane is its parent and deletes it.
        m_signInFlows = new KPLAccountSignInFlows([this] { return window(); }, this);
        // The sign-in flows do not go through the add methods below, so these two signals are how
        // the lists learn that a flow has changed the accounts.
        connect(m_signInFlows, &KPLAccountSignInFlows::servicesListChanged, this,
                &KPLPublishPreferencesViewController::updateServicesListUI);
        connect(m_signInFlows, &KPLAccountSignInFlows::imagesUploadServicesListChanged, this,
                &KPLPublishPreferencesViewController::updateImagesUploadServicesListUI);
        m_signInFlows->setPublishingServiceManager(m_publishingManager);
        m_signInFlows->setImagesUploadServiceManager(m_imagesManager);
        m_signInFlows->setEvernoteSessions(m_evernoteSessions);
    }
    return m_signInFlows;
}

void KPLPublishPreferencesViewController::openSheet(QWidget *sheet, const QString &name)
{
    m_openedDialogName = name;
    QWidget *host = window();
    if (host && sheet->parentWidget() != host) {
        // Setting a parent without flags would turn the dialog into a widget embedded in the
        // pane's window. Keeping its flags and adding Qt::Dialog leaves it a window of its own. Qt
        // hides a widget when its parent changes, which is harmless because it is shown right
        // after, and the step is skipped when the host is already the parent.
        sheet->setParent(host, sheet->windowFlags() | Qt::Dialog);
    }
    if (auto *dialog = qobject_cast<QDialog *>(sheet)) {
        dialog->setWindowModality(Qt::WindowModal);
        // open() returns at once and does not wait for the user. The outcome arrives later through
        // the dialog's buttonClicked signal.
        dialog->open();
    } else {
        sheet->setWindowModality(Qt::WindowModal);
        sheet->show();
    }
}

void KPLPublishPreferencesViewController::endSheet(QWidget *sheet, int returnCode)
{
    // Closes the window but keeps the dialog object, which is shown again next time. A plain
    // widget has no result code, so returnCode is dropped for it, and a null sheet is ignored.
    if (auto *dialog = qobject_cast<QDialog *>(sheet)) {
        dialog->done(returnCode);
    } else if (sheet) {
        sheet->hide();
    }
}

void KPLPublishPreferencesViewController::alert(const QString &text)
{
    KPLAlert alert;
    alert.messageText = loc("Error:");
    alert.informativeText = text;
    alert.buttons = {loc("OK")};
    // Uses the application's presenter when there is one and a temporary one otherwise, so errors
    // can be shown even when the pane runs without application owners.
    if (const AppOwners owners = AppOwners::of(appDelegate()); !owners.isEmpty()) {
        owners.services->alertPresenter()->runModal(alert);
    } else {
        KPLAlertPresenter().runModal(alert);
    }
}

void KPLPublishPreferencesViewController::addWordpressServicesAction(QObject *)
{
    // The dialog is reused and may still hold the account that was edited last, so it is cleared
    // before it opens for a new one. Type 1 is for this button; the MetaWeblog button sets 2 on
    // the same dialog.
    wordpressWC()->clearServiceData();
    wordpressWC()->setBlogType(1);
    openSheet(wordpressWC()->window(), QStringLiteral("wordpressWC"));
}

void KPLPublishPreferencesViewController::addMetaWeblogAPIServicesAction(QObject *)
{
    wordpressWC()->clearServiceData();
    wordpressWC()->setBlogType(2);
    openSheet(wordpressWC()->window(), QStringLiteral("wordpressWC"));
}

void KPLPublishPreferencesViewController::addWizNoteServicesAction(QObject *)
{
    // Clearing comes before opening for the same reason as with the WordPress dialog: an earlier
    // edit may have left its account in the fields.
    wizNoteWC()->clearServiceData();
    openSheet(wizNoteWC()->window(), QStringLiteral("wizNoteWC"));
}

void KPLPublishPreferencesViewController::addMediumServicesAction(QObject *)
{
    m_nowClickServiceType = KPLPublishingServiceTypeMedium;
    mediumWC()->clearServiceData();
    openSheet(mediumWC()->window(), QStringLiteral("mediumWC"));
}

void KPLPublishPreferencesViewController::addImgUploadCustomAction(QObject *)
{
    m_nowClickImageUploadServiceType = KPLImagesUploadServiceTypeCustom;
    imgUploadCustomWC()->clearServiceData();
    openSheet(imgUploadCustomWC()->window(), QStringLiteral("imgUploadCustomWC"));
}

void KPLPublishPreferencesViewController::addImgUploadQiniuAction(QObject *)
{
    m_nowClickImageUploadServiceType = KPLImagesUploadServiceTypeQiniu;
    imgUploadQiniuWC()->clearServiceData();
    openSheet(imgUploadQiniuWC()->window(), QStringLiteral("imgUploadQiniuWC"));
}

void KPLPublishPreferencesViewController::addImgUploadUPYunAction(QObject *)
{
    m_nowClickImageUploadServiceType = KPLImagesUploadServiceTypeUpYun;
    imgUploadUPYunWC()->clearServiceData();
    openSheet(imgUploadUPYunWC()->window(), QStringLiteral("imgUploadUPYunWC"));
}

// ---- Dialog results ---------------------------------------------------------------------------------

void KPLPublishPreferencesViewController::addPublishingAccount(int tag, const KPLPublishingServiceItemPtr &item,
                                                               const std::optional<QString> &secret, QWidget *sheet)
{
    // Any tag other than confirm counts as a cancel: the sheet closes with 0 and neither manager
    // nor list is touched.
    if (tag != KPLDialogButtonTagConfirm) {
        endSheet(sheet, 0);
        return;
    }
    KPLPublishingServiceManager *manager = publishingServiceManager();
    if (item && manager) {
        QString error;
        // The secret goes first, so an account is not added with its secret missing. The test is
        // whether a secret was passed, not whether it has text: an empty password is still handed
        // to storeSecret, while std::nullopt skips the step. The list needs no refresh on failure,
        // since nothing was added.
        if (secret && !manager->storeSecret(*item, *secret, &error)) {
            // Without its secret the account could not sign in: it is not added.
            endSheet(sheet, 0);
            alert(loc("The account was not added: its secret could not be stored in the keyring. %@")
                      .replace(QStringLiteral("%@"), error));
            return;
        }
        if (!manager->addServiceItem(item, &error)) {
            alert(error);
        }
    }
    // The list is read again from the manager even after a failed add, so the rows show what the
    // manager really holds.
    updateServicesListUI();
    endSheet(sheet, 1);
}

void KPLPublishPreferencesViewController::addImagesUploadAccount(int tag, const KPLImagesUploadServiceItemPtr &item,
                                                                 QWidget *sheet)
{
    if (tag != KPLDialogButtonTagConfirm) {
        endSheet(sheet, 0);
        return;
    }
    KPLImagesUploadServiceManager *manager = imagesUploadServiceManager();
    if (item && manager) {
        // The order differs from publishing accounts: here the manager stores the secret as part
        // of adding the item, so a failure is known only afterwards from the result and the add
        // has to be undone.
        const KPLImagesUploadServiceManager::SaveResult saved = manager->addServiceItem(item);
        if (saved.secretsNotStored.contains(item)) {
            // An account whose secret is lost at the next start would fail later, silently.
            manager->removeServiceItem(item);
            endSheet(sheet, 0);
            alert(loc("The account was not added: its secret could not be stored in the keyring. %@")
                      .replace(QStringLiteral("%@"), saved.secretError));
            updateImagesUploadServicesListUI();
            return;
        }
        // The secret is in place here, but the manager reports that saving failed. The user is
        // told, and the list below is still refreshed from the manager.
        if (!saved.written) {
            alert(saved.error);
        }
    }
    updateImagesUploadServicesListUI();
    endSheet(sheet, 1);
}

// ---- Editing and removal ----------------------------------------------------------------------------

void KPLPublishPreferencesViewController::editInstalledServiceAction(QObject *sender)
{
    // Finds the account through the clicked button's row. The bounds check covers -1 from
    // rowOfSender as well as a row with no entry in the data.
    const int row = rowOfSender(m_tableView, sender);
    if (row < 0 || row >= m_servicesData.size()) {
        return;
    }
    const KPLPublishingServiceItemPtr item = m_servicesData[row];
    switch (item->serviceType()) {
    case KPLPublishingServiceTypeWordPress:
    case KPLPublishingServiceTypeMetaWeblog:
        // One dialog edits both types, so the existing item is handed over in place of the
        // clearing that the add actions do.
        wordpressWC()->setServiceItem(item);
        openSheet(wordpressWC()->window(), QStringLiteral("wordpressWC"));
        break;
    case KPLPublishingServiceTypeWizNote:
        wizNoteWC()->window();
        wizNoteWC()->setServiceItem(item);
        openSheet(wizNoteWC()->window(), QStringLiteral("wizNoteWC"));
        break;
    default:
        break;
    }
}

void KPLPublishPreferencesViewController::editInstalledImagesUploadServiceAction(QObject *sender)
{
    const int row = rowOfSender(m_tableViewImageUploads, sender);
    if (row < 0 || row >= m_imagesUploadServicesData.size()) {
        return;
    }
    const KPLImagesUploadServiceItemPtr item = m_imagesUploadServicesData[row];
    // Held as the base type, because setting the item and opening the window are the same for the
    // three dialogs. The default case returns, so the pointer is set by the time it is used.
    KPLNewImagesUploadBaseWindowController *dialog = nullptr;
    QString name;
    switch (item->serviceType()) {
    case KPLImagesUploadServiceTypeCustom:
        dialog = imgUploadCustomWC();
        name = QStringLiteral("imgUploadCustomWC");
        break;
    case KPLImagesUploadServiceTypeQiniu:
        dialog = imgUploadQiniuWC();
        name = QStringLiteral("imgUploadQiniuWC");
        break;
    case KPLImagesUploadServiceTypeUpYun:
        dialog = imgUploadUPYunWC();
        name = QStringLiteral("imgUploadUPYunWC");
        break;
    default:
        return;
    }
    dialog->setServiceItem(item);
    openSheet(dialog->window(), name);
}

namespace {

bool confirmRemoval(const AppOwners &owners)
{
    KPLAlert question;
    question.messageText = loc("Delete the service?");
    question.informativeText = loc("Deleted service cannot be restored.");
    question.buttons = {loc("OK"), loc("Cancel")};
    // 0 stands for the first button, OK, and any other result means keep the account. The order of
    // the buttons above is therefore part of the logic.
    return (!owners.isEmpty() ? owners.services->alertPresenter()->runModal(question) : KPLAlertPresenter().runModal(question)) == 0;
}

} // namespace

void KPLPublishPreferencesViewController::removeInstalledServiceAction(QObject *sender)
{
    const int row = rowOfSender(m_tableView, sender);
    // The conditions run from left to right, so the question appears only for a row that exists.
    // Refusing it ends here, before anything has been changed.
    if (row < 0 || row >= m_servicesData.size() || !confirmRemoval(AppOwners::of(appDelegate()))) {
        return;
    }
    const KPLPublishingServiceItemPtr item = m_servicesData[row];
    KPLPublishingServiceManager *manager = publishingServiceManager();
    if (!manager) {
        return;
    }
    // Evernote accounts also have a live session, which is logged out before the account goes. The
    // flag picks between the two services, and a missing session is simply passed over.
    if (m_evernoteSessions && (item->serviceType() == KPLPublishingServiceTypeEvernote
                               || item->serviceType() == KPLPublishingServiceTypeEvernoteChina)) {
        const bool china = item->serviceType() == KPLPublishingServiceTypeEvernoteChina;
        if (const std::shared_ptr<EvernoteSession> session = m_evernoteSessions->session(china)) {
            session->logout();
        }
    }
    QString error;
    // An account with an empty serviceValue has no secret to delete under it. If deletion fails
    // the user is told, but the account is still removed, so a keyring problem cannot leave it
    // stuck in the list.
    if (!item->serviceValue().isEmpty() && !manager->deleteSecret(*item, &error)) {
        alert(error);
    }
    if (!manager->removeServiceItem(item, &error)) {
        alert(error);
    }
    updateServicesListUI();
}

void KPLPublishPreferencesViewController::removeInstalledImagesUploadServiceAction(QObject *sender)
{
    const int row = rowOfSender(m_tableViewImageUploads, sender);
    if (row < 0 || row >= m_imagesUploadServicesData.size() || !confirmRemoval(AppOwners::of(appDelegate()))) {
        return;
    }
    const KPLImagesUploadServiceItemPtr item = m_imagesUploadServicesData[row];
    KPLImagesUploadServiceManager *manager = imagesUploadServiceManager();
    if (!manager) {
        return;
    }
    QString error;
    // A Google Photos or Imgur account's refresh token is under its serviceValue; a Qiniu or UpYun
    // account's serviceValue is the secret itself, which the manager deletes from its own item.
    const quint64 code = item->serviceType();
    // The type is tested first because serviceValue means different things for different accounts,
    // and only for these two is it a name to look up in the store. As with publishing accounts, a
    // failure is reported and the removal goes on.
    if ((code == KPLImagesUploadServiceTypeGooglePhotos || code == KPLImagesUploadServiceTypeImgur)
        && !item->serviceValue().isEmpty()
        && !manager->secretStore().remove(QLatin1String(KPLImagesUploadServiceManager::kKeychainService),
                                          item->serviceValue(), &error)) {
        alert(error);
    }
    if (!manager->removeServiceItem(item, &error)) {
        alert(error);
    }
    updateImagesUploadServicesListUI();
}

// ---- Reordering -------------------------------------------------------------------------------------

QMimeData *KPLPublishPreferencesViewController::tableViewWriteRows(QListWidget *table, const QList<int> &rows) const
{
    // Only the publishing list may start a drag. For any other table the null result reaches the
    // list's mimeData, and no drag begins.
    if (!table || table != m_tableView) {
        return nullptr;
    }
    QVariantList indexes;
    for (const int row : rows) {
        // Stored as 64-bit values, matching the toLongLong call that reads them back in
        // tableViewAcceptDrop. The caller takes ownership of the returned data.
        indexes << qint64(row);
    }
    auto *data = new QMimeData;
    data->setData(QLatin1String(kDragType), Archive::keyedDataWithRootObject(indexes));
    return data;
}

bool KPLPublishPreferencesViewController::tableViewValidateDrop(QListWidget *table, QObject *source) const
{
    // Accepts only a drag that began in this same list. One from another application has a null
    // source and fails, which matters because the row numbers in the data mean something only for
    // this list.
    return table && table == m_tableView && source == m_tableView;
}

bool KPLPublishPreferencesViewController::tableViewAcceptDrop(QListWidget *table, const QMimeData *data, QObject *source,
                                                              int row)
{
    // Moves the dragged accounts to the gap `row`, counted before the move. With A B C D, dragging
    // row 0 to gap 3 leaves B C D and inserts at 3 - 1 = 2, giving B C A D. Dragging row 3 to gap
    // 1 needs no shift, as it lies below the gap, and gives A D B C.
    if (!tableViewValidateDrop(table, source) || !data) {
        return false;
    }
    const std::optional<QVariant> root = Archive::keyedRootObject(data->data(QLatin1String(kDragType)));
    if (!root) {
        return false;
    }
    QList<int> dragged;
    for (const QVariant &index : root->toList()) {
        bool ok = false;
        const int value = int(index.toLongLong(&ok));
        // Keeps only numbers that are valid indexes at this moment and not yet seen. A repeated or
        // outdated row is dropped, so no account can be doubled or lost.
        if (ok && value >= 0 && value < m_servicesData.size() && !dragged.contains(value)) {
            dragged << value;
        }
    }
    std::sort(dragged.begin(), dragged.end());
    int insertAt = row;
    QList<KPLPublishingServiceItemPtr> moved;
    QList<KPLPublishingServiceItemPtr> rest;
    for (int i = 0; i < m_servicesData.size(); ++i) {
        if (dragged.contains(i)) {
            moved << m_servicesData[i];
            if (i < row) {
                // Taking out an account above the gap moves the gap up by one, so the target is
                // lowered once for each such account.
                --insertAt;
            }
        } else {
            rest << m_servicesData[i];
        }
    }
    // Keeps the position within the remaining accounts, since inserting past the end of a QList is
    // not allowed. Dropping row 0 of four at gap 4 gives 3, which equals the size of `rest` and
    // means append.
    insertAt = std::clamp(insertAt, 0, int(rest.size()));
    for (qsizetype i = 0; i < moved.size(); ++i) {
        // Adding i keeps several moved accounts next to each other and in their former order; a
        // fixed position would reverse them.
        rest.insert(insertAt + i, moved[i]);
    }
    if (KPLPublishingServiceManager *manager = publishingServiceManager()) {
        manager->setServices(rest);
        QString error;
        if (!manager->saveServices(&error)) {
            alert(error);
        }
    }
    // Rebuilds the rows from the manager, whether or not saving succeeded. This is why the list's
    // dropEvent must not let Qt move or delete rows as well.
    updateServicesListUI();
    return true;
}

// ---- Export and import ------------------------------------------------------------------------------

void KPLPublishPreferencesViewController::exportServicesAction(QObject *)
{
    // Both the warning and the file panel come from the application's services, so without owners
    // or either manager nothing happens and no signal is sent. Past this check, cancelling the
    // warning, cancelling the panel and finishing the write each end in exportDidFinish.
    const AppOwners owners = AppOwners::of(appDelegate());
    KPLPublishingServiceManager *publishing = publishingServiceManager();
    KPLImagesUploadServiceManager *images = imagesUploadServiceManager();
    if (owners.isEmpty() || !publishing || !images) {
        return;
    }
    // The file opens every account for whoever has Vorn: the user says so first.
    KPLAlert warning;
    warning.messageText = loc("Export the sign-in secrets of every account?");
    warning.informativeText = loc("The file holds the passwords and sign-in tokens of all your publishing and image "
                                  "accounts. Anyone with the file and Vorn can read them: keep it safe.");
    warning.buttons = {loc("Export"), loc("Cancel")};
    // Export is the first button, so 0 means go on. Any other answer counts as a cancel and is
    // reported as false.
    if (owners.services->alertPresenter()->runModal(warning) != 0) {
        emit exportDidFinish(false);
        return;
    }
    FilePanelInterface::SaveOptions options;
    options.proposedName = QStringLiteral("Vorn Accounts.%1").arg(QLatin1String(KPLPublishingAccountsFile::kFileExtension));
    options.allowedFileTypes = {QLatin1String(KPLPublishingAccountsFile::kFileExtension)};
    options.canCreateDirectories = true;
    options.purpose = FilePanelInterface::Purpose::Settings;
    // The panel answers through a callback, which may come after the pane has been destroyed. The
    // guarded pointer is null by then and the callback returns without touching the pane.
    QPointer<KPLPublishPreferencesViewController> self(this);
    owners.services->filePanel()->runSavePanel(window(), options, [self](const QString &path) {
        if (!self) {
            return;
        }
        if (path.isEmpty()) {
            emit self->exportDidFinish(false);
            return;
        }
        // The managers are fetched again and not captured, because they may have changed or gone
        // while the panel was open. If one is missing, `written` is false and writeExport is not
        // called.
        KPLPublishingServiceManager *publishing = self->publishingServiceManager();
        KPLImagesUploadServiceManager *images = self->imagesUploadServiceManager();
        QString error;
        const bool written = publishing && images
            && KPLPublishingAccountsFile::writeExport(path, *publishing, *images,
                                                      KPLPublishingAccountsFile::exportKey(self->prfs()), &error);
        if (!written) {
            self->alert(loc("The accounts were not exported: %@").replace(QStringLiteral("%@"), error));
        }
        emit self->exportDidFinish(written);
    });
}

void KPLPublishPreferencesViewController::importServicesAction(QObject *)
{
    const AppOwners owners = AppOwners::of(appDelegate());
    // Only the owners are checked here, since they supply the file panel. The managers are checked
    // in the callback, at the time they are used.
    if (owners.isEmpty()) {
        return;
    }
    FilePanelInterface::OpenOptions options;
    options.allowedFileTypes = {QLatin1String(KPLPublishingAccountsFile::kFileExtension)};
    options.canChooseFiles = true;
    options.canChooseDirectories = false;
    options.allowsMultipleSelection = false;
    options.purpose = FilePanelInterface::Purpose::Settings;
    QPointer<KPLPublishPreferencesViewController> self(this);
    owners.services->filePanel()->runOpenPanel(
window(), options, [self](const QStringList &paths) {
        if (!self) {
            return;
        }
        KPLPublishingServiceManager *publishing = self->publishingServiceManager();
        KPLImagesUploadServiceManager *images = self->imagesUploadServiceManager();
        // A cancelled panel gives an empty list of paths. It is reported as nothing added and
        // nothing skipped, so a listener still hears that the import has ended.
        if (paths.isEmpty() || !publishing || !images) {
            emit self->importDidFinish(0, 0);
            return;
        }
        const KPLPublishingAccountsFile::ImportResult result = KPLPublishingAccountsFile::importFile(
            paths.first(), KPLPublishingAccountsFile::exportKey(self->prfs()), *publishing, *images);
        // Each text is copied so that it can be shortened. alert() already puts \"Error:\" in the
        // title, so the seven characters of that prefix are cut off: \"Error: bad file\" is shown
        // as \"bad file\".
        for (QString text : result.alerts) {
            if (text.startsWith(QLatin1String("Error: "))) {
                text.remove(0, 7);
            }
            self->alert(text);
        }
        // Both lists are refreshed because the import is given both managers, and this happens
        // before the signal so that listeners find the rows up to date.
        self->updateServicesListUI();
        self->updateImagesUploadServicesListUI();
        emit self->importDidFinish(result.added, result.skipped);
    });
}

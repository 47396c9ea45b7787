/*
 * Runs the settings page for the library's location, the folder of built static sites, the backup
 * interval and the three backup folders. loadView builds the widgets, viewDidLoad wires them, and
 * setupData refills them from MyPreferences and AppDelegate. Opening another library and moving
 * the current one share a path: whenLibraryMayChange closes library windows and saves documents,
 * chooseFolder asks for a folder, switchToLibrary or moveMainLibraryTo acts, and
 * libraryChangeEnded finishes. Meanwhile m_libraryWindowsClosed keeps the program alive and
 * m_moving bars a second move. KPLBackup judges a chosen backup folder and supplies the failure
 * lines.
 */
#include "app/KPLBackupPreferencesViewController.h"

#include "app/AppDelegate.h"
#include "app/FilePanelInterface.h"
#include "app/KPLBackup.h"
#include "app/KPLDocument.h"
#include "app/KPLBaseWindowControllerInterface.h"
#include "app/KPLDocumentControllerInterface.h"
#include "app/KPLLibraryMove.h"
#include "app/KPLLibraryWindowControllerInterface.h"
#include "app/KPLPreferenceBinding.h"
#include "app/KPLPreferencePopUpButton.h"
#include "app/SharedServices.h"
#include "core/DateExt.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "core/MyPreferences.h"
#include "platform/Bookmark.h"
#include "platform/NotificationCenter.h"
#include "platform/UrlOpener.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoopLocker>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Joined in front of this page's own string keys. Shared texts such as "Last Backup: %@" or
// "Choose" are looked up without it, so check which kind a key is before adding the prefix.
const QString kPrefix = QStringLiteral("Preferences/Backup/");

QString loc(const QString &key)
{
    return KPLLocalizedString(key);
}

// Returns the widget it has just named, so that creating, naming and storing it stay one
// expression in loadView. The object name is what QObject::findChild matches on.
template <typename T> T *named(T *widget, const QString &outlet)
{
    widget->setObjectName(outlet);
    return widget;
}

// The slot a sender names by its "tag": 1, 2 or 3; 0 for anything else.
int slotOf(QObject *sender)
{
    // A missing property converts to 0, the same answer as a null sender, so callers need just one
    // test for "no slot".
    const int tag = sender ? sender->property("tag").toInt() : 0;
    return tag >= 1 && tag <= 3 ? tag : 0;
}

// Slots are numbered from 1, as in the preference names. Any other number gives an empty bookmark,
// which the callers treat like a slot that isn't set.
QByteArray slotBookmark(MyPreferences *prefs, int slot)
{
    switch (slot) {
    case 1:
        return prefs->backupLocationBookmark1();
    case 2:
        return prefs->backupLocationBookmark2();
    case 3:
        return prefs->backupLocationBookmark3();
    default:
        return {};
    }
}

// Counterpart of slotBookmark: an empty `data` clears the slot, and a number outside 1 to 3 writes
// nothing.
void setSlotBookmark(MyPreferences *prefs, int slot, const QByteArray &data)
{
    switch (slot) {
    case 1:
        prefs->setBackupLocationBookmark1(data);
        break;
    case 2:
        prefs->setBackupLocationBookmark2(data);
        break;
    case 3:
        prefs->setBackupLocationBookmark3(data);
        break;
    default:
        break;
    }
}

// Canonical paths resolve symbolic links, so a folder and a link to it count as the same.
// canonicalFilePath is empty for a path that doesn't exist: if `a` is missing, the cleaned texts
// are compared instead, so "/x/sites/" still equals "/x/sites". If just `b` is missing, the answer
// is false.
bool isSameFolder(const QString &a, const QString &b)
{
    const QString left = QFileInfo(a).canonicalFilePath();
    const QString right = QFileInfo(b).canonicalFilePath();
    return !left.isEmpty() ? left == right : QDir::cleanPath(a) == QDir::cleanPath(b);
}

} // namespace

KPLBackupPreferencesViewController::KPLBackupPreferencesViewController(QObject *parent)
    : KPLBasePreferencesViewController(parent)
{
}

KPLBackupPreferencesViewController::~KPLBackupPreferencesViewController()
{
    // The observer added in viewDidLoad captures `this`, so it has to be gone before the object
    // is; otherwise the next finished backup would call into a destroyed controller.
    NotificationCenter::defaultCenter().removeObserver(this);
}

QString KPLBackupPreferencesViewController::viewIdentifier() const
{
    return QStringLiteral("BackupPreferences");
}

QIcon KPLBackupPreferencesViewController::toolbarItemImage() const
{
    // The style's own drive icon is the fallback for desktops whose icon theme has no
    // "drive-harddisk".
    return QIcon::fromTheme(QStringLiteral("drive-harddisk"), QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon));
}

QString KPLBackupPreferencesViewController::toolbarItemLabel() const
{
    return loc(QStringLiteral("Library & Backup"));
}

// The choices of the interval pop-up, in minutes. 30 has to stay among them: a stored value of 0
// or less is shown as 30, and the pop-up finds its item by that number. The list is static, so the
// returned reference stays valid.
const QList<int> &KPLBackupPreferencesViewController::backupIntervals()
{
    static const QList<int> minutes{5, 10, 15, 30, 60, 120, 240};
    return minutes;
}

// ---- View ----

QWidget *KPLBackupPreferencesViewController::loadView()
{
    // The view is created without a parent, while the widgets below are its direct or indirect
    // children. Deleting the view therefore deletes them too, and the member pointers must not be
    // used after that.
    auto *view = new QWidget;
    view->setMinimumWidth(600);
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);

    // Library location
    m_tranLibraryLocationBox = named(new QGroupBox(view), QStringLiteral("tranLibraryLocationBox"));
    auto *libraryColumn = new QVBoxLayout(m_tranLibraryLocationBox);
    m_lbLibraryLocation = named(new QLabel(m_tranLibraryLocationBox), QStringLiteral("lbLibraryLocation"));
    m_lbLibraryLocation->setWordWrap(true);
    m_lbLibraryLocation->setTextInteractionFlags(Qt::TextSelectableByMouse);
    libraryColumn->addWidget(m_lbLibraryLocation);
    auto *libraryButtons = new QHBoxLayout;
    m_tranChangeTheLibraryLocationBtn =
        named(new QPushButton(m_tranLibraryLocationBox), QStringLiteral("tranChangeTheLibraryLocationBtn"));
    m_tranShowInFinder = named(new QPushButton(m_tranLibraryLocationBox), QStringLiteral("tranShowInFinder"));
    m_libraryHelpButton = named(new QPushButton(QStringLiteral("?"), m_tranLibraryLocationBox),
                                QStringLiteral("libraryHelpButton"));
    // Using the height as the width makes the "?" button square.
    m_libraryHelpButton->setFixedWidth(m_libraryHelpButton->sizeHint().height());
    libraryButtons->addWidget(m_tranChangeTheLibraryLocationBtn);
    libraryButtons->addWidget(m_tranShowInFinder);
    libraryButtons->addStretch(1);
    libraryButtons->addWidget(m_libraryHelpButton);
    libraryColumn->addLayout(libraryButtons);
    column->addWidget(m_tranLibraryLocationBox);

    // Static sites
    m_tranBuildSiteLocationBox = named(new QGroupBox(view), QStringLiteral("tranBuildSiteLocationBox"));
    auto *siteColumn = new QVBoxLayout(m_tranBuildSiteLocationBox);
    m_lbBuildSitesBaseLocation =
        named(new QLabel(m_tranBuildSiteLocationBox), QStringLiteral("lbBuildSitesBaseLocation"));
    m_lbBuildSitesBaseLocation->setWordWrap(true);
    m_lbBuildSitesBaseLocation->setTextInteractionFlags(Qt::TextSelectableByMouse);
    siteColumn->addWidget(m_lbBuildSitesBaseLocation);
    auto *siteButtons = new QHBoxLayout;
    m_tranMoveToOtherLocationSite =
        named(new QPushButton(m_tranBuildSiteLocationBox), QStringLiteral("tranMoveToOtherLocationSite"));
    m_tranShowInFinderSite = named(new QPushButton(m_tranBuildSiteLocationBox), QStringLiteral("tranShowInFinderSite"));
    siteButtons->addWidget(m_tranMoveToOtherLocationSite);
    siteButtons->addWidget(m_tranShowInFinderSite);
    siteButtons->addStretch(1);
    siteColumn->addLayout(siteButtons);
    column->addWidget(m_tranBuildSiteLocationBox);

    // Backups
    m_tranBackupLibraryBox = named(new QGroupBox(view), QStringLiteral("tranBackupLibraryBox"));
    auto *backupColumn = new QVBoxLayout(m_tranBackupLibraryBox);
    m_tranBackupNote = named(new QLabel(m_tranBackupLibraryBox), QStringLiteral("tranBackupNote"));
    m_tranBackupNote->setWordWrap(true);
    backupColumn->addWidget(m_tranBackupNote);
    auto *interval = new QHBoxLayout;
    m_tranBackupTime = named(new QLabel(m_tranBackupLibraryBox), QStringLiteral("tranBackupTime"));
    m_puBackupForMinutes = named(new KPLPreferencePopUpButton(m_tranBackupLibraryBox), QStringLiteral("puBackupForMinutes"));
    interval->addWidget(m_tranBackupTime);
    interval->addWidget(m_puBackupForMinutes);
    interval->addStretch(1);
    backupColumn->addLayout(interval);
    auto *slotGrid = new QGridLayout;
    // The arrays count from 0, while tags, object names and preference slots count from 1. The
    // first row, i = 0, gets "tranLocation1", "tbBackupLocation1" and tag 1; the last, i = 2, gets
    // names ending in 3 and tag 3.
    for (int i = 0; i < 3; ++i) {
        const QString n = QString::number(i + 1);
        m_tranLocation[i] = named(new QLabel(m_tranBackupLibraryBox), QStringLiteral("tranLocation") + n);
        m_tbBackupLocation[i] = named(new QLineEdit(m_tranBackupLibraryBox), QStringLiteral("tbBackupLocation") + n);
        // The text can't be typed because a slot stores a bookmark, not a path; it changes through
        // the choose and remove buttons, where a new folder is checked first.
        m_tbBackupLocation[i]->setReadOnly(true);
        m_tbBackupLocation[i]->setMinimumWidth(260);
        m_tranChooseBackupPos[i] = named(new QPushButton(m_tranBackupLibraryBox), QStringLiteral("tranChooseBackupPos") + n);
        m_tranRemoveBackup[i] = named(new QPushButton(m_tranBackupLibraryBox), QStringLiteral("tranRemoveBackup") + n);
        m_tranShowInFinderB[i] = named(new QPushButton(m_tranBackupLibraryBox), QStringLiteral("tranShowInFinderB") + n);
        for (QPushButton *button : {m_tranChooseBackupPos[i], m_tranRemoveBackup[i], m_tranShowInFinderB[i]}) {
            // The tag is how the button handlers learn their row: slotOf reads it back from the
            // sender. A button without it would do nothing when clicked.
            button->setProperty("tag", i + 1);
        }
        slotGrid->addWidget(m_tranLocation[i], i, 0);
        slotGrid->addWidget(m_tbBackupLocation[i], i, 1);
        slotGrid->addWidget(m_tranChooseBackupPos[i], i, 2);
        slotGrid->addWidget(m_tranRemoveBackup[i], i, 3);
        slotGrid->addWidget(m_tranShowInFinderB[i], i, 4);
    }
    // Only the path column grows with the window; the labels and buttons keep their natural width.
    slotGrid->setColumnStretch(1, 1);
    backupColumn->addLayout(slotGrid);
    m_tbMsg = named(new QLabel(m_tranBackupLibraryBox), QStringLiteral("tbMsg"));
    m_tbMsg->setWordWrap(true);
    m_tbMsg->setStyleSheet(QStringLiteral("color: #d0312d;"));
    m_tbBackupLastDate = named(new QLabel(m_tranBackupLibraryBox), QStringLiteral("tbBackupLastDate"));
    backupColumn->addWidget(m_tbMsg);
    backupColumn->addWidget(m_tbBackupLastDate);
    column->addWidget(m_tranBackupLibraryBox);
    column->addStretch(1);
    return view;
}

// Gives the built widgets their texts and behaviour. Values come later, from setupData when the
// page appears, apart from the interval pop-up, which is bound to its preference here. The
// pop-up's items have to be added before the binding, since the binding matches the stored minutes
// against their tags.
void KPLBackupPreferencesViewController::viewDidLoad()
{
    translateUI();

    // Owned by the button it drops down from, so it goes away together with the view.
    m_changeLocationMenu = new QMenu(m_tranChangeTheLibraryLocationBtn);
    QAction *choose = m_changeLocationMenu->addAction(KPLMnemonicSafe(loc(kPrefix + QStringLiteral("tranChooseExistLibBtn"))));
    choose->setObjectName(QStringLiteral("chooseMainLibraryLocation"));
    connect(choose, &QAction::triggered, this, [this] { chooseMainLibraryLocation(nullptr); });
    m_changeLocationMenu->addSeparator();
    QAction *move = m_changeLocationMenu->addAction(KPLMnemonicSafe(loc(kPrefix + QStringLiteral("tranMoveToOtherLocation"))));
    move->setObjectName(QStringLiteral("saveMainLibraryAs"));
    connect(move, &QAction::triggered, this, [this] { saveMainLibraryAs(nullptr); });

    connect(m_tranChangeTheLibraryLocationBtn, &QPushButton::clicked, this,
            [this] { changeLibraryPositionToOtherAction(m_tranChangeTheLibraryLocationBtn); });
    connect(m_tranShowInFinder, &QPushButton::clicked, this, [this] { showMainLibraryInFinder(); });
    connect(m_libraryHelpButton, &QPushButton::clicked, this, [this] { libraryHelpButtonAction(); });
    connect(m_tranMoveToOtherLocationSite, &QPushButton::clicked, this, [this] { saveBuildSitesLocationAs(); });
    connect(m_tranShowInFinderSite, &QPushButton::clicked, this, [this] { showBuildSitesLocationInFinder(); });
    // Each lambda captures its own button pointer by value, because the handlers expect the
    // clicked button as the sender and read the slot number from its tag.
    for (int i = 0; i < 3; ++i) {
        QPushButton *choosePos = m_tranChooseBackupPos[i];
        QPushButton *remove = m_tranRemoveBackup[i];
        QPushButton *show = m_tranShowInFinderB[i];
        connect(choosePos, &QPushButton::clicked, this, [this, choosePos] { selectBackupLocationAction(choosePos); });
        connect(remove, &QPushButton::clicked, this, [this, remove] { removeBackupLocationAction(remove); });
        connect(show, &QPushButton::clicked, this, [this, show] { showBackupLocationInFinderAction(show); });
    }

    // The tag carries the plain number of minutes and the title its translated form: for 60, "60"
    // is put into the "Minute-%ld" text and the item's tag is 60. Reading and writing the setting
    // rely on the tag alone.
    for (int minutes : backupIntervals()) {
        m_puBackupForMinutes->addItemWithTitle(
            KPLFormatString(loc(kPrefix + QStringLiteral("Minute-%ld")), {QString::number(minutes)}), minutes);
    }
    MyPreferences *prefs = prfs();
    KPLPreferenceBinding::Accessors accessors;
    // Shows an unset interval as what the scheduler really uses: KPLBackup takes 0 or less as 30
    // minutes, so the pop-up has to show 30 as well. Keep the two defaults the same.
    accessors.read = [prefs] {
        const qint64 minutes = prefs->backupPerMinutes();
        return QVariant(minutes <= 0 ? qint64(30) : minutes);
    };
    // The value handed in is ignored. The action reads the selected tag from the pop-up itself, so
    // a change made through the binding and a direct call of the action store the same thing.
    accessors.write = [this](const QVariant &) { puBackupForMinutesAction(m_puBackupForMinutes); };
    KPLPreferenceBinding::bindPopUp(m_puBackupForMinutes, QStringLiteral("backupPerMinutes"),
                                    KPLPreferenceBinding::PopUpMatch::Tag, prefs, accessors);

    // Refreshes the messages and the date when a scheduled backup ends while the page is open. The
    // notification is posted on the main thread, so the handler may touch widgets directly.
    NotificationCenter::defaultCenter().addObserver(this, KPLBackupDidFinishNotification,
                                                    [this](const Notification &n) { backupDidFinish(n); });
}

// Sets the fixed texts of the page again from the string tables. Before the view is loaded the
// widget members don't point to anything usable, hence the early return. Paths, messages and the
// backup date are not touched here; setupData writes those.
void KPLBackupPreferencesViewController::translateUI()
{
    if (!isViewLoaded()) {
        return;
    }
    // Shortens the lookups below: a plain name gets the page's prefix and is translated.
    auto key = [](const char *name) { return loc(kPrefix + QString::fromLatin1(name)); };
    m_tranLibraryLocationBox->setTitle(key("tranLibraryLocationBox"));
    m_tranChangeTheLibraryLocationBtn->setText(key("tranChangeTheLibraryLocationBtn"));
    m_tranShowInFinder->setText(key("tranShowInFinder"));
    m_tranBuildSiteLocationBox->setTitle(key("tranBuildSiteLocationBox"));
    // The site buttons reuse the strings of the library buttons. The "Site" ending exists in the
    // object names only, so the object name can't serve as the key here.
    m_tranMoveToOtherLocationSite->setText(key("tranMoveToOtherLocation"));
    m_tranShowInFinderSite->setText(key("tranShowInFinder"));
    m_tranBackupLibraryBox->setTitle(key("tranBackupLibraryBox"));
    m_tranBackupNote->setText(key("tranBackupNote"));
    m_tranBackupTime->setText(key("tranBackupTime"));
    for (int i = 0; i < 3; ++i) {
        m_tranLocation[i]->setText(loc(kPrefix + QStringLiteral("tranLocation") + QString::number(i + 1)));
        // The three rows share the strings ending in 1 for choosing and removing; only the row
        // label has a string per slot.
        m_tranChooseBackupPos[i]->setText(key("tranChooseBackupPos1"));
        m_tranRemoveBackup[i]->setText(key("tranRemoveBackup1"));
        m_tranShowInFinderB[i]->setText(key("tranShowInFinder"));
    }
}

void KPLBackupPreferencesViewController::viewWillAppear()
{
    // Seconds since the epoch. A page that appears again within one second of its last refresh
    // isn't filled again: shown at 100.0 and again at 100.6, it refreshes once, while at 101.5 it
    // refreshes anew. The first appearance has no stored time and so does fill the page.
    const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    if (!m_showViewDate || *m_showViewDate < now - 1.0) {
        setupData();
        m_showViewDate = now;
    }
}

// ---- Refresh ----

QWidget *KPLBackupPreferencesViewController::sheetWindow() const
{
    // The window that alerts, panels and the progress sheet attach to; null while no view is
    // loaded. The cast is there because this const method needs view(), and it changes nothing of
    // its own.
    auto *self = const_cast<KPLBackupPreferencesViewController *>(this);
    return isViewLoaded() ? self->view()->window() : nullptr;
}

// The library's folder as a cleaned local path, used for comparing folders and as the source of a
// move. It is empty when there is no app delegate or the location is not a local file, and callers
// have to expect that.
QString KPLBackupPreferencesViewController::libraryPath()
{
    AppDelegate *app = appDelegate();
    const QUrl url = app ? app->libraryModeMainURL() : QUrl();
    return url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : QString();
}

void KPLBackupPreferencesViewController::setupTheLibraryLocation()
{
    if (!isViewLoaded()) {
        return;
    }
    AppDelegate *app = appDelegate();
    const QUrl url = app ? app->libraryModeMainURL() : QUrl();
    // A location that isn't a local file is shown as its URL text, so that the message still names
    // something.
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
    if (AppDelegate::checkIsLibraryVaidWithURL(url)) {
        // The red style of an earlier invalid location stays on the label until it is replaced, so
        // a valid one has to clear it explicitly.
        m_lbLibraryLocation->setStyleSheet(QString());
        m_lbLibraryLocation->setText(KPLFormatString(loc(QStringLiteral("LibraryStoreInOtherURL_Msg %@")), {path}));
    } else {
        m_lbLibraryLocation->setStyleSheet(QStringLiteral("color: #d0312d;"));
        m_lbLibraryLocation->setText(KPLFormatString(
            loc(QStringLiteral("The location %@ seems not contain a Library, please choose other location! For more "
                              "info, please click \"?\" button.")),
            {path}));
    }
}

void KPLBackupPreferencesViewController::setupLibraryOutputURL()
{
    if (!isViewLoaded()) {
        return;
    }
    AppDelegate *app = appDelegate();
    const QUrl url = app ? app->libraryModeBuildSiteURLByLibURL() : QUrl();
    m_lbBuildSitesBaseLocation->setText(
        KPLFormatString(loc(QStringLiteral("Your Static WebSite Now Store At: %@ .")), {url.toLocalFile()}));
}

// Fills the page from the stored settings; call it after changing a slot. It reads the preferences
// and the disk but writes no setting. A slot ends up in one of three states: unset (field
// cleared), present (path shown), or set but missing at the moment (a line in the message).
void KPLBackupPreferencesViewController::setupData()
{
    if (!isViewLoaded()) {
        return;
    }
    setupTheLibraryLocation();
    setupLibraryOutputURL();
    // Shows a `backupPerMinutes` value that changed since the pop-up was last filled.
    if (auto *binding = KPLPreferenceBinding::bindingOf(m_puBackupForMinutes)) {
        binding->refresh();
    }

    MyPreferences *prefs = prfs();
    QString message;
    // Turns true when at least one stored backup folder exists now. With slot 1 unset, slot 2 on
    // an unplugged disk and slot 3 present, it is true and the message has one line, for slot 2.
    bool anyPresent = false;
    for (int slot = 1; slot <= 3; ++slot) {
        const QString path = Bookmark::path(slotBookmark(prefs, slot));
        QLineEdit *field = m_tbBackupLocation[slot - 1];
        if (path.isEmpty()) {
            field->clear();
        } else if (QFileInfo::exists(path)) {
            field->setText(path);
            anyPresent = true;
        } else {
            // A removable disk may come back: the setting stays, the field keeps its text.
            if (!message.isEmpty()) {
                message += QLatin1Char('\n');
            }
            // The number goes into the text before the lookup, so the translations need a key for
            // each of the three slots rather than one key with a placeholder.
            message += loc(QStringLiteral("Backup Location %1 is not exsit, removed!").arg(slot));
        }
    }
    // Kept apart from the label, because updateMessage builds the label again after each backup
    // and must not lose the lines about missing folders.
    m_slotMessages = message;
    updateMessage();

    showLastBackupDate(anyPresent);
}

// Shows the date only when a backup folder is present and a backup has completed before; otherwise
// the label is emptied. backupDidFinish relies on that: it takes an empty label as "no date to
// show".
void KPLBackupPreferencesViewController::showLastBackupDate(bool anySlotPresent)
{
    const QDateTime last = prfs()->backupLastBackupDate();
    if (anySlotPresent && last.isValid()) {
        m_tbBackupLastDate->setText(KPLFormatString(loc(QStringLiteral("Last Backup: %@")),
                                                    {DateExt::stringFormDateInLocaleTime(last, QStringLiteral("yyyy-M-d H:m aa"))}));
    } else {
        m_tbBackupLastDate->clear();
    }
}

// Builds the red message from two sources: the missing folders found by the last setupData, then
// the failures of the last backup that ended. With neither, the joined text is empty and an old
// message disappears. The failures come from KPLBackup each time, so they stay visible until a
// later backup ends without them.
void KPLBackupPreferencesViewController::updateMessage()
{
    if (!isViewLoaded()) {
        return;
    }
    QStringList lines;
    if (!m_slotMessages.isEmpty()) {
        lines << m_slotMessages;
    }
    AppDelegate *app = appDelegate();
    if (KPLBackup *backup = app ? app->backup() : nullptr) {
        lines << backup->lastBackupFailures();
    }
    m_tbMsg->setText(lines.join(QLatin1Char('\n')));
}

// Brings the page up to date after a backup without reading the slots again; folders that came or
// went meanwhile are noticed at the next setupData.
void KPLBackupPreferencesViewController::backupDidFinish(const Notification &)
{
    updateMessage();
    // A backup that succeeded wrote a new date; it shows while the date shows at all.
    if (isViewLoaded() && !m_tbBackupLastDate->text().isEmpty()) {
        showLastBackupDate(true);
    }
}

// ---- Library changes ----

bool KPLBackupPreferencesViewController::isHasLibraryWindow() const
{
    for (KPLBaseWindowControllerInterface *window : KPLBaseWindowControllerInterface::orderedWindowControllers()) {
        if (dynamic_cast<KPLLibraryWindowControllerInterface *>(window)) {
            return true;
        }
    }
    return false;
}

// Asks each library window to close. A window may stay open, for instance when its own question is
// cancelled, so the caller has to check isHasLibraryWindow afterwards instead of taking the close
// for granted.
void KPLBackupPreferencesViewController::tryToCloseLibraryWindow()
{
    for (KPLBaseWindowControllerInterface *window : KPLBaseWindowControllerInterface::orderedWindowControllers()) {
        if (auto *library = dynamic_cast<KPLLibraryWindowControllerInterface *>(window)) {
            library->requestClose();
        }
    }
}

// Runs `change` once the library may be replaced: at once when no library window is open,
// otherwise after the user agreed and the windows closed. In both cases the documents are saved
// before `change` runs. If the user declines or a window stays open, `change` is never called.
// Once it is called, it has to lead to libraryChangeEnded on each way out, or closed windows don't
// come back and the program is kept from ending.
void KPLBackupPreferencesViewController::whenLibraryMayChange(std::function<void()> change)
{
    AppDelegate *app = appDelegate();
    if (!app) {
        return;
    }
    if (!isHasLibraryWindow()) {
        prepareDocumentsForLibraryChange();
        change();
        return;
    }
    // The answer can come after this page is gone, so the callback holds a guarded pointer and not
    // `this`. It also looks at m_moving again, as a move may have begun while the question was
    // open.
    QPointer<KPLBackupPreferencesViewController> self(this);
    app->showAlertWithTitle(loc(kPrefix + QStringLiteral("tranCloseOtherWindow")),
                            loc(kPrefix + QStringLiteral("tranCloseOtherWindowDescription")), sheetWindow(),
                            [self, change](bool ok) {
                                if (!self || !ok || self->m_moving) {
                                    return;
                                }
                                // Preferences may be the only window left until a library window
                                // shows again: closing it must not end the program meanwhile.
                                auto hold = std::make_unique<QEventLoopLocker>();
                                self->tryToCloseLibraryWindow();
                                if (self->isHasLibraryWindow()) {
                                    // A window stayed open (its own question was cancelled): the
                                    // library stays as it is.
                                    return;
                                }
                                // The lock passes to the member only after the windows are really
                                // closed. On the early return above, the local pointer releases it
                                // at once, and the non-null member then tells libraryChangeEnded
                                // that there are windows to bring back.
                                self->m_libraryWindowsClosed = std::move(hold);
                                self->prepareDocumentsForLibraryChange();
                                change();
                            });
}

// Saves the open documents while the old library is still the current one, then drops those that
// no window shows. A document in a window stays registered after saving, and so does the quick
// note's.
void KPLBackupPreferencesViewController::prepareDocumentsForLibraryChange()
{
    AppDelegate *app = appDelegate();
    KPLDocumentControllerInterface *documents = app ? app->sharedServices()->documentController() : nullptr;
    if (!documents) {
        return;
    }
    for (KPLDocument *document : documents->documents()) {
        document->saveCurrentDocument();
        // The quick note shows its document in no window and keeps it for the whole run.
        if (document->documentWindowControllers().isEmpty() && !document->isQuickNoteDocument()) {
            documents->removeDocument(document);
        }
    }
}

// Last step of a library change, for success, refusal, failure and cancelling alike. It only asks
// for the library window again when the library stayed the same and whenLibraryMayChange had
// closed windows; if none was open before, none is opened.
void KPLBackupPreferencesViewController::libraryChangeEnded(bool switched)
{
    AppDelegate *app = appDelegate();
    if (switched || !m_libraryWindowsClosed || !app) {
        // A switch shows the new library's window, and keeps the program running until it shows.
        m_libraryWindowsClosed.reset();
        return;
    }
    // The library did not change: its window comes back as it was closed.
    QPointer<KPLBackupPreferencesViewController> self(this);
    // The lock is released in the callback, not right after the call: released earlier, closing
    // the settings window could still end the program before the library window is back.
    app->showTheLibraryWindowAgain([self] {
        if (self) {
            self->m_libraryWindowsClosed.reset();
        }
    });
}

// Takes a string key, not finished text, and translates it here. Errors that are already text go
// through showErrorAlertWithMessage instead.
void KPLBackupPreferencesViewController::alertError(const QString &messageKey)
{
    if (AppDelegate *app = appDelegate()) {
        app->showAlertWithTitle(loc(QStringLiteral("Error:")), loc(messageKey), sheetWindow(), {});
    }
}

// Asks KPLLibraryMove whether `folder` may serve as the library, given the current library and the
// backup folders. An empty answer means yes; otherwise the answer is a string key, which is shown
// to the user before false is returned.
bool KPLBackupPreferencesViewController::checkTheLibraryLocationIsValidationWithPath(const QString &folder)
{
    const QString refusal = KPLLibraryMove::refusalForLibraryFolder(folder, libraryPath(), KPLLibraryMove::backupFolders());
    if (refusal.isEmpty()) {
        return true;
    }
    alertError(refusal);
    return false;
}

bool KPLBackupPreferencesViewController::checkIsEmptyFolderWithPath(const QString &folder)
{
    // Hidden and system entries count, so a folder holding just a dot file is not empty. The one
    // exception is a lone ".DS_Store", which macOS puts into folders by itself; together with any
    // other entry it no longer passes.
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    return entries.isEmpty() || entries == QStringList{QStringLiteral(".DS_Store")};
}

// Makes the bookmarked folder the library: the setting and the separate copy kept by the app are
// written first, then the label and the library window follow. With an empty bookmark both writes
// are skipped and the stored location stays.
void KPLBackupPreferencesViewController::switchToLibrary(const QByteArray &bookmark)
{
    AppDelegate *app = appDelegate();
    if (!bookmark.isEmpty()) {
        prfs()->setBookmarkForMainLibrarySaveURL(bookmark);
        if (app) {
            app->saveTheLibraryLocationURLToDiskWithData(bookmark);
        }
    }
    setupTheLibraryLocation();
    if (app) {
        app->clearupOldLibraryAndShowNewLibrary();
    }
}

void KPLBackupPreferencesViewController::changeLibraryPositionToOtherAction(QObject *sender)
{
    auto *button = qobject_cast<QWidget *>(sender);
    if (!button) {
        button = m_tranChangeTheLibraryLocationBtn;
    }
    if (!button || !m_changeLocationMenu) {
        return;
    }
    // The point (0, height) is the button's lower left corner, so the menu opens right below it.
    // popup returns at once; the chosen action arrives through its own signal.
    m_changeLocationMenu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

// Opens a library that already exists elsewhere, without copying or moving anything. Library
// windows are closed before the folder is asked for, so the refused, unsuitable and cancelled
// cases each have to report libraryChangeEnded(false) to get them back.
void KPLBackupPreferencesViewController::chooseMainLibraryLocation(QObject *)
{
    AppDelegate *app = appDelegate();
    if (!app || m_moving) {
        return;
    }
    whenLibraryMayChange([this] {
        chooseFolder(
            false,
            [this](const QString &folder) {
                if (!checkTheLibraryLocationIsValidationWithPath(folder)) {
                    libraryChangeEnded(false);
                    return;
                }
                // A folder counts as a library when it has the file "mainlib.db" and the folder
                // "docs". That is also why the panel offers no new folders here: a fresh one could
                // never pass.
                const QDir dir(folder);
                if (QFileInfo(dir.filePath(QStringLiteral("mainlib.db"))).isFile()
                    && QFileInfo(dir.filePath(QStringLiteral("docs"))).isDir()) {
                    switchToLibrary(Bookmark::dataForPath(folder));
                    libraryChangeEnded(true);
                    return;
                }
                alertError(kPrefix + QStringLiteral("tranPleaseChooseValidLocation"));
                libraryChangeEnded(false);
            },
            [this] { libraryChangeEnded(false); });
    });
}

// Asks for one folder and returns before the answer is there. `chosen` gets a cleaned path;
// `cancelled` runs when nothing was picked and may be left empty. Neither is called once the page
// or the app delegate is gone, so both may use `this` and the delegate without checking again.
void KPLBackupPreferencesViewController::chooseFolder(bool canCreateDirectories,
                                                      std::function<void(const QString &folder)> chosen,
                                                      std::function<void()> cancelled)
{
    AppDelegate *app = appDelegate();
    if (!app) {
        return;
    }
    FilePanelInterface::OpenOptions options;
    options.canChooseFiles = false;
    options.canChooseDirectories = true;
    options.canCreateDirectories = canCreateDirectories;
    options.prompt = loc(QStringLiteral("Choose"));
    options.purpose = FilePanelInterface::Purpose::Library;
    QPointer<KPLBackupPreferencesViewController> self(this);
    app->sharedServices()->filePanel()->runOpenPanel(sheetWindow(), options, [self, chosen, cancelled](const QStringList &paths) {
        if (!self || !self->appDelegate()) {
            return;
        }
        if (!paths.isEmpty()) {
            chosen(QDir::cleanPath(paths.first()));
        } else if (cancelled) {
            cancelled();
        }
    });
}

// Sets m_moving together with the progress sheet, so the flag that bars a second change and what
// the user sees can't drift apart. Pair each call with true with a later one with false; otherwise
// the library commands stay blocked.
void KPLBackupPreferencesViewController::showLibraryMoveBusy(bool busy)
{
    m_moving = busy;
    if (!busy) {
        if (m_busy) {
            m_busy->close();
            m_busy->deleteLater();
        }
        return;
    }
    auto *dialog = new QProgressDialog(sheetWindow());
    dialog->setObjectName(QStringLiteral("libraryMoveBusySheet"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setLabelText(loc(QStringLiteral("Moving the library...")));
    // The sheet offers no way to cancel, and the range 0 to 0 makes the bar show activity without
    // a percentage. Zero minimum duration shows it without Qt's usual delay, and with closing and
    // resetting turned off it stays until showLibraryMoveBusy(false).
    dialog->setCancelButton(nullptr);
    dialog->setRange(0, 0);
    dialog->setMinimumDuration(0);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->show();
    m_busy = dialog;
}

// Moves the current library into another folder. New folders may be created in the panel, unlike
// when opening an existing library, because the target needn't hold one yet.
void KPLBackupPreferencesViewController::saveMainLibraryAs(QObject *)
{
    AppDelegate *app = appDelegate();
    if (!app || m_moving) {
        return;
    }
    whenLibraryMayChange([this] {
        chooseFolder(
            true, [this](const QString &folder) { moveMainLibraryTo(folder); }, [this] { libraryChangeEnded(false); });
    });
}

void KPLBackupPreferencesViewController::moveMainLibraryTo(const QString &folder)
{
    // Tested again although saveMainLibraryAs did so already: the question and the folder panel
    // lie in between, and another move may have started by then.
    if (m_moving) {
        return;
    }
    showLibraryMoveBusy(true);
    QPointer<KPLBackupPreferencesViewController> self(this);
    KPLLibraryMove::saveMainLibraryAs(appDelegate(), libraryPath(), folder, [self](const KPLLibraryMove::Result &result) {
        if (!self) {
            return;
        }
        // Comes before the outcome is handled, so the sheet is gone and m_moving cleared by the
        // time an alert or the new library's window appears.
        self->showLibraryMoveBusy(false);
        using Outcome = KPLLibraryMove::Result::Outcome;
        AppDelegate *delegate = self->appDelegate();
        switch (result.outcome) {
        case Outcome::Unchanged:
            self->libraryChangeEnded(false);
            return;
        case Outcome::Refused:
            // A refusal carries a string key, while a failure carries finished text, which is why
            // the two use different alerts.
            self->alertError(result.refusalKey);
            self->libraryChangeEnded(false);
            return;
        case Outcome::Failed:
            if (delegate) {
                delegate->showErrorAlertWithMessage(result.errors.trimmed(), self->sheetWindow());
            }
            self->libraryChangeEnded(false);
            return;
        case Outcome::Moved:
            // The setting is switched before any leftover errors are shown, since a move that
            // ended with errors from clearing the old place is still a completed move.
            self->switchToLibrary(result.bookmark);
            self->libraryChangeEnded(true);
            // The library moved; what could not go to the Trash is left where it was.
            if (!result.errors.isEmpty() && delegate) {
                delegate->showErrorAlertWithMessage(result.errors.trimmed(), self->sheetWindow());
            }
            return;
        }
    });
}

void KPLBackupPreferencesViewController::showMainLibraryInFinder(QObject *)
{
    const QString path = libraryPath();
    if (!path.isEmpty()) {
        UrlOpener::reveal(path);
    }
}

void KPLBackupPreferencesViewController::libraryHelpButtonAction(QObject *)
{
    const QString address = loc(QStringLiteral("helpLibryURL"));
    // Getting the key itself back means there is no translated address for it, so nothing is
    // opened.
    if (address != QLatin1String("helpLibryURL")) {
        UrlOpener::openExternally(QUrl(address), view() ? view()->window() : nullptr);
    }
}

// ---- Static sites ----

void KPLBackupPreferencesViewController::saveBuildSitesLocationAs(QObject *)
{
    chooseFolder(true, [this](const QString &chosen) {
        // Needs no null check: chooseFolder calls this only while the app delegate exists.
        AppDelegate *delegate = appDelegate();
        // Requiring an empty target means the entries moved below can't meet others of the same
        // name there.
        if (!checkIsEmptyFolderWithPath(chosen)) {
            delegate->showErrorAlertWithMessage(loc(QStringLiteral("Please choose a empty folder for build site location!")),
                                                sheetWindow());
            return;
        }
        const QString current = QDir::cleanPath(delegate->libraryModeBuildSiteURLByLibURL().toLocalFile());
        // Nothing is moved when there is no current folder on disk or when the chosen one is that
        // same folder. The new location is stored in these cases too.
        if (!current.isEmpty() && QFileInfo(current).isDir() && !isSameFolder(current, chosen)) {
            const QStringList entries = QDir(current).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
            for (const QString &name : entries) {
                // A failure leaves that entry where it was.
                QDir().rename(QDir(current).filePath(name), QDir(chosen).filePath(name));
            }
        }
        const QByteArray bookmark = Bookmark::dataForPath(chosen);
        if (!bookmark.isEmpty()) {
            prfs()->setBookmarkForMainLibraryBuildSiteURL(bookmark);
        }
        setupLibraryOutputURL();
    });
}

void KPLBackupPreferencesViewController::showBuildSitesLocationInFinder(QObject *)
{
    AppDelegate *app = appDelegate();
    const QUrl url = app ? app->libraryModeBuildSiteURLByLibURL() : QUrl();
    if (url.isLocalFile()) {
        UrlOpener::reveal(url.toLocalFile());
    }
}

// ---- Backups ----

void KPLBackupPreferencesViewController::puBackupForMinutesAction(QObject *)
{
    if (!m_puBackupForMinutes) {
        return;
    }
    const qint64 tag = m_puBackupForMinutes->selectedTag();
    // Never stores 0 or less: a selection without a usable tag becomes 30, the same default the
    // pop-up shows.
    prfs()->setBackupPerMinutes(tag <= 0 ? 30 : tag);
}

void KPLBackupPreferencesViewController::selectBackupLocationAction(QObject *sender)
{
    // The number is read now and captured by value, because the panel answers later and the sender
    // may no longer exist then.
    const int slot = slotOf(sender);
    if (slot == 0) {
        return;
    }
    chooseFolder(true, [this, slot](const QString &chosen) {
        AppDelegate *delegate = appDelegate();
        const QString library = libraryPath();
        QString reason;
        // Applies the same test that guards a backup, so a folder that would be refused at the
        // next run is turned down here. The slot keeps its earlier folder in that case. The two
        // cases about the library's own location share one fixed text; the others show `reason`,
        // which names the cause.
        switch (KPLBackup::refusalForBackupFolder(library, chosen, &reason)) {
        case KPLBackup::FolderRefusal::None:
            break;
        case KPLBackup::FolderRefusal::InsideLibrary:
        case KPLBackup::FolderRefusal::HoldsLibrary:
            delegate->showErrorAlertWithMessage(
                loc(QStringLiteral("Backup Location can't be use Library Location, please choose another Location!")),
                sheetWindow());
            return;
        case KPLBackup::FolderRefusal::ForeignContents:
        case KPLBackup::FolderRefusal::OtherLibrary:
            delegate->showErrorAlertWithMessage(
                KPLFormatString(loc(QStringLiteral("%@ can't be a backup location: %@")), {chosen, reason}),
                sheetWindow());
            return;
        }
        const QByteArray bookmark = Bookmark::dataForPath(chosen);
        if (bookmark.isEmpty()) {
            return;
        }
        // Stored only after the checks and with a usable bookmark; setupData then shows the new
        // path and drops an old "missing" line for this slot.
        setSlotBookmark(prfs(), slot, bookmark);
        setupData();
    });
}

void KPLBackupPreferencesViewController::removeBackupLocationAction(QObject *sender)
{
    const int slot = slotOf(sender);
    if (slot == 0) {
        return;
    }
    // Clears the setting only; the backup already in that folder is left as it is. The folder
    // takes no part in later backups of this slot.
    setSlotBookmark(prfs(), slot, QByteArray());
    setupData();
}

void KPLBackupPreferencesViewController::showBackupLocationInFinderAction(QObject *sender)
{
    // An unset slot, or a sender without a valid tag, leads to an empty bookmark here, and without
    // a path nothing is revealed.
    const QString path = Bookmark::resolve(slotBookmark(prfs(), slotOf(sender)));
    if (!path.isEmpty()) {
        UrlOpener::reveal(path);
    }
}

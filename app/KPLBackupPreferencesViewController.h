#pragma once

#include "app/KPLBasePreferencesViewController.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class KPLPreferencePopUpButton;
class QGroupBox;
class QLabel;
class QLineEdit;
class QEventLoopLocker;
class QMenu;
class QProgressDialog;
class QPushButton;
struct Notification;

// The Library & Backup preference pane: where the library lives (open another library, or move
// this one to another folder), where static sites are built, and how often and into which folders
// (up to three) the library is backed up.
//
// Library changes need every library window closed: the pane offers to close them and goes on
// with the change at once; a change that ends without a new library shows the library again. A move copies the library on a worker behind a busy sheet; the old entries go to
// the Trash only when every copy is complete, and the run then switches to the new library.
// Folder choices run through the delegate's open panel as sheets on the preferences window; every
// refusal is an alert sheet there and changes no setting. The message line tells backup folders
// that are gone and the failures of the last backup. Main thread only.
class KPLBackupPreferencesViewController : public KPLBasePreferencesViewController
{
    Q_OBJECT
public:
    explicit KPLBackupPreferencesViewController(QObject *parent = nullptr);
    ~KPLBackupPreferencesViewController() override;

    QString viewIdentifier() const override;
    QIcon toolbarItemImage() const override;
    QString toolbarItemLabel() const override;
    // Refreshes the controls unless they were refreshed within the last second.
    void viewWillAppear() override;

    void translateUI();
    // Refreshes every control.
    void setupData();
    void setupTheLibraryLocation();
    void setupLibraryOutputURL();

    // Runs `change` once the library may change: at once when no library window is open,
    // otherwise after the user agreed to close them and every one closed (nothing happens when
    // the user cancels or a window stays open). The open documents are saved first and those
    // without a window dropped (the quick note's stays). A change that then ends without a new
    // library (`libraryChangeEnded`) shows the library's window again.
    void whenLibraryMayChange(std::function<void()> change);
    // The change that `whenLibraryMayChange` started is over; `switched` when the run went on to
    // the library now stored.
    void libraryChangeEnded(bool switched);
    bool isHasLibraryWindow() const;
    // Asks every library window to close as its close button does.
    void tryToCloseLibraryWindow();
    // Whether `folder` may become the library folder; shows the alert when not.
    bool checkTheLibraryLocationIsValidationWithPath(const QString &folder);
    // True when the folder has no entries but perhaps ".DS_Store" (an unreadable one counts as
    // empty).
    static bool checkIsEmptyFolderWithPath(const QString &folder);
    // True while a library is being copied.
    bool isMovingLibrary() const { return m_moving; }

    Q_INVOKABLE void changeLibraryPositionToOtherAction(QObject *sender = nullptr);
    Q_INVOKABLE void chooseMainLibraryLocation(QObject *sender = nullptr);
    Q_INVOKABLE void saveMainLibraryAs(QObject *sender = nullptr);
    Q_INVOKABLE void showMainLibraryInFinder(QObject *sender = nullptr);
    Q_INVOKABLE void libraryHelpButtonAction(QObject *sender = nullptr);
    Q_INVOKABLE void saveBuildSitesLocationAs(QObject *sender = nullptr);
    Q_INVOKABLE void showBuildSitesLocationInFinder(QObject *sender = nullptr);
    Q_INVOKABLE void puBackupForMinutesAction(QObject *sender = nullptr);
    // The sender's "tag" (1, 2 or 3) names the backup slot; any other tag does nothing.
    Q_INVOKABLE void selectBackupLocationAction(QObject *sender);
    Q_INVOKABLE void removeBackupLocationAction(QObject *sender);
    Q_INVOKABLE void showBackupLocationInFinderAction(QObject *sender);

    QMenu *changeLocationMenu() const { return m_changeLocationMenu; }
    KPLPreferencePopUpButton *puBackupForMinutes() const { return m_puBackupForMinutes; }

    // The intervals the pop-up offers, in minutes.
    static const QList<int> &backupIntervals();

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    QWidget *sheetWindow() const;
    // The open panel for one folder, as a sheet; `chosen` gets the folder, `cancelled` runs when
    // the panel was cancelled (neither when the pane is gone).
    void chooseFolder(bool canCreateDirectories, std::function<void(const QString &folder)> chosen,
                      std::function<void()> cancelled = {});
    void prepareDocumentsForLibraryChange();
    // Copies the library into `folder` behind a busy sheet, then switches to it.
    void moveMainLibraryTo(const QString &folder);
    QString libraryPath();
    void alertError(const QString &messageKey);
    void showLibraryMoveBusy(bool busy);
    void switchToLibrary(const QByteArray &bookmark);
    void updateMessage();
    // "Last Backup: ..." while a backup folder exists and a backup was made; empty otherwise.
    void showLastBackupDate(bool anySlotPresent);
    void backupDidFinish(const Notification &notification);

    std::optional<double> m_showViewDate;
    QString m_slotMessages;
    bool m_moving = false;
    // Held from closing the library windows for a change until a library window shows again:
    // closing Preferences meanwhile must not end the program.
    std::unique_ptr<QEventLoopLocker> m_libraryWindowsClosed;
    QPointer<QProgressDialog> m_busy;

    QGroupBox *m_tranLibraryLocationBox = nullptr;
    QLabel *m_lbLibraryLocation = nullptr;
    QPushButton *m_tranChangeTheLibraryLocationBtn = nullptr;
    QPushButton *m_tranShowInFinder = nullptr;
    QPushButton *m_libraryHelpButton = nullptr;
    QMenu *m_changeLocationMenu = nullptr;
    QGroupBox *m_tranBuildSiteLocationBox = nullptr;
    QLabel *m_lbBuildSitesBaseLocation = nullptr;
    QPushButton *m_tranMoveToOtherLocationSite = nullptr;
    QPushButton *m_tranShowInFinderSite = nullptr;
    QGroupBox *m_tranBackupLibraryBox = nullptr;
    QLabel *m_tranBackupNote = nullptr;
    QLabel *m_tranBackupTime = nullptr;
    KPLPreferencePopUpButton *m_puBackupForMinutes = nullptr;
    QLabel *m_tranLocation[3] = {};
    QLineEdit *m_tbBackupLocation[3] = {};
    QPushButton *m_tranChooseBackupPos[3] = {};
    QPushButton *m_tranRemoveBackup[3] = {};
    QPushButton *m_tranShowInFinderB[3] = {};
    QLabel *m_tbMsg = nullptr;
    QLabel *m_tbBackupLastDate = nullptr;
};

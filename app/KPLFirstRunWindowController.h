#pragma once


#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class AppDelegate;
class KPLDBManager;
class MyPreferences;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

// The first-run window: the user chooses (or drops) the folder that will hold the library and,
// optionally, an older library to copy into it; Start then adopts the folder's library as it is,
// copies the older one in, or creates a new library (database, the category "Vorn" and a welcome
// document), copies the bundled themes, marks the application installed and opens the library
// window.
//
// The chosen folder is not kept here: it is the setting bookmarkForMainLibrarySaveURL, read back
// through the delegate's libraryModeMainURL.
//
// A library folder only becomes one (docs/ and mainlib.db) when its creation or copy succeeded
// as a whole: the database is made under a temporary name and renamed last, and an older library
// is copied into a hidden staging folder and moved into place only when every item arrived. So a
// failed or interrupted Start never leaves a half-made library that the next Start would adopt.
//
// Main thread only, except the two copies, which run on the global pool and hand back.
class KPLFirstRunWindowController : public QObject
{
    Q_OBJECT
public:
    // What a Start did once it finished.
    enum class StartOutcome { None, Adopted, Copied, Created };

    // The height above the window's bottom edge that parts the two drop areas: a folder dropped
    // higher than this becomes the library folder, at or below it the older library.
    static constexpr int kDropLineHeight = 290;

    KPLFirstRunWindowController();
    ~KPLFirstRunWindowController() override;

    void showWindow(QObject *sender);
    // The window; null until it is first shown.
    QWidget *window() const;

    // Builds the window's controls (once): drop target, start button, title and texts, the import
    // section hidden, then the labels and the import section refreshed.
    void windowDidLoad();
    void translateUI();

    // Folder panels as sheets on the window; the chosen folder goes to the matching setup below.
    void changeLibraryAction(QObject *sender = nullptr);
    void chooseOldLibraryAction(QObject *sender = nullptr);

    // A drop of `urls` at `heightAboveBottom` (logical pixels above the window's bottom edge): the
    // first local file, when it is a folder, becomes the library folder above the drop line and
    // the older library at or below it; anything else is answered with an alert. Always true.
    bool performDragOperation(const QList<QUrl> &urls, double heightAboveBottom);

    // The library folder: a folder that already holds a library is only taken after the user
    // agreed. Nothing is written into the folder here.
    void setupNewLibraryLocationWithURL(const QUrl &url);
    // The older library: taken when it holds mainlib.db and a docs folder; otherwise an alert.
    void setupTheOldLibraryWithURL(const QUrl &url);
    // True when both <url>/docs and <url>/mainlib.db exist.
    static bool checkIsLibraryWithURL(const QUrl &url);
    // Why a library can't be made or kept in `folder` (the root folder, a folder that can't be
    // written), in the user's words; empty when it can.
    static QString libraryFolderProblem(const QString &folder);

    void setupTheLibraryLocation();
    // The import section is hidden when the chosen folder already holds a library.
    void updateV2LibraryState();
    void checkIsV3SandboxVersionUpdate();

    // Start: adopts, copies or creates, then finishes (see the class comment).
    void startToUseAction(QObject *sender = nullptr);

    // Copies the entries named docs, metadata and mainlib.db (any letter case) of `oldLibrary`
    // into `library`, all or nothing: an item of the same name already in `library` refuses the
    // copy before anything is written, and items arrive only when every one was copied. Returns
    // the error texts, each followed by "\n"; empty when it all went well. Any thread.
    static QString copyOldLibraryToNewLibrary(const QString &oldLibrary, const QString &library);

    // Makes a new library in the library folder (database, category, welcome document). False,
    // after the error alert, when any of it failed; the folder then holds no mainlib.db of ours.
    bool createV3InitDatabase();
    // Creates the database as a temporary file of the library folder; its path, or empty (with the
    // file removed) when the schema batch failed.
    QString libraryModeSetupMainDatabase();
    // The article `uuid` with `content` as docs/<uuid>.md (never replacing a file) in the category
    // `catUUID`. False when the file or the record could not be made; nothing of it is left then.
    bool createDBArticleWidthDbManager(KPLDBManager &manager, qint64 uuid, const QString &content, qint64 catUUID);

    // Copies the bundled themes (on the global pool), then marks the application installed, closes
    // the window and opens the library.
    void copyThemesAssetAndStart();
    // Copies the resource folder's `relativePath` into `toFolder`, entry by entry, never replacing
    // what exists there. Copy errors are ignored. Any thread.
    static void cpBundlePath(const QString &relativePath, const QString &toFolder);
    // The themes folder of the data root.
    QUrl themesURL();
    // Opens the sender's text as a web address.
    void gotoURL(QObject *sender);

    QUrl oldLibraryURL() const { return m_oldLibraryURL; }
    // True from Start until it finished or failed.
    bool isStarting() const { return m_starting; }
    StartOutcome lastStartOutcome() const { return m_outcome; }
    QPushButton *startButton() const { return m_btnOK; }

    // The database maker (LibrarySchema::createDatabase unless replaced, e.g. by a failing one).
    using DatabaseCreator = std::function<bool(const QString &path)>;
    void setDatabaseCreator(DatabaseCreator creator) { m_createDatabase = std::move(creator); }

private:
    // A window-modal folder dialog; the chosen folder goes to `chosen`.
    void chooseFolder(bool canCreateDirectories, void (KPLFirstRunWindowController::*chosen)(const QUrl &));

    AppDelegate *appDelegate() const;
    QString libraryPath();
    void startFailed();
    void finishStart();
    void setProgressAnimating(bool on);

    MyPreferences *m_prfs = nullptr;
    QUrl m_oldLibraryURL;
    QPointer<QWidget> m_window;
    QLabel *m_lbLibraryLocation = nullptr;
    QLabel *m_lbOldLibraryLocation = nullptr;
    QPushButton *m_btnOK = nullptr;
    QProgressBar *m_progressIndicator = nullptr;
    QWidget *m_v2ContainerView = nullptr;
    QLabel *m_lbOldV3Note = nullptr;
    QLabel *m_trantranWelcomeToUseTitle = nullptr;
    QLabel *m_trantranLibraryPositionTitle = nullptr;
    QLabel *m_trantranImportV2LibTitle = nullptr;
    QPushButton *m_trantranSettingLibraryPosButton = nullptr;
    QPushButton *m_trantranV2LibraryPosButton = nullptr;

    DatabaseCreator m_createDatabase;
    bool m_starting = false;
    StartOutcome m_outcome = StartOutcome::None;
};

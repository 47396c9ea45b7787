#include "app/KPLFirstRunWindowController.h"

#include "app/AppDelegate.h"
#include "app/DynamicMenus.h"
#include "app/FilePanelInterface.h"
#include "app/SharedServices.h"
#include "app/StorageLocations.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "core/MyPreferences.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBCat.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/KPLLibraryTypes.h"
#include "librarydb/LibrarySchema.h"
#include "platform/Bookmark.h"
#include "platform/Dispatch.h"
#include "platform/ResourceFolder.h"
#include "platform/UrlOpener.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QDir>
#include <QTemporaryFile>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUuid>
#include <QVBoxLayout>
#include <QWidget>

Q_LOGGING_CATEGORY(lcFirstRun, "vorn.firstrun")

namespace {

const QString kMainDBName = QStringLiteral("mainlib.db");
const QString kDocsName = QStringLiteral("docs");
const QString kThemesResource = QStringLiteral("v3setup/themes");

// The window: a drop target that hands folders to its controller with the drop's height above
// the bottom edge.
class FirstRunWindow : public QWidget
{
public:
    explicit FirstRunWindow(KPLFirstRunWindowController *controller) : QWidget(nullptr, Qt::Window), m_controller(controller)
    {
        setAcceptDrops(true);
    }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
    void dropEvent(QDropEvent *event) override
    {
        const QList<QUrl> urls = event->mimeData() ? event->mimeData()->urls() : QList<QUrl>();
        event->setDropAction(Qt::CopyAction);
        event->accept();
        m_controller->performDragOperation(urls, height() - event->position().y());
    }
    // Return (or Enter) that no control took presses the focused button, else the main one, as
    // in the desktop's dialogs.
    void keyPressEvent(QKeyEvent *event) override
    {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            auto *focused = qobject_cast<QPushButton *>(focusWidget());
            QPushButton *button = focused && isAncestorOf(focused) ? focused : m_controller->startButton();
            if (button && button->isVisible() && button->isEnabled()) {
                event->accept();
                button->click();
                return;
            }
        }
        QWidget::keyPressEvent(event);
    }

private:
    KPLFirstRunWindowController *m_controller;
};

QLabel *heading(QWidget *parent, int pixelSize)
{
    auto *label = new QLabel(parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPixelSize(pixelSize);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

QLabel *note(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// `from` (a file, or a folder with all its content) copied to `to`, which must not exist. Links
// are copied as links, so a link to a folder is never followed into a loop.
bool copyItem(const QString &from, const QString &to, QString *error)
{
    const QFileInfo info(from);
    if (info.isSymLink()) {
        if (!QFile::link(info.symLinkTarget(), to)) {
            *error = QStringLiteral("could not copy the link %1").arg(from);
            return false;
        }
        return true;
    }
    if (!info.isDir()) {
        QFile source(from);
        if (!source.copy(to)) {
            *error = QStringLiteral("could not copy %1: %2").arg(from, source.errorString());
            return false;
        }
        return true;
    }
    if (!QDir().mkdir(to)) {
        *error = QStringLiteral("could not create the folder %1").arg(to);
        return false;
    }
    const QStringList names = QDir(from).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (!copyItem(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name, error)) {
            return false;
        }
    }
    return true;
}

bool moveItem(const QString &from, const QString &to)
{
    return !QFileInfo::exists(to) && QDir().rename(from, to);
}

} // namespace

KPLFirstRunWindowController::KPLFirstRunWindowController()
    : m_prfs(MyPreferences::sharedInstance()), m_createDatabase(&LibrarySchema::createDatabase)
{
}

KPLFirstRunWindowController::~KPLFirstRunWindowController()
{
    delete m_window.data();
}

QWidget *KPLFirstRunWindowController::window() const
{
    return m_window.data();
}

AppDelegate *KPLFirstRunWindowController::appDelegate() const
{
    return AppDelegate::sharedDelegate();
}

QString KPLFirstRunWindowController::libraryPath()
{
    AppDelegate *app = appDelegate();
    const QUrl url = app ? app->libraryModeMainURL() : QUrl();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

void KPLFirstRunWindowController::showWindow(QObject *)
{
    if (!m_window) {
        windowDidLoad();
    } else {
        setupTheLibraryLocation();
        updateV2LibraryState();
    }
    // Closed by the user, the window ends the program like any last window.
    m_window->setAttribute(Qt::WA_QuitOnClose, true);
    m_window->show();
    AppDelegate::raiseWindow(m_window);
    // Start, the default button, holds the keys: Return starts (the folder chooser is one Tab
    // away).
    m_btnOK->setFocus(Qt::OtherFocusReason);
    m_window->activateWindow();
}

void KPLFirstRunWindowController::windowDidLoad()
{
    if (m_window) {
        return;
    }
    auto *window = new FirstRunWindow(this);
    m_window = window;
    window->setObjectName(QStringLiteral("firstRunWindow"));
    window->setFixedSize(560, 560);

    auto *outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Above the drop line: the welcome and the library folder.
    auto *top = new QWidget(window);
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(32, 28, 32, 12);
    m_trantranWelcomeToUseTitle = heading(top, 24);
    m_trantranLibraryPositionTitle = heading(top, 15);
    m_lbLibraryLocation = note(top);
    m_lbLibraryLocation->setObjectName(QStringLiteral("libraryLocation"));
    m_trantranSettingLibraryPosButton = new QPushButton(top);
    m_trantranSettingLibraryPosButton->setObjectName(QStringLiteral("chooseLibraryButton"));
    topLayout->addWidget(m_trantranWelcomeToUseTitle);
    topLayout->addSpacing(16);
    topLayout->addWidget(m_trantranLibraryPositionTitle);
    topLayout->addWidget(m_lbLibraryLocation);
    auto *chooseRow = new QHBoxLayout;
    chooseRow->addWidget(m_trantranSettingLibraryPosButton);
    chooseRow->addStretch();
    topLayout->addLayout(chooseRow);
    topLayout->addStretch();
    outer->addWidget(top, 1);

    // At and below the drop line: the older library and the start button.
    auto *bottom = new QWidget(window);
    bottom->setFixedHeight(kDropLineHeight);
    auto *bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(32, 12, 32, 24);
    m_v2ContainerView = new QWidget(bottom);
    m_v2ContainerView->setObjectName(QStringLiteral("importSection"));
    auto *importLayout = new QVBoxLayout(m_v2ContainerView);
    importLayout->setContentsMargins(0, 0, 0, 0);
    m_trantranImportV2LibTitle = heading(m_v2ContainerView, 15);
    m_lbOldLibraryLocation = note(m_v2ContainerView);
    m_lbOldLibraryLocation->setObjectName(QStringLiteral("oldLibraryLocation"));
    m_trantranV2LibraryPosButton = new QPushButton(m_v2ContainerView);
    m_trantranV2LibraryPosButton->setObjectName(QStringLiteral("chooseOldLibraryButton"));
    importLayout->addWidget(m_trantranImportV2LibTitle);
    importLayout->addWidget(m_lbOldLibraryLocation);
    auto *oldRow = new QHBoxLayout;
    oldRow->addWidget(m_trantranV2LibraryPosButton);
    oldRow->addStretch();
    importLayout->addLayout(oldRow);
    m_lbOldV3Note = note(bottom);
    bottomLayout->addWidget(m_v2ContainerView);
    bottomLayout->addWidget(m_lbOldV3Note);
    bottomLayout->addStretch();
    m_progressIndicator = new QProgressBar(bottom);
    m_progressIndicator->setRange(0, 0);
    m_progressIndicator->setTextVisible(false);
    m_progressIndicator->setFixedWidth(120);
    m_progressIndicator->setVisible(false);
    m_btnOK = new QPushButton(bottom);
    m_btnOK->setObjectName(QStringLiteral("startButton"));
    m_btnOK->setDefault(true);
    m_btnOK->setMinimumHeight(40);
    auto *startRow = new QHBoxLayout;
    startRow->addWidget(m_progressIndicator);
    startRow->addStretch();
    startRow->addWidget(m_btnOK);
    bottomLayout->addLayout(startRow);
    outer->addWidget(bottom, 0);

    connect(m_trantranSettingLibraryPosButton, &QPushButton::clicked, this,
            [this] { changeLibraryAction(m_trantranSettingLibraryPosButton); });
    connect(m_trantranV2LibraryPosButton, &QPushButton::clicked, this,
            [this] { chooseOldLibraryAction(m_trantranV2LibraryPosButton); });
    connect(m_btnOK, &QPushButton::clicked, this, [this] { startToUseAction(m_btnOK); });

    // The start button's title: bold, 16 px, blue.
    QFont font = m_btnOK->font();
    font.setBold(true);
    font.setPixelSize(16);
    m_btnOK->setFont(font);
    QPalette palette = m_btnOK->palette();
    palette.setColor(QPalette::ButtonText, QColor::fromRgbF(0.25f, 0.36f, 0.86f, 1.0f));
    m_btnOK->setPalette(palette);
    m_btnOK->setText(KPLLocalizedTitle(QStringLiteral("OK, Let's Start ! →")));

    window->setWindowTitle(KPLLocalizedString(QStringLiteral("FirstRun/WindowTitle")));
    translateUI();

    m_v2ContainerView->setVisible(false);
    setupTheLibraryLocation();
    updateV2LibraryState();
    checkIsV3SandboxVersionUpdate();
}

void KPLFirstRunWindowController::translateUI()
{
    m_trantranWelcomeToUseTitle->setText(KPLLocalizedString(QStringLiteral("FirstRun/trantranWelcomeToUseTitle")));
    m_trantranLibraryPositionTitle->setText(KPLLocalizedString(QStringLiteral("FirstRun/trantranLibraryPositionTitle")));
    m_trantranImportV2LibTitle->setText(KPLLocalizedString(QStringLiteral("FirstRun/trantranImportV2LibTitle")));
    m_trantranSettingLibraryPosButton->setText(
        KPLLocalizedString(QStringLiteral("FirstRun/trantranSettingLibraryPosButton")));
    m_trantranV2LibraryPosButton->setText(KPLLocalizedTitle(QStringLiteral("FirstRun/trantranV2LibraryPosButton")));
}

void KPLFirstRunWindowController::changeLibraryAction(QObject *)
{
    chooseFolder(true, &KPLFirstRunWindowController::setupNewLibraryLocationWithURL);
}

void KPLFirstRunWindowController::chooseOldLibraryAction(QObject *)
{
    chooseFolder(false, &KPLFirstRunWindowController::setupTheOldLibraryWithURL);
}

void KPLFirstRunWindowController::chooseFolder(bool canCreateDirectories,
                                               void (KPLFirstRunWindowController::*chosen)(const QUrl &))
{
    AppDelegate *app = appDelegate();
    if (!app || !m_window) {
        return;
    }
    FilePanelInterface::OpenOptions options;
    options.canChooseFiles = false;
    options.canChooseDirectories = true;
    options.allowsMultipleSelection = false;
    options.canCreateDirectories = canCreateDirectories;
    options.prompt = KPLLocalizedString(QStringLiteral("Choose"));
    options.purpose = FilePanelInterface::Purpose::Library;
    QPointer<KPLFirstRunWindowController> self(this);
    app->sharedServices()->filePanel()->runOpenPanel(m_window, options, [self, chosen](const QStringList &paths) {
        if (self && !paths.isEmpty()) {
            (self.data()->*chosen)(QUrl::fromLocalFile(paths.first()));
        }
    });
}

bool KPLFirstRunWindowController::performDragOperation(const QList<QUrl> &urls, double heightAboveBottom)
{
    QString path;
    for (const QUrl &url : urls) {
        if (url.isLocalFile()) {
            path = url.toLocalFile();
            break;
        }
    }
    if (!path.isEmpty() && QFileInfo(path).isDir()) {
        const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        if (heightAboveBottom > kDropLineHeight) {
            setupNewLibraryLocationWithURL(folder);
        } else {
            setupTheOldLibraryWithURL(folder);
        }
        return true;
    }
    QPointer<KPLFirstRunWindowController> self(this);
    Dispatch::mainAfter(100, [self] {
        if (self && self->appDelegate()) {
            self->appDelegate()->showErrorAlertWithMessage(
                KPLLocalizedString(QStringLiteral("FirstRun/tranTheFolderYouDragNotHasLibrary")), self->m_window);
        }
    });
    return true;
}

void KPLFirstRunWindowController::setupNewLibraryLocationWithURL(const QUrl &url)
{
    const auto take = [this](const QUrl &folder) {
        const QByteArray bookmark = Bookmark::dataForPath(folder.toLocalFile());
        if (!bookmark.isEmpty()) {
            m_prfs->setBookmarkForMainLibrarySaveURL(bookmark);
        }
        updateV2LibraryState();
        setupTheLibraryLocation();
        checkIsV3SandboxVersionUpdate();
    };
    if (!checkIsLibraryWithURL(url)) {
        take(url);
        return;
    }
    QPointer<KPLFirstRunWindowController> self(this);
    Dispatch::mainAfter(20, [self, url, take] {
        if (!self || !self->appDelegate()) {
            return;
        }
        self->appDelegate()->showAlertWithTitle(
            KPLLocalizedString(QStringLiteral("Error:")),
            KPLLocalizedString(QStringLiteral("FirstRun/tranChooseFolderAlreadyHasLibrary")), self->m_window,
            [self, url, take](bool ok) {
                if (self && ok) {
                    take(url);
                }
            });
    });
}

void KPLFirstRunWindowController::setupTheOldLibraryWithURL(const QUrl &url)
{
    const QString root = url.toLocalFile();
    if (!root.isEmpty() && QFileInfo::exists(root + QLatin1Char('/') + kMainDBName)
        && QFileInfo(root + QLatin1Char('/') + kDocsName).isDir()) {
        m_oldLibraryURL = url;
        setupTheLibraryLocation();
        return;
    }
    QPointer<KPLFirstRunWindowController> self(this);
    Dispatch::mainAfter(100, [self] {
        if (self && self->appDelegate()) {
            self->appDelegate()->showAlertWithTitle(
                KPLLocalizedString(QStringLiteral("Error:")),
                KPLLocalizedString(QStringLiteral("FirstRun/tranChooseFolderNotHasLibrary")), self->m_window, nullptr);
        }
    });
}

QString KPLFirstRunWindowController::libraryFolderProblem(const QString &folder)
{
    const QFileInfo info(folder);
    const QString shown = QDir::toNativeSeparators(folder);
    if (folder.isEmpty() || info.isRoot() || QDir::cleanPath(info.absoluteFilePath()) == QDir::rootPath()) {
        return KPLFormatString(KPLLocalizedString(QStringLiteral("The library can't be made in \"%@\": choose a folder of your own.")),
                               {shown});
    }
    // The folder is made by the start when missing: its nearest existing folder must take it.
    QString existing = info.absoluteFilePath();
    while (!QFileInfo::exists(existing) && existing != QDir::rootPath()) {
        existing = QFileInfo(existing).absolutePath();
    }
    if (!QFileInfo(existing).isDir()) {
        return KPLFormatString(KPLLocalizedString(QStringLiteral("The library can't be made in \"%@\": %@")),
                               {shown, QStringLiteral("%1 is no folder").arg(QDir::toNativeSeparators(existing))});
    }
    // Writing is tried, not read off the permissions: an administrator, a read-only disk and
    // access rules all answer the same way.
    QTemporaryFile probe(existing + QStringLiteral("/.vorn-write-check-XXXXXX"));
    if (!probe.open()) {
        return KPLFormatString(KPLLocalizedString(QStringLiteral("The library can't be made in \"%@\": %@")),
                               {shown, probe.errorString()});
    }
    return {};
}

bool KPLFirstRunWindowController::checkIsLibraryWithURL(const QUrl &url)
{
    const QString root = url.isLocalFile() ? url.toLocalFile() : QString();
    return !root.isEmpty() && QFileInfo::exists(root + QLatin1Char('/') + kDocsName)
           && QFileInfo::exists(root + QLatin1Char('/') + kMainDBName);
}

void KPLFirstRunWindowController::setupTheLibraryLocation()
{
    if (!m_window) {
        return;
    }
    const QString library = libraryPath();
    m_lbLibraryLocation->setText(
        library.isEmpty() ? KPLLocalizedString(QStringLiteral("FirstRun/tranStartToUseNote"))
                          : KPLFormatString(KPLLocalizedString(QStringLiteral("FirstRun/tranYourLibraryWillStoreIn:%@")),
                                            {QDir::toNativeSeparators(library)}));
    m_lbOldLibraryLocation->setText(
        m_oldLibraryURL.isEmpty()
            ? KPLLocalizedString(QStringLiteral("FirstRun/tranV2LibraryImportNote"))
            : KPLFormatString(KPLLocalizedString(QStringLiteral("FirstRun/tranV2LibraryStoreIn:%@")),
                              {QDir::toNativeSeparators(m_oldLibraryURL.toLocalFile())}));
}

void KPLFirstRunWindowController::updateV2LibraryState()
{
    if (!m_window) {
        return;
    }
    const QString resolved = Bookmark::resolve(m_prfs->bookmarkForMainLibrarySaveURL());
    const bool hasLibrary = !resolved.isEmpty() && checkIsLibraryWithURL(QUrl::fromLocalFile(resolved));
    m_v2ContainerView->setVisible(!hasLibrary);
}

void KPLFirstRunWindowController::checkIsV3SandboxVersionUpdate()
{
    if (m_lbOldV3Note) {
        m_lbOldV3Note->setVisible(false);
    }
}

void KPLFirstRunWindowController::setProgressAnimating(bool on)
{
    if (m_progressIndicator) {
        m_progressIndicator->setVisible(on);
    }
}

void KPLFirstRunWindowController::startFailed()
{
    if (m_btnOK) {
        m_btnOK->setEnabled(true);
    }
    setProgressAnimating(false);
    m_starting = false;
}

void KPLFirstRunWindowController::startToUseAction(QObject *)
{
    AppDelegate *app = appDelegate();
    if (!app || m_starting) {
        return;
    }
    m_starting = true;
    m_outcome = StartOutcome::None;
    const QByteArray bookmark = m_prfs->bookmarkForMainLibrarySaveURL();
    if (!bookmark.isEmpty()) {
        app->saveTheLibraryLocationURLToDiskWithData(bookmark);
    }
    const QUrl library = app->libraryModeMainURL();
    if (library.isEmpty()) {
        m_starting = false;
        app->showAlertWithTitle(KPLLocalizedString(QStringLiteral("FirstRun/tranPLChooseLibraryLocation")),
                                KPLLocalizedString(QStringLiteral("FirstRun/tranPLChooseLibraryLocationDes")), m_window,
                                nullptr);
        return;
    }
    const QString problem = libraryFolderProblem(library.toLocalFile());
    if (!problem.isEmpty()) {
        m_starting = false;
        app->showAlertWithTitle(KPLLocalizedString(QStringLiteral("Error:")), problem, m_window, nullptr);
        return;
    }
    if (checkIsLibraryWithURL(library)) {
        m_outcome = StartOutcome::Adopted;
        copyThemesAssetAndStart();
        return;
    }
    if (m_btnOK) {
        m_btnOK->setEnabled(false);
    }
    if (!m_oldLibraryURL.isEmpty()) {
        setProgressAnimating(true);
        const QString from = m_oldLibraryURL.toLocalFile();
        const QString to = library.toLocalFile();
        app->libraryURLStartAccessingSecurityScopedResourceByURL(m_oldLibraryURL);
        app->libraryURLStartAccessingSecurityScopedResourceByURL(library);
        QPointer<KPLFirstRunWindowController> self(this);
        Dispatch::globalAsync([self, from, to] {
            const QString errors = copyOldLibraryToNewLibrary(from, to);
            Dispatch::mainAsync([self, errors] {
                if (!self) {
                    return;
                }
                if (errors.isEmpty()) {
                    self->m_outcome = StartOutcome::Copied;
                    self->copyThemesAssetAndStart();
                    return;
                }
                self->startFailed();
                if (AppDelegate *app = self->appDelegate()) {
                    app->showAlertWithTitle(
                        KPLLocalizedString(QStringLiteral("Error:")),
                        KPLFormatString(KPLLocalizedString(QStringLiteral("FirstRun/tranErrorTryAgain:\n%@")), {errors}),
                        self->m_window, nullptr);
                }
            });
        });
        return;
    }
    app->libraryURLStartAccessingSecurityScopedResourceByURL(library);
    if (createV3InitDatabase()) {
        m_outcome = StartOutcome::Created;
        copyThemesAssetAndStart();
    } else {
        startFailed();
    }
}

QString KPLFirstRunWindowController::copyOldLibraryToNewLibrary(const QString &oldLibrary, const QString &library)
{
    const QStringList wanted = {kDocsName, QStringLiteral("metadata"), kMainDBName};
    QStringList names;
    for (const QString &name : QDir(oldLibrary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        if (wanted.contains(name.toLower())) {
            names << name;
        }
    }
    if (!QFileInfo::exists(oldLibrary + QLatin1Char('/') + kMainDBName)
        || !QFileInfo(oldLibrary + QLatin1Char('/') + kDocsName).isDir()) {
        return KPLLocalizedString(QStringLiteral("FirstRun/tranChooseFolderNotHasLibrary")) + QLatin1Char('\n');
    }
    // A library folder inside the older library would be copied into itself without end.
    const QString oldCanonical = QFileInfo(oldLibrary).canonicalFilePath();
    const QString newCanonical = QFileInfo(library).canonicalFilePath();
    if (oldCanonical.isEmpty() || newCanonical.isEmpty() || newCanonical == oldCanonical
        || newCanonical.startsWith(oldCanonical + QLatin1Char('/'))) {
        return QStringLiteral("the library folder %1 lies inside the older library %2\n")
            .arg(QDir::toNativeSeparators(library), QDir::toNativeSeparators(oldLibrary));
    }
    QString errors;
    for (const QString &name : std::as_const(names)) {
        if (QFileInfo::exists(library + QLatin1Char('/') + name) || QFileInfo(library + QLatin1Char('/') + name).isSymLink()) {
            errors += QStringLiteral("\"%1\" already exists in %2\n").arg(name, QDir::toNativeSeparators(library));
        }
    }
    if (!errors.isEmpty()) {
        return errors;
    }
    // Copied into a hidden staging folder of the library folder (the same file system), then moved
    // into place with the database last; the staging folder goes with whatever it still holds.
    QTemporaryDir staging(library + QStringLiteral("/.vorn-import-XXXXXX"));
    if (!staging.isValid()) {
        return QStringLiteral("could not write into %1: %2\n").arg(QDir::toNativeSeparators(library), staging.errorString());
    }
    for (const QString &name : std::as_const(names)) {
        QString error;
        if (!copyItem(oldLibrary + QLatin1Char('/') + name, staging.filePath(name), &error)) {
            errors += error + QLatin1Char('\n');
        }
    }
    if (!errors.isEmpty()) {
        return errors;
    }
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.toLower() != kMainDBName && b.toLower() == kMainDBName;
    });
    QStringList moved;
    for (const QString &name : std::as_const(names)) {
        if (!moveItem(staging.filePath(name), library + QLatin1Char('/') + name)) {
            errors += QStringLiteral("could not move \"%1\" into %2\n").arg(name, QDir::toNativeSeparators(library));
            break;
        }
        moved << name;
    }
    if (!errors.isEmpty()) {
        for (const QString &name : std::as_const(moved)) {
            QDir().rename(library + QLatin1Char('/') + name, staging.filePath(name));
        }
    }
    return errors;
}

QString KPLFirstRunWindowController::libraryModeSetupMainDatabase()
{
    const QString library = libraryPath();
    if (library.isEmpty()) {
        return {};
    }
    // A name of our own beside mainlib.db: the batch never runs on the real name, so a failed or
    // interrupted batch never leaves a mainlib.db behind.
    const QString temporary = QStringLiteral("%1/.mainlib-%2.db.tmp")
                                  .arg(library, QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!m_createDatabase(temporary)) {
        QFile::remove(temporary);
        return {};
    }
    return temporary;
}

bool KPLFirstRunWindowController::createV3InitDatabase()
{
    AppDelegate *app = appDelegate();
    const QString library = libraryPath();
    if (!app || library.isEmpty()) {
        return false;
    }
    const auto fail = [this, app](const char *why) {
        qCWarning(lcFirstRun, "creating the library failed: %s", why);
        app->showErrorAlertWithMessage(KPLLocalizedString(QStringLiteral("FirstRun/tranCreateDbError")), m_window);
        return false;
    };
    const QString mainDB = library + QLatin1Char('/') + kMainDBName;
    // A folder that has a database but no docs folder keeps its database; the rest is added to it.
    const bool existingDB = QFileInfo::exists(mainDB);
    QString dbPath = mainDB;
    if (!existingDB) {
        dbPath = libraryModeSetupMainDatabase();
        if (dbPath.isEmpty()) {
            return fail("the database batch failed");
        }
    }
    const QString docs = library + QLatin1Char('/') + kDocsName;
    const bool hadDocs = QFileInfo(docs).isDir();
    const auto undo = [&] {
        if (!existingDB) {
            QFile::remove(dbPath);
        }
        if (!hadDocs) {
            QDir().rmdir(docs); // only when it stayed empty
        }
    };

    bool written = false;
    const qint64 catUUID = app->nowDateUUID();
    const qint64 articleUUID = app->nowDateUUID();
    {
        std::shared_ptr<KPLDBManager> manager =
            existingDB ? app->libraryModeMainDBManager() : std::make_shared<KPLDBManager>(dbPath);
        if (manager) {
            KPLDBCat cat;
            cat.setUuid(catUUID);
            cat.setPid(0);
            cat.setName(QStringLiteral("Vorn"));
            cat.setCatType(KPLCatTypeGeneral);
            cat.setSort(10);
            if (!manager->insertItemDBCat(cat) || !manager->itemDBCatWithUUID(cat.uuid())) {
                undo();
                return fail("the first category was not stored");
            }
            written = createDBArticleWidthDbManager(*manager, articleUUID, app->fetchWelcomeContent(), cat.uuid());
        }
    }
    if (!written) {
        undo();
        return fail("the welcome document was not stored");
    }
    // The database takes its real name last: only now does the folder hold a library.
    if (!existingDB && !QFile::rename(dbPath, mainDB)) {
        QFile::remove(docs + QStringLiteral("/%1.md").arg(articleUUID));
        undo();
        return fail("the database could not be renamed to mainlib.db");
    }
    return true;
}

bool KPLFirstRunWindowController::createDBArticleWidthDbManager(KPLDBManager &manager, qint64 uuid,
                                                                 const QString &content, qint64 catUUID)
{
    AppDelegate *app = appDelegate();
    const QString library = libraryPath();
    if (!app || library.isEmpty()) {
        return false;
    }
    KPLDBArticle article;
    article.setUuid(uuid);
    article.setType(0);
    article.setState(1);
    article.setSort(uuid);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    article.setDateAdd(now);
    article.setDateModif(now);
    article.setDateArt(now);

    // The library is still being made (its database has no name yet): its docs folder is made here.
    const QUrl docs = StorageLocations::makeFolder(QDir(library).filePath(kDocsName));
    if (docs.isEmpty()) {
        return false;
    }
    // Made exclusively: an existing file is never replaced.
    QFile file(docs.toLocalFile() + QStringLiteral("/%1.md").arg(uuid));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        qCWarning(lcFirstRun) << "could not create" << file.fileName() << file.errorString();
        return false;
    }
    const QByteArray bytes = content.toUtf8();
    const bool ok = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!ok || !manager.insertItemDBArticleWithCatIIDS(article, {catUUID})) {
        file.remove();
        return false;
    }
    return true;
}

void KPLFirstRunWindowController::copyThemesAssetAndStart()
{
    setProgressAnimating(true);
    const QString themes = themesURL().toLocalFile();
    QPointer<KPLFirstRunWindowController> self(this);
    Dispatch::globalAsync([self, themes] {
        if (!themes.isEmpty()) {
            cpBundlePath(kThemesResource, themes);
        }
        Dispatch::mainAsync([self] {
            if (self) {
                self->finishStart();
            }
        });
    });
}

void KPLFirstRunWindowController::finishStart()
{
    setProgressAnimating(false);
    m_prfs->setIsAppInstalled(true);
    if (m_btnOK) {
        m_btnOK->setEnabled(true);
    }
    if (m_window) {
        // The library window opens after this one closed: closing it must not end the program.
        m_window->setAttribute(Qt::WA_QuitOnClose, false);
        m_window->close();
    }
    m_starting = false;
    if (AppDelegate *app = appDelegate()) {
        // The View menu was built before the themes were installed.
        if (DynamicMenus *menus = app->dynamicMenus()) {
            menus->setupEditorThemesMenus();
        }
        app->clearupOldLibraryAndShowNewLibrary();
    }
}

void KPLFirstRunWindowController::cpBundlePath(const QString &relativePath, const QString &toFolder)
{
    if (ResourceFolder::path().isEmpty()) {
        return;
    }
    const QString source = ResourceFolder::filePath(relativePath);
    if (!QFileInfo(source).isDir()) {
        return;
    }
    const QDir sourceDir(source);
    QDirIterator it(source, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString relative = sourceDir.relativeFilePath(from);
        const QString to = toFolder + QLatin1Char('/') + relative;
        if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
            continue; // never replaced
        }
        QDir().mkpath(QFileInfo(to).absolutePath());
        QString ignored;
        copyItem(from, to, &ignored);
    }
}

QUrl KPLFirstRunWindowController::themesURL()
{
    AppDelegate *app = appDelegate();
    return app ? app->applicationThemesDirectory() : QUrl();
}

void KPLFirstRunWindowController::gotoURL(QObject *sender)
{
    auto *button = qobject_cast<QAbstractButton *>(sender);
    const QUrl url(button ? button->text() : QString());
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        UrlOpener::openExternally(url, m_window);
    }
}

#include "app/KPLShareMenu.h"

#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "platform/UrlOpener.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

KPLShareMenu::KPLShareMenu(QWidget *parent) : QMenu(parent), m_launcher(defaultLauncher())
{
    m_sendByEmail = addAction(KPLLocalizedTitle(QStringLiteral("Send by E-mail...")));
    m_showInFolder = addAction(KPLLocalizedTitle(QStringLiteral("Show in Folder")));
    connect(m_sendByEmail, &QAction::triggered, this, &KPLShareMenu::sendByEmail);
    connect(m_showInFolder, &QAction::triggered, this, &KPLShareMenu::showInFolder);
}

KPLShareMenu::Launcher KPLShareMenu::defaultLauncher()
{
    Launcher launcher;
    launcher.startDetached = [](const QString &program, const QStringList &arguments) {
        return QProcess::startDetached(program, arguments);
    };
    launcher.showInFolder = &KPLShareMenu::showFileInFolder;
    return launcher;
}

bool KPLShareMenu::showFileInFolder(const QString &path)
{
    return UrlOpener::reveal(path);
}

QString KPLShareMenu::shareFileName(const QString &title, const QString &extension)
{
    // 255 bytes is the usual limit of a name; UTF-8 takes up to 4 bytes a character.
    constexpr qsizetype kMaxCharacters = 60;
    QString name;
    for (const QChar c : title) {
        name += (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) ? QChar(u'-') : c;
    }
    name = name.trimmed();
    if (name.size() > kMaxCharacters) {
        name.truncate(kMaxCharacters);
        if (name.back().isHighSurrogate()) {
            name.chop(1);
        }
        name = name.trimmed();
    }
    while (name.startsWith(u'.')) {
        name.remove(0, 1);
    }
    if (name.isEmpty()) {
        name = KPLLocalizedString(QStringLiteral("untitled"));
    }
    return extension.isEmpty() ? name : name + u'.' + extension;
}

QString KPLShareMenu::providedFile()
{
    QString error;
    const QString path = m_provider ? m_provider(&error) : QString();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        emit failed(error.isEmpty() ? KPLLocalizedString(QStringLiteral("There is no file to share yet.")) : error);
        return {};
    }
    return QFileInfo(path).absoluteFilePath();
}

void KPLShareMenu::sendByEmail()
{
    const QString path = providedFile();
    if (path.isEmpty()) {
        return;
    }
    const QString program = QStringLiteral("xdg-email");
    if (!m_launcher.startDetached || !m_launcher.startDetached(program, {QStringLiteral("--attach"), path})) {
        emit failed(KPLLocalizedString(QStringLiteral("The mail program could not be started (%1).")).arg(program));
    }
}

void KPLShareMenu::showInFolder()
{
    const QString path = providedFile();
    if (path.isEmpty()) {
        return;
    }
    if (!m_launcher.showInFolder || !m_launcher.showInFolder(path)) {
        emit failed(KPLLocalizedString(QStringLiteral("The folder could not be shown.")));
    }
}

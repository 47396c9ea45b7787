#pragma once

#include <QMenu>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;

// The share menu of the export sheets: "Send by E-mail..." hands a file to the desktop's mail
// program (`xdg-email --attach FILE`, started with an argument list) and "Show in Folder" shows the
// folder that holds it. The file is asked of the provider when an item is chosen, so it is made
// only when it is needed. What can't be done is reported through `failed`; the menu shows nothing
// itself. Main thread only.
class KPLShareMenu : public QMenu
{
    Q_OBJECT
public:
    // How the menu reaches the desktop; tests put recorders in.
    struct Launcher {
        std::function<bool(const QString &program, const QStringList &arguments)> startDetached;
        std::function<bool(const QString &path)> showInFolder;
    };
    // The file to share, made now; empty with `error` set when there is none.
    using FileProvider = std::function<QString(QString *error)>;

    explicit KPLShareMenu(QWidget *parent = nullptr);

    void setFileProvider(FileProvider provider) { m_provider = std::move(provider); }
    void setLauncher(Launcher launcher) { m_launcher = std::move(launcher); }
    static Launcher defaultLauncher();

    // Shows the folder that holds `path` in the file manager.
    static bool showFileInFolder(const QString &path);
    // A file name for sharing made from a title: "<title>.<extension>" with path separators and
    // control characters replaced, cut to a length every file system takes; "untitled" when
    // nothing usable is left.
    static QString shareFileName(const QString &title, const QString &extension);

    QAction *sendByEmailAction() const { return m_sendByEmail; }
    QAction *showInFolderAction() const { return m_showInFolder; }

    void sendByEmail();
    void showInFolder();

signals:
    // A localised sentence saying what went wrong.
    void failed(const QString &message);

private:
    QString providedFile();

    FileProvider m_provider;
    Launcher m_launcher;
    QAction *m_sendByEmail = nullptr;
    QAction *m_showInFolder = nullptr;
};

#include "platform/UrlOpener.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QWidget>

namespace {

std::function<bool(const QString &)> &fileManagerReveal()
{
    static std::function<bool(const QString &)> reveal;
    return reveal;
}

std::function<bool(const QString &)> &applicationHandler()
{
    static std::function<bool(const QString &)> handler;
    return handler;
}

UrlOpener::Backend desktopBackend()
{
    UrlOpener::Backend b;
    b.openExternally = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    b.reveal = [](const QString &path) {
        if (fileManagerReveal() && fileManagerReveal()(path)) {
            return true;
        }
        // No file manager answered: open the folder that holds it.
        const QFileInfo info(path);
        return QDesktopServices::openUrl(QUrl::fromLocalFile(info.isDir() ? info.absoluteFilePath()
                                                                          : info.absolutePath()));
    };
    b.handToApplication = [](const QString &link) { return applicationHandler() && applicationHandler()(link); };
    b.ask = [](const QUrl &url, QWidget *parent) {
        const QString text = QCoreApplication::translate(
                                 "UrlOpener", "Open “%1” with the program that handles “%2:” links?")
                                 .arg(url.toDisplayString(), url.scheme());
        return QMessageBox::question(parent, QString(), text, QMessageBox::Open | QMessageBox::Cancel,
                                     QMessageBox::Cancel)
            == QMessageBox::Open;
    };
    b.openTerminal = [] { return QProcess::startDetached(QStringLiteral("x-terminal-emulator"), {}); };
    return b;
}

UrlOpener::FailureReporter &failureReporter()
{
    static UrlOpener::FailureReporter reporter;
    return reporter;
}

void reportFailure(UrlOpener::Failure failure, const QString &target, QWidget *parent)
{
    if (failureReporter()) {
        failureReporter()(failure, target, parent);
        return;
    }
    switch (failure) {
    case UrlOpener::Failure::Open:
        qWarning("nothing could open %s", qPrintable(target));
        break;
    case UrlOpener::Failure::Reveal:
        qWarning("no file manager could show %s", qPrintable(target));
        break;
    case UrlOpener::Failure::Terminal:
        qWarning("no terminal could be started");
        break;
    }
}

UrlOpener::Backend &currentBackend()
{
    static UrlOpener::Backend backend = desktopBackend();
    return backend;
}

bool isInside(const QString &path, const QString &root)
{
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

// The canonical form of an existing local path inside `root`; empty with `reason` otherwise.
QString containedPath(const QString &path, const QString &root, QString *reason)
{
    if (root.isEmpty() || QDir::isRelativePath(root)) {
        *reason = QStringLiteral("a local file outside any document folder");
        return {};
    }
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty()) {
        *reason = QStringLiteral("the document's folder does not exist");
        return {};
    }
    // ".." may be used while the path stays inside the root.
    const QString cleaned = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!isInside(cleaned, QDir::cleanPath(QFileInfo(root).absoluteFilePath())) && !isInside(cleaned, canonicalRoot)) {
        *reason = QStringLiteral("outside the document's folder");
        return {};
    }
    const QFileInfo info(cleaned);
    if (!info.exists()) {
        *reason = QStringLiteral("no such file");
        return {};
    }
    const QString canonical = info.canonicalFilePath();
    if (!isInside(canonical, canonicalRoot)) {
        *reason = QStringLiteral("outside the document's folder");
        return {};
    }
    return canonical;
}

UrlOpener::Decision localDecision(const QString &path, const QString &root)
{
    UrlOpener::Decision d;
    const QString canonical = containedPath(path, root, &d.reason);
    if (canonical.isEmpty()) {
        return d;
    }
    d.path = canonical;
    if (UrlOpener::isLaunchable(canonical)) {
        d.action = UrlOpener::Action::Reveal;
    } else {
        d.action = UrlOpener::Action::Open;
        d.url = QUrl::fromLocalFile(canonical);
    }
    return d;
}

} // namespace

QString UrlOpener::Decision::description() const
{
    switch (action) {
    case Action::Open:
        return QStringLiteral("open ") + url.toString(QUrl::FullyEncoded);
    case Action::HandToApplication:
        return QStringLiteral("open ") + link;
    case Action::Reveal:
        return QStringLiteral("reveal ") + path;
    case Action::Ask:
        return QStringLiteral("ask ") + url.toString(QUrl::FullyEncoded);
    case Action::None:
        break;
    }
    return {};
}

bool UrlOpener::isLaunchable(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        return false;
    }
    if (info.isExecutable()) {
        return true;
    }
    static const QSet<QString> suffixes{
        QStringLiteral("desktop"), QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("zsh"),
        QStringLiteral("fish"), QStringLiteral("csh"), QStringLiteral("ksh"), QStringLiteral("command"),
        QStringLiteral("run"), QStringLiteral("bin"), QStringLiteral("appimage"), QStringLiteral("exe"),
        QStringLiteral("com"), QStringLiteral("bat"), QStringLiteral("cmd"), QStringLiteral("msi"),
        QStringLiteral("jar"), QStringLiteral("py"), QStringLiteral("pl"), QStringLiteral("rb"),
        QStringLiteral("php"), QStringLiteral("vbs"), QStringLiteral("ps1"), QStringLiteral("deb"),
        QStringLiteral("rpm"), QStringLiteral("apk"), QStringLiteral("so"), QStringLiteral("elf"),
        QStringLiteral("out"), QStringLiteral("app"), QStringLiteral("scpt"), QStringLiteral("workflow")};
    if (suffixes.contains(info.suffix().toLower())) {
        return true;
    }
    static const QStringList launchableTypes{
        QStringLiteral("application/x-executable"), QStringLiteral("application/x-sharedlib"),
        QStringLiteral("application/x-pie-executable"), QStringLiteral("application/x-shellscript"),
        QStringLiteral("application/x-desktop"), QStringLiteral("application/x-ms-dos-executable"),
        QStringLiteral("application/x-msdownload"), QStringLiteral("application/x-java-archive"),
        QStringLiteral("text/x-python"), QStringLiteral("text/x-python3"), QStringLiteral("application/x-perl"),
        QStringLiteral("application/x-ruby"), QStringLiteral("application/x-php"),
        QStringLiteral("application/x-csh"), QStringLiteral("application/x-executable-script")};
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    for (const QString &name : launchableTypes) {
        if (type.inherits(name)) {
            return true;
        }
    }
    return false;
}

UrlOpener::Decision UrlOpener::decide(const QUrl &url, const QString &rootFolder)
{
    Decision d;
    if (!url.isValid() || url.isEmpty()) {
        d.reason = QStringLiteral("not a link");
        return d;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")) {
        d.action = Action::Open;
        d.url = url;
        return d;
    }
    if (scheme == QLatin1String("vornlib")) {
        d.action = Action::HandToApplication;
        d.url = url;
        d.link = url.toString();
        return d;
    }
    if (scheme == QLatin1String("file")) {
        if (!url.host().isEmpty() && url.host() != QLatin1String("localhost")) {
            d.reason = QStringLiteral("a file on another machine");
            return d;
        }
        return localDecision(url.toLocalFile(), rootFolder);
    }
    if (scheme.isEmpty()) {
        d.reason = QStringLiteral("a relative link without a document folder");
        return d;
    }
    d.action = Action::Ask;
    d.url = url;
    return d;
}

UrlOpener::Decision UrlOpener::decideLink(const QString &link, const QString &baseFolder, const QString &rootFolder)
{
    const QString root = rootFolder.isEmpty() ? baseFolder : rootFolder;
    const QString trimmed = link.trimmed();
    // A scheme is letters, digits, "+", "-" and "." after a letter, then ":"; "C:" style drive
    // letters do not occur here.
    static const QRegularExpression schemePattern(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:"));
    if (schemePattern.match(trimmed).hasMatch()) {
        Decision d = decide(QUrl(trimmed), root);
        if (d.action == Action::HandToApplication) {
            d.link = trimmed;
        }
        return d;
    }
    Decision d;
    if (baseFolder.isEmpty() || QDir::isRelativePath(baseFolder)) {
        d.reason = QStringLiteral("a relative link without a document folder");
        return d;
    }
    QString relative = trimmed;
    const qsizetype hash = relative.indexOf(QLatin1Char('#'));
    if (hash >= 0) {
        relative.truncate(hash);
    }
    if (relative.isEmpty()) {
        d.reason = QStringLiteral("a link inside the document");
        return d;
    }
    return localDecision(QDir(baseFolder).filePath(relative), root);
}

bool UrlOpener::perform(const Decision &decision, QWidget *parent)
{
    Backend &b = currentBackend();
    switch (decision.action) {
    case Action::Open:
        return openExternally(decision.url, parent);
    case Action::Reveal:
        return reveal(decision.path, parent);
    case Action::HandToApplication:
        return b.handToApplication && b.handToApplication(decision.link);
    case Action::Ask:
        if (b.ask && b.ask(decision.url, parent)) {
            return openExternally(decision.url, parent);
        }
        return false;
    case Action::None:
        break;
    }
    return false;
}

bool UrlOpener::openExternally(const QUrl &url, QWidget *parent)
{
    Backend &b = currentBackend();
    if (b.openExternally && b.openExternally(url)) {
        return true;
    }
    reportFailure(Failure::Open, url.toDisplayString(), parent);
    return false;
}

void UrlOpener::setFailureReporter(FailureReporter reporter)
{
    failureReporter() = std::move(reporter);
}

bool UrlOpener::reveal(const QString &path, QWidget *parent)
{
    Backend &b = currentBackend();
    if (b.reveal && b.reveal(path)) {
        return true;
    }
    reportFailure(Failure::Reveal, path, parent);
    return false;
}

bool UrlOpener::openTerminal(QWidget *parent)
{
    Backend &b = currentBackend();
    if (b.openTerminal && b.openTerminal()) {
        return true;
    }
    reportFailure(Failure::Terminal, QString(), parent);
    return false;
}

UrlOpener::Backend &UrlOpener::backend()
{
    return currentBackend();
}

void UrlOpener::setBackend(const Backend &backend)
{
    currentBackend() = backend;
}

void UrlOpener::resetBackend()
{
    currentBackend() = desktopBackend();
}

void UrlOpener::setFileManagerReveal(std::function<bool(const QString &)> reveal)
{
    fileManagerReveal() = std::move(reveal);
}

void UrlOpener::setApplicationHandler(std::function<bool(const QString &)> handler)
{
    applicationHandler() = std::move(handler);
}

#include "library/KPLLibraryDocumentImport.h"

#include "app/KPLMediaFilePlacement.h"
#include "core/LocalizedStrings.h"
#include "librarydb/DocumentId.h"
#include "librarydb/KPLDBManager.h"
#include "platform/DirectoryWalk.h"
#include "platform/RegularFileReader.h"
#include "platform/TextEncoding.h"
#include "platform/web/WebMediaSniffer.h"
#include "upload/core/MarkdownLinkTargets.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>

#include <unistd.h>

namespace {

bool isMarkdownOrText(const QString &name)
{
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix == QLatin1String("md") || suffix == QLatin1String("markdown") || suffix == QLatin1String("txt");
}

bool isImageOrMediaFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && WebMediaSniffer::isImageOrMedia(file.read(WebMediaSniffer::kHeadSize));
}

// An attribute value as the browser reads it: character references replaced by their characters
// (an unknown name stays as written).
QString htmlAttributeText(const QString &value)
{
    if (!value.contains(QLatin1Char('&'))) {
        return value;
    }
    static const QRegularExpression reference(QStringLiteral("&(?:#[xX]([0-9A-Fa-f]{1,6})|#([0-9]{1,7})|(amp|lt|gt|quot|apos));"));
    QString out;
    qsizetype copied = 0;
    for (auto it = reference.globalMatch(value); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        char32_t code = 0;
        if (match.capturedLength(1)) {
            code = match.captured(1).toUInt(nullptr, 16);
        } else if (match.capturedLength(2)) {
            code = match.captured(2).toUInt();
        } else {
            static const QHash<QString, char32_t> names{
                {QStringLiteral("amp"), U'&'}, {QStringLiteral("lt"), U'<'}, {QStringLiteral("gt"), U'>'},
                {QStringLiteral("quot"), U'"'}, {QStringLiteral("apos"), U'\''}};
            code = names.value(match.captured(3));
        }
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            continue;
        }
        out += QStringView(value).mid(copied, match.capturedStart() - copied);
        out += QString::fromUcs4(&code, 1);
        copied = match.capturedEnd();
    }
    out += QStringView(value).mid(copied);
    return out;
}

// What one file's import made before its commit point, removed again when it fails.
struct Made {
    QStringList files;
    QStringList folders; // made by this import, innermost last

    void undo() const
    {
        for (const QString &file : files) {
            QFile::remove(file);
        }
        for (auto it = folders.crbegin(); it != folders.crend(); ++it) {
            QDir().rmdir(*it);
        }
    }
};

} // namespace

KPLLibraryDocumentImport::KPLLibraryDocumentImport(KPLDBManager &db, const QString &libraryFolder)
    : m_db(db), m_libraryFolder(QDir::cleanPath(libraryFolder)),
      m_docsFolder(QDir::cleanPath(libraryFolder) + QStringLiteral("/docs"))
{
}

KPLDBArticle KPLLibraryDocumentImport::newArticle(qint64 uuid, qint64 nowSeconds)
{
    KPLDBArticle article;
    article.setUuid(uuid);
    article.setType(0);
    article.setState(KPLArticleStateNormal);
    article.setSort(uuid);
    article.setDateAdd(nowSeconds);
    article.setDateModif(nowSeconds);
    article.setDateArt(nowSeconds);
    return article;
}

bool KPLLibraryDocumentImport::writeNewFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *error = file.errorString();
        return false;
    }
    const bool written = file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0;
    if (!written) {
        *error = file.errorString().isEmpty() ? KPLLocalizedString(QStringLiteral("the file could not be written"))
                                              : file.errorString();
        file.close();
        file.remove();
        return false;
    }
    file.close();
    return true;
}

bool KPLLibraryDocumentImport::writeNewDocumentFile(const QString &libraryFolder, const QByteArray &bytes, qint64 *uuid,
                                                    QString *error, const std::function<qint64()> &mint)
{
    const QString docs = QDir::cleanPath(libraryFolder) + QStringLiteral("/docs");
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const qint64 id = mint ? mint() : DocumentId::mint(libraryFolder);
        const QString path = QStringLiteral("%1/%2.md").arg(docs).arg(id);
        if (writeNewFile(path, bytes, error)) {
            *uuid = id;
            return true;
        }
        const QFileInfo taken(path);
        if (!taken.exists() && !taken.isSymLink()) {
            return false; // not a name taken meanwhile: a real failure
        }
    }
    *error = KPLLocalizedString(QStringLiteral("no free file name"));
    return false;
}

QString KPLLibraryDocumentImport::fetchRealImgPath(const QString &text)
{
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    return blank < 0 ? text : text.left(blank);
}

std::pair<qsizetype, qsizetype> KPLLibraryDocumentImport::imageLinkTargetRange(const QString &inside)
{
    qsizetype open = 0;
    while (open < inside.size() && inside.at(open).isSpace()) {
        ++open;
    }
    if (open < inside.size() && inside.at(open) == u'<') {
        const qsizetype close = inside.indexOf(u'>', open + 1);
        if (close > open && (close + 1 == inside.size() || inside.at(close + 1).isSpace())) {
            return {open + 1, close - open - 1};
        }
    }
    return {0, fetchRealImgPath(inside).size()};
}

QStringList KPLLibraryDocumentImport::markdownFilesInFolder(const QString &folder, QStringList *leftOut)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty()) {
        return {};
    }
    // Only what lies inside the chosen folder once links are resolved: a link to "/", ".." or a
    // private folder would otherwise bring half the machine into the library.
    const auto inside = [&root](const QString &canonical) {
        return !canonical.isEmpty()
            && (canonical == root || root == QLatin1String("/") || canonical.startsWith(root + QLatin1Char('/')));
    };
    QList<std::pair<quint64, QString>> found;
    QSet<QString> taken;
    DirectoryWalk::Visitor visitor;
    visitor.enterFolder = [&](const QString &dir) {
        if (inside(QFileInfo(dir).canonicalFilePath())) {
            return DirectoryWalk::Step::Descend;
        }
        if (leftOut) {
            leftOut->append(dir);
        }
        return DirectoryWalk::Step::Skip;
    };
    visitor.listedFolder = [&](const QString &dir, const QStringList &names) {
        if (!inside(QFileInfo(dir).canonicalFilePath())) {
            return;
        }
        for (const QString &name : names) {
            if (name.startsWith(QLatin1Char('.')) || !isMarkdownOrText(name)) {
                continue;
            }
            const QString path = DirectoryWalk::childPath(dir, name);
            const DirectoryWalk::Entry entry = DirectoryWalk::attributes(path);
            // Regular files only: reading a FIFO or a device would wait for ever or never end.
            if (!entry.exists || entry.isDirectory || !QFileInfo(path).isFile()) {
                continue;
            }
            const QString canonical = QFileInfo(path).canonicalFilePath();
            if (!inside(canonical)) {
                if (leftOut) {
                    leftOut->append(path);
                }
                continue;
            }
            // A link to a file of the folder names it once more: it is taken once.
            if (!taken.contains(canonical)) {
                taken.insert(canonical);
                found.append({entry.inode, canonical});
            }
        }
    };
    DirectoryWalk::walk(root, visitor);
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList paths;
    for (const auto &entry : found) {
        paths << entry.second;
    }
    return paths;
}

QString KPLLibraryDocumentImport::makeLibraryStyleImagesURLsWithString(const QString &text, qint64 docUUID,
                                                                       const QString &docFolder,
                                                                       const QString &imageRoot, QStringList *placed)
{
    if (imageRoot.isEmpty()) {
        return text;
    }
    static const QRegularExpression link(QStringLiteral("!\\[(.*?)\\]\\((.*?)\\)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QString mediaFolder = QStringLiteral("%1/media/%2").arg(m_docsFolder).arg(docUUID);
    // One source linked twice is copied once.
    QHash<QString, QString> linkOfSource;
    // The link to the copy of the file a target names once decoded (`decoded`); empty when it is
    // not taken.
    const auto libraryLink = [&](const QString &target, const QString &decoded) -> QString {
        if (target.isEmpty() || target.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
            || target.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
            return {};
        }
        // The decoded path names the file; only its last component names the copy.
        const QString name = decoded.section(QLatin1Char('/'), -1);
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
            return {};
        }
        const QFileInfo source(QDir::cleanPath(docFolder + QLatin1Char('/') + decoded));
        const QString canonical = source.canonicalFilePath();
        if (canonical.isEmpty() || !QFileInfo(canonical).isFile()
            || !KPLMediaFilePlacement::isInsideFolder(canonical, imageRoot)) {
            return {};
        }
        QString newLink = linkOfSource.value(canonical);
        if (newLink.isEmpty()) {
            if (!isImageOrMediaFile(canonical)) {
                return {};
            }
            const KPLMediaFilePlacement::Result copy =
                KPLMediaFilePlacement::placeFile(canonical, name, mediaFolder, m_docsFolder);
            if (!copy.ok) {
                return {};
            }
            if (!copy.reused && placed) {
                placed->append(copy.filePath);
            }
            newLink = KPLMediaFilePlacement::linkTarget(QStringLiteral("media/%1/%2").arg(docUUID).arg(copy.fileName));
            linkOfSource.insert(canonical, newLink);
        }
        return newLink;
    };

    QString out = text;
    qsizetype shift = 0;
    for (auto it = link.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const auto [at, length] = imageLinkTargetRange(match.captured(2));
        const QString target = match.captured(2).mid(at, length);
        const QString newLink = libraryLink(target, QUrl::fromPercentEncoding(target.toUtf8()));
        if (newLink.isEmpty()) {
            continue;
        }
        out.replace(match.capturedStart(2) + at + shift, target.size(), newLink);
        shift += newLink.size() - target.size();
    }

    // Pictures written as HTML: the src of each img element outside code. The new link holds only
    // characters that stand in an attribute value as they are, quoted or not.
    const QString markdown = out;
    shift = 0;
    for (const MarkdownLinkTargets::Target &target : MarkdownLinkTargets::targets(markdown)) {
        if (target.kind != MarkdownLinkTargets::Kind::HtmlAttribute || target.element != QLatin1String("img")
            || target.attribute != QLatin1String("src")) {
            continue;
        }
        const QString value = markdown.mid(target.start, target.length);
        const QString newLink = libraryLink(value.trimmed(), QUrl::fromPercentEncoding(htmlAttributeText(value).trimmed().toUtf8()));
        if (newLink.isEmpty()) {
            continue;
        }
        out.replace(target.start + shift, target.length, newLink);
        shift += newLink.size() - target.length;
    }
    return out;
}

bool KPLLibraryDocumentImport::doImportToLibraryByURL(const QString &path, qint64 catUUID, const QString &imageRoot,
                                                      qint64 *uuid, QString *error)
{
    QString reason;
    const std::optional<QByteArray> bytes = RegularFileReader::read(path, RegularFileReader::kDocumentLimit, &reason);
    if (!bytes) {
        *error = KPLLocalizedString(reason);
        return false;
    }
    const TextEncoding::Detection read = TextEncoding::detect(*bytes);
    if (!read.lossless) {
        *error = KPLLocalizedString(QStringLiteral("it is not readable as text"));
        return false;
    }

    const qint64 id = DocumentId::mint(m_libraryFolder);
    const KPLDBArticle article = newArticle(id, QDateTime::currentSecsSinceEpoch());
    Made made;
    for (const QString &folder : {m_docsFolder + QStringLiteral("/media"), QStringLiteral("%1/media/%2").arg(m_docsFolder).arg(id)}) {
        if (!QFileInfo::exists(folder)) {
            made.folders << folder;
        }
    }
    QString text = read.text;
    if (!imageRoot.isEmpty()) {
        text = makeLibraryStyleImagesURLsWithString(text, id, QFileInfo(path).absolutePath(), imageRoot, &made.files);
    }
    const QString target = QStringLiteral("%1/%2.md").arg(m_docsFolder).arg(id);
    if (!writeNewFile(target, text.toUtf8(), error)) {
        made.undo();
        return false;
    }
    made.files << target;
    if (!m_db.insertItemDBArticleWithCatIIDS(article, catUUID ? QList<qint64>{catUUID} : QList<qint64>())) {
        *error = KPLLocalizedString(QStringLiteral("the library database did not take it"));
        made.undo();
        return false;
    }
    *uuid = id;
    return true;
}

KPLLibraryDocumentImport::Outcome KPLLibraryDocumentImport::importPaths(const QStringList &paths, qint64 catUUID)
{
    Outcome outcome;
    auto importOne = [&](const QString &file, const QString &imageRoot) {
        qint64 id = 0;
        QString why;
        if (doImportToLibraryByURL(file, catUUID, imageRoot, &id, &why)) {
            outcome.imported.append({id, file});
        } else {
            outcome.failures << QStringLiteral("%1: %2").arg(file, why);
        }
    };
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.exists()) {
            continue;
        }
        if (info.isDir()) {
            const QString root = info.canonicalFilePath();
            QStringList leftOut;
            for (const QString &file : markdownFilesInFolder(root, &leftOut)) {
                importOne(file, root);
            }
            for (const QString &outside : leftOut) {
                outcome.failures << QStringLiteral("%1: %2").arg(
                    outside, KPLLocalizedString(QStringLiteral("it lies outside the chosen folder")));
            }
        } else {
            importOne(info.absoluteFilePath(), QString());
        }
    }
    return outcome;
}

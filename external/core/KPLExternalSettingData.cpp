#include "external/core/KPLExternalSettingData.h"

#include "platform/SaveFileWriter.h"
#include "platform/TextEncoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLoggingCategory>

#include <limits>

Q_LOGGING_CATEGORY(lcFolderSettings, "vorn.external.settings")

namespace {

const QString kMetaFolderName = QStringLiteral(".VornMetaData");
const QString kSettingFileName = QStringLiteral("setting.json");
const QString kDefaultMediaFloder = QStringLiteral("media");
const QString kDefaultFileExtension = QStringLiteral(".md");

const QString kNameMember = QStringLiteral("name");
const QString kMediaFloder = QStringLiteral("mediaFloder");
const QString kFileExtension = QStringLiteral("fileExtension");
const QString kNewlinesToBR = QStringLiteral("newlinesToBR");
const QString kFolderType = QStringLiteral("folderType");
const QString kOrderBy = QStringLiteral("orderBy");
const QString kAutoUpload = QStringLiteral("autoUploadInsertedImage");
const QString kAutoUploadKey = QStringLiteral("autoUploadInsertedImageKey");

std::optional<QString> stringMember(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString()) {
        return std::nullopt;
    }
    const QString text = value.toString();
    return text.isNull() ? QStringLiteral("") : text;
}

// A number member by its integer value; digits written as a string count too (leading blanks and
// a sign allowed, reading stops at the first other character). Missing, another type or a
// negative value give 0.
quint64 numberMember(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (!(d > 0)) {
            return 0;
        }
        if (d >= double(std::numeric_limits<qint64>::max())) {
            return quint64(std::numeric_limits<qint64>::max());
        }
        return quint64(d);
    }
    if (value.isString()) {
        const QString text = value.toString().trimmed();
        qsizetype i = 0;
        bool negative = false;
        if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
            negative = text.at(i) == u'-';
            ++i;
        }
        quint64 result = 0;
        for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
            const quint64 digit = quint64(text.at(i).unicode() - u'0');
            if (result > (quint64(std::numeric_limits<qint64>::max()) - digit) / 10) {
                result = quint64(std::numeric_limits<qint64>::max());
                break;
            }
            result = result * 10 + digit;
        }
        return negative ? 0 : result;
    }
    return 0;
}

bool boolMember(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isBool()) {
        return value.toBool();
    }
    if (value.isDouble()) {
        return value.toDouble() != 0;
    }
    return false;
}

} // namespace

KPLExternalSettingData::KPLExternalSettingData(const QUrl &externalFolderURL)
    : m_externalFolderURL(externalFolderURL)
{
    const QString folder = externalFolderURL.isLocalFile() ? externalFolderURL.toLocalFile() : QString();
    if (!folder.isEmpty()) {
        m_filePath = QDir(folder).filePath(kMetaFolderName + QLatin1Char('/') + kSettingFileName);
    }
    m_mediaFloder = kDefaultMediaFloder;
    m_fileExtension = kDefaultFileExtension;
    fetchNewlerData();
    if (!m_mediaFloder) {
        m_mediaFloder = kDefaultMediaFloder;
    }
}

bool KPLExternalSettingData::isAcceptableMediaFloder(const QString &name)
{
    return !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) && name != QLatin1String(".")
        && name != QLatin1String("..");
}

bool KPLExternalSettingData::isAcceptableFileExtension(const QString &extension)
{
    if (extension.size() < 2 || extension.at(0) != u'.') {
        return false;
    }
    for (qsizetype i = 1; i < extension.size(); ++i) {
        const char16_t c = extension.at(i).unicode();
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
            || c == u'+' || c == u'-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

void KPLExternalSettingData::setMediaFloder(const std::optional<QString> &mediaFloder)
{
    if (mediaFloder && !isAcceptableMediaFloder(*mediaFloder)) {
        qCWarning(lcFolderSettings, "media folder name refused (not one plain name); \"media\" is used");
        m_mediaFloder = kDefaultMediaFloder;
        return;
    }
    m_mediaFloder = mediaFloder;
}

void KPLExternalSettingData::setFileExtension(const std::optional<QString> &fileExtension)
{
    if (fileExtension && !isAcceptableFileExtension(*fileExtension)) {
        qCWarning(lcFolderSettings, "file extension refused; \".md\" is used");
        m_fileExtension = kDefaultFileExtension;
        return;
    }
    m_fileExtension = fileExtension;
}

QString KPLExternalSettingData::defaultName() const
{
    QString path = m_externalFolderURL.isLocalFile() ? m_externalFolderURL.toLocalFile() : m_externalFolderURL.path();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    const QString last = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // Without its extension; a leading dot does not start one.
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? last.left(dot) : last;
}

void KPLExternalSettingData::fetchNewlerData()
{
    if (!m_filePath.isEmpty() && QFileInfo(m_filePath).isFile()) {
        QFile file(m_filePath);
        if (file.open(QIODevice::ReadOnly)) {
            const TextEncoding::Detection text = TextEncoding::detect(file.readAll());
            QJsonParseError error;
            const QJsonDocument json = text.lossless ? QJsonDocument::fromJson(text.text.toUtf8(), &error)
                                                     : QJsonDocument();
            if (json.isObject()) {
                const QJsonObject object = json.object();
                m_name = stringMember(object, kNameMember);
                setMediaFloder(stringMember(object, kMediaFloder));
                setFileExtension(stringMember(object, kFileExtension));
                m_newlinesToBR = numberMember(object, kNewlinesToBR);
                m_folderType = numberMember(object, kFolderType);
                m_orderBy = numberMember(object, kOrderBy);
                m_autoUploadInsertedImage = boolMember(object, kAutoUpload);
                m_autoUploadInsertedImageKey = stringMember(object, kAutoUploadKey);
            } else {
                qCWarning(lcFolderSettings, "%s holds no settings object; the values stay", qPrintable(m_filePath));
            }
        }
    }
    if (!m_name) {
        m_name = defaultName();
    }
}

bool KPLExternalSettingData::saveData()
{
    if (!m_name) {
        m_name = defaultName();
    }
    QJsonObject object;
    if (m_mediaFloder) {
        object.insert(kMediaFloder, *m_mediaFloder);
    }
    if (m_fileExtension) {
        object.insert(kFileExtension, *m_fileExtension);
    }
    object.insert(kNameMember, *m_name);
    object.insert(kNewlinesToBR, qint64(std::min<quint64>(m_newlinesToBR, std::numeric_limits<qint64>::max())));
    object.insert(kFolderType, qint64(std::min<quint64>(m_folderType, std::numeric_limits<qint64>::max())));
    object.insert(kOrderBy, qint64(std::min<quint64>(m_orderBy, std::numeric_limits<qint64>::max())));
    object.insert(kAutoUpload, m_autoUploadInsertedImage);
    if (m_autoUploadInsertedImageKey) {
        object.insert(kAutoUploadKey, *m_autoUploadInsertedImageKey);
    }
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    if (m_filePath.isEmpty()) {
        return false;
    }
    const QString folder = m_externalFolderURL.toLocalFile();
    if (!QFileInfo(folder).isDir()) {
        qCWarning(lcFolderSettings, "settings not saved: the folder %s is gone", qPrintable(folder));
        return false;
    }
    const QString metaFolder = QDir(folder).filePath(kMetaFolderName);
    const QFileInfo meta(metaFolder);
    if (meta.exists() || meta.isSymLink()) {
        if (!meta.isDir()) {
            qCWarning(lcFolderSettings, "settings not saved: %s is not a folder", qPrintable(metaFolder));
            return false;
        }
    } else if (!QDir(folder).mkdir(kMetaFolderName)) {
        qCWarning(lcFolderSettings, "settings not saved: cannot make %s", qPrintable(metaFolder));
        return false;
    }
    QString reason;
    if (!SaveFileWriter::writeOwnFile(m_filePath, bytes, &reason)) {
        qCWarning(lcFolderSettings, "settings not saved to %s: %s", qPrintable(m_filePath), qPrintable(reason));
        return false;
    }
    return true;
}

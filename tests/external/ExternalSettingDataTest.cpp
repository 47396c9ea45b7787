#include "external/core/KPLExternalSettingData.h"

#include "tests/external/ExternalTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

struct Values {
    QVariant name; // null = unset
    QVariant mediaFloder;
    QVariant fileExtension;
    quint64 newlinesToBR;
    qint64 folderType;
    quint64 orderBy;
    bool autoUpload;
    QVariant autoUploadKey;
};

QVariant text(bool set, const QString &value)
{
    return set ? QVariant(value) : QVariant();
}

Values valuesOf(const KPLExternalSettingData &s)
{
    return {text(s.isNameSet(), s.name()),
            text(s.isMediaFloderSet(), s.mediaFloder()),
            text(s.isFileExtensionSet(), s.fileExtension()),
            s.newlinesToBR(),
            s.folderType(),
            s.orderBy(),
            s.autoUploadInsertedImage(),
            text(s.isAutoUploadInsertedImageKeySet(), s.autoUploadInsertedImageKey())};
}

void expectValues(const Values &got, const Values &want, const char *name)
{
    EXPECT_EQ(got.name, want.name) << name;
    EXPECT_EQ(got.mediaFloder, want.mediaFloder) << name;
    EXPECT_EQ(got.fileExtension, want.fileExtension) << name;
    EXPECT_EQ(got.newlinesToBR, want.newlinesToBR) << name;
    EXPECT_EQ(got.folderType, want.folderType) << name;
    EXPECT_EQ(got.orderBy, want.orderBy) << name;
    EXPECT_EQ(got.autoUpload, want.autoUpload) << name;
    EXPECT_EQ(got.autoUploadKey, want.autoUploadKey) << name;
}

QString settingsFile(const QString &folder)
{
    return folder + "/.VornMetaData/setting.json";
}

} // namespace

TEST(ExternalSettingData, ReadsTheSettingsFileOrKeepsTheDefaults)
{
    const QVariant unset;
    const Values defaults{"Notes", "media", ".md", 0, 10, 0, false, unset};
    const struct {
        const char *name;
        QByteArray file; // empty: no file
        Values want;
    } cases[] = {
        {"no file", "", defaults},
        {"a name alone leaves folder type 0 and no extension", R"({"name":"N"})", {"N", "media", unset, 0, 0, 0, false, unset}},
        {"an array", R"([{"name":"N"}])", defaults},
        {"not JSON", "name = N", defaults},
        {"every member",
         R"({"name":"Blog","mediaFloder":"img","fileExtension":".markdown","newlinesToBR":1,"folderType":11,"orderBy":4,"autoUploadInsertedImage":true,"autoUploadInsertedImageKey":"Imgur-https://api"})",
         {"Blog", "img", ".markdown", 1, 11, 4, true, "Imgur-https://api"}},
        {"numbers written as digits, a flag as a number", R"({"newlinesToBR":"2","folderType":" 11x","orderBy":3.9,"autoUploadInsertedImage":1})",
         {"Notes", "media", unset, 2, 11, 3, true, unset}},
        {"members of the wrong type count as missing", R"({"name":7,"mediaFloder":["x"],"folderType":"ten","autoUploadInsertedImage":"yes"})",
         {"Notes", "media", unset, 0, 0, 0, false, unset}},
        {"an empty media folder stays empty", R"({"mediaFloder":""})", {"Notes", "", unset, 0, 0, 0, false, unset}},
        {"a media folder that leaves the folder reads as media", R"({"mediaFloder":"../x","fileExtension":".md/../../x"})",
         {"Notes", "media", ".md", 0, 0, 0, false, unset}},
        {"a media folder path reads as media", R"({"mediaFloder":"a/b","fileExtension":"md"})", {"Notes", "media", ".md", 0, 0, 0, false, unset}},
        {"a negative number reads as 0", R"({"folderType":-11})", {"Notes", "media", unset, 0, 0, 0, false, unset}},
        {"UTF-16 with a byte-order mark", QByteArray("\xff\xfe", 2) + QByteArray::fromRawData(
             reinterpret_cast<const char *>(u"{\"name\":\"Ünïcode\"}"), 36),
         {"Ünïcode", "media", unset, 0, 0, 0, false, unset}},
    };
    for (const auto &c : cases) {
        QTemporaryDir tmp;
        const QString folder = tmp.filePath("Notes");
        ASSERT_TRUE(ExternalTest::makeFolder(folder));
        if (!c.file.isEmpty()) {
            ASSERT_TRUE(VornTest::writeFile(settingsFile(folder), c.file));
        }
        const KPLExternalSettingData settings(QUrl::fromLocalFile(folder));
        expectValues(valuesOf(settings), c.want, c.name);
    }
}

TEST(ExternalSettingData, TheDefaultNameDropsTheFolderExtensionOnly)
{
    const struct {
        const char *folder;
        const char *name;
    } cases[] = {{"Notes.backup", "Notes"}, {"a.b.c", "a.b"}, {".config", ".config"}, {"plain", "plain"}};
    QTemporaryDir tmp;
    for (const auto &c : cases) {
        const KPLExternalSettingData settings(QUrl::fromLocalFile(tmp.filePath(c.folder)));
        EXPECT_EQ(settings.name(), c.name) << c.folder;
    }
}

TEST(ExternalSettingData, SavingWritesTheSetMembersAndReadsBackTheSame)
{
    QTemporaryDir tmp;
    const QString folder = tmp.filePath("Notes");
    ASSERT_TRUE(ExternalTest::makeFolder(folder));
    KPLExternalSettingData settings(QUrl::fromLocalFile(folder));
    settings.setMediaFloder(QStringLiteral(""));
    settings.setFileExtension(std::nullopt);
    settings.setNewlinesToBR(2);
    settings.setAutoUploadInsertedImage(true);
    ASSERT_TRUE(settings.saveData());
    const QByteArray first = VornTest::readFile(settingsFile(folder));
    const QJsonObject json = QJsonDocument::fromJson(first).object();
    EXPECT_EQ(json.keys(), QStringList({"autoUploadInsertedImage", "folderType", "mediaFloder", "name", "newlinesToBR",
                                        "orderBy"}))
        << "unset texts are left out";
    EXPECT_EQ(json.value("mediaFloder").toString(), "");
    EXPECT_TRUE(first.contains("\n    \"name\": \"Notes\"")) << "pretty-printed";

    const KPLExternalSettingData reread(QUrl::fromLocalFile(folder));
    expectValues(valuesOf(reread), valuesOf(settings), "read back");
    ASSERT_TRUE(settings.saveData());
    EXPECT_EQ(VornTest::readFile(settingsFile(folder)), first) << "saving the same values writes the same file";
}

TEST(ExternalSettingData, SettersRefuseNamesThatWouldLeaveTheFolder)
{
    QTemporaryDir tmp;
    KPLExternalSettingData settings(QUrl::fromLocalFile(tmp.path()));
    const struct {
        const char *value;
        bool accepted;
    } folders[] = {{"images", true}, {"", true}, {"my media", true}, {".", false}, {"..", false}, {"a/b", false},
                   {"/etc", false}};
    for (const auto &c : folders) {
        settings.setMediaFloder(QString::fromUtf8(c.value));
        EXPECT_EQ(settings.mediaFloder(), c.accepted ? QString::fromUtf8(c.value) : QStringLiteral("media")) << c.value;
    }
    settings.setMediaFloder(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    EXPECT_EQ(settings.mediaFloder(), "media");
    const struct {
        const char *value;
        bool accepted;
    } extensions[] = {{".txt", true}, {".c++", true}, {".my_ext-1", true}, {".", false}, {"md", false},
                      {"./x", false}, {".m d", false}, {".md/..", false}};
    for (const auto &c : extensions) {
        settings.setFileExtension(QString::fromUtf8(c.value));
        EXPECT_EQ(settings.fileExtension(), c.accepted ? QString::fromUtf8(c.value) : QStringLiteral(".md")) << c.value;
    }
}

TEST(ExternalSettingData, NothingIsSavedBesideAPlainFileOrIntoAFolderThatIsGone)
{
    QTemporaryDir tmp;
    const QString folder = tmp.filePath("Notes");
    ASSERT_TRUE(ExternalTest::makeFolder(folder));
    ASSERT_TRUE(VornTest::writeFile(folder + "/.VornMetaData", "somebody's file"));
    KPLExternalSettingData settings(QUrl::fromLocalFile(folder));
    EXPECT_FALSE(settings.saveData());
    EXPECT_EQ(VornTest::readFile(folder + "/.VornMetaData"), "somebody's file");

    const QString gone = tmp.filePath("Gone");
    KPLExternalSettingData orphan(QUrl::fromLocalFile(gone));
    EXPECT_FALSE(orphan.saveData());
    EXPECT_FALSE(QFileInfo::exists(gone)) << "a missing folder is not made";

    // Reading a damaged file again keeps the values held.
    const QString other = tmp.filePath("Other");
    ASSERT_TRUE(ExternalTest::makeFolder(other));
    KPLExternalSettingData kept(QUrl::fromLocalFile(other));
    kept.setOrderBy(5);
    ASSERT_TRUE(VornTest::writeFile(settingsFile(other), "{broken"));
    kept.fetchNewlerData();
    EXPECT_EQ(kept.orderBy(), 5u);
}

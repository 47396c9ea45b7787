// The editor themes that ship with the application parse without a single error.
#include "highlight/pmh_styleparser.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

void collect(const char *message, unsigned line, void *context)
{
    static_cast<QStringList *>(context)->append(
        QStringLiteral("(Line %1): %2").arg(line).arg(QString::fromUtf8(message)));
}

TEST(StyleSheetBundledThemes, EveryBundledThemeParsesCleanly)
{
    const QDir folder(QStringLiteral(VORN_SOURCE_DIR "/resources/v3setup/themes/EditorThemes"));
    const QStringList files = folder.entryList({QStringLiteral("*.style")}, QDir::Files, QDir::Name);
    // The defaults of the settings and the editor's fallback must be among them.
    EXPECT_TRUE(files.contains(QStringLiteral("solarized-light.style")));
    EXPECT_TRUE(files.contains(QStringLiteral("Tomorrow.style")));
    EXPECT_GE(files.size(), 4);
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QStringList errors;
        pmh_style_sheet *sheet = pmh_parse_style_sheet(text.constData(), collect, &errors);
        EXPECT_EQ(errors.join('\n').toStdString(), "");
        EXPECT_NE(sheet->editor_styles, nullptr);
        EXPECT_NE(sheet->editor_selection_styles, nullptr);
        int rules = 0;
        for (auto *entry : sheet->element_styles)
            rules += entry != nullptr;
        EXPECT_GE(rules, 20);
        pmh_release_style_sheet(sheet);
    }
}

} // namespace

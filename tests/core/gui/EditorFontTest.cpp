#include "core/MyPreferences.h"

#include <gtest/gtest.h>

#include <QFontDatabase>

TEST(EditorFont, ReadsBackAnInstalledFamilyAtItsSize)
{
    const QStringList families = QFontDatabase::families();
    ASSERT_FALSE(families.isEmpty());
    MyPreferences prefs(QStringLiteral("1.0"));
    QFont font(families.first());
    font.setPixelSize(13);
    prefs.setEditorFont(font);
    const auto back = prefs.editorFont();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->family(), families.first());
    EXPECT_EQ(back->pixelSize(), 13);
}

TEST(EditorFont, IsAbsentWhenTheFamilyIsNotInstalled)
{
    MyPreferences prefs(QStringLiteral("1.0"));
    prefs.setEditorFontInfo({{QStringLiteral("name"), QStringLiteral("No Such Family Vorn")}, {QStringLiteral("size"), 16.0}});
    EXPECT_FALSE(prefs.editorFont());
    prefs.setEditorFontInfo({});
    EXPECT_FALSE(prefs.editorFont());
}

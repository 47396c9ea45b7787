// Formulas of EPUB pages typeset with the program's MathJax in the real web engine, off-screen.
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"
#include "tests/platform/web/WebTestHelpers.h"

#include "export/EpubMathTypesetter.h"
#include "export/EpubXhtml.h"
#include "platform/ResourceFolder.h"
#include "render/PreviewAssetSnippets.h"

#include <QRegularExpression>

#include <atomic>
#include <thread>

namespace {

EpubMathTypesetter::Settings settings()
{
    EpubMathTypesetter::Settings s;
    s.previewAssetPath = ResourceFolder::filePath(QStringLiteral("PreviewAsset"));
    s.mathJaxScript = PreviewAssetSnippets::mathJaxSupportScriptString(false);
    return s;
}

// The width of a picture in ex, from the style that sizes it.
double widthInEx(const QString &style)
{
    static const QRegularExpression width(QStringLiteral("^width: ([0-9.]+)ex; height: [0-9.]+ex; vertical-align: -?[0-9.]+ex$"));
    const QRegularExpressionMatch m = width.match(style);
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

const QList<EpubXhtml::Formula> kFormulas = {
    {QStringLiteral("x^2 < 1"), false},
    {QStringLiteral("\\int_0^1 f(x)\\,dx = \\frac{a}{b}"), true},
    {QStringLiteral("\\begin{equation}E = mc^2\\end{equation}"), true},
    {QStringLiteral("\\frac{a"), false},
    {QStringLiteral("\\text{caf\u00e9 \u65e5\u672c}"), false},
};

void expectTypeset(const QStringList &svgs)
{
    ASSERT_EQ(svgs.size(), kFormulas.size());
    for (int i : {0, 1, 2, 4}) {
        QString style;
        const QByteArray file = EpubXhtml::standaloneSvg(svgs[i], &style);
        EXPECT_FALSE(file.isEmpty()) << i << ": " << svgs[i].left(200).toStdString();
        EXPECT_TRUE(file.contains("<path")) << i;
        EXPECT_GT(widthInEx(style), 0.5) << i << ": " << style.toStdString();
    }
    // A numbered equation fills a reader's line, not the whole page; a broken formula gets no picture.
    QString numbered;
    EpubXhtml::standaloneSvg(svgs[2], &numbered);
    EXPECT_LT(widthInEx(numbered), 80);
    EXPECT_GT(widthInEx(numbered), widthInEx([&] {
                  QString style;
                  EpubXhtml::standaloneSvg(svgs[0], &style);
                  return style;
              }()));
    EXPECT_EQ(svgs[3], QString());
}

} // namespace

TEST(EpubMathTypesetter, TypesetsTheFormulasOfAPageAsPictures)
{
    expectTypeset(EpubMathTypesetter::typeset(kFormulas, settings()));
}

TEST(EpubMathTypesetter, AWorkerWaitsWhileTheMainThreadTypesets)
{
    QStringList svgs;
    std::atomic<bool> done = false;
    std::thread worker([&] {
        svgs = EpubMathTypesetter::typeset(kFormulas, settings());
        done = true;
    });
    EXPECT_TRUE(WebTest::waitUntil([&] { return done.load(); }, 120000));
    worker.join();
    expectTypeset(svgs);
}

TEST(EpubMathTypesetter, APageThatNeverGetsReadyGivesNoPictures)
{
    EpubMathTypesetter::Settings s = settings();
    s.mathJaxScript = QStringLiteral("<script>var isVornMathJaxRenderReady = 'no';"
                                     "function theVornMathJaxRenderIsReady() { return 'no'; }</script>");
    s.deadlineMs = 2000;
    EXPECT_EQ(EpubMathTypesetter::typeset(kFormulas, s), QStringList(kFormulas.size(), QString()));
}

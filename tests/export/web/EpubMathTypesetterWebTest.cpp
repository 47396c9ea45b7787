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

namespace {

// A MathJax that never ends a formula holding \vornhang: a page stuck in a script, as a formula
// too big for the machine leaves it.
EpubMathTypesetter::Settings hangingSettings()
{
    EpubMathTypesetter::Settings s = settings();
    s.mathJaxScript = QStringLiteral("<script type=\"text/x-mathjax-config\">"
                                     "MathJax.Hub.Register.StartupHook('TeX Jax Ready', function () {"
                                     " MathJax.InputJax.TeX.Definitions.Add({macros: {vornhang: 'VornHang'}});"
                                     " MathJax.InputJax.TeX.Parse.Augment({VornHang: function () { for (;;) {} }});"
                                     "});</script>") +
                      s.mathJaxScript;
    return s;
}

} // namespace

TEST(EpubMathTypesetter, ABatchThatFailsLeavesTheOtherBatchesTypeset)
{
    QList<EpubXhtml::Formula> formulas;
    for (int i = 0; i < 9; ++i) {
        formulas.append({i == 4 ? QStringLiteral("\\vornhang") : QStringLiteral("x_{%1}").arg(i), i % 2 == 1});
    }
    EpubMathTypesetter::Settings s = hangingSettings();
    s.batchSize = 3;
    s.deadlineMs = 20000;
    const QStringList svgs = EpubMathTypesetter::typeset(formulas, s);
    ASSERT_EQ(svgs.size(), formulas.size());
    for (int i = 0; i < 9; ++i) {
        // The second batch (formulas 3 to 5) stays TeX; the batch after it is typeset in a fresh page.
        QString style;
        EXPECT_EQ(EpubXhtml::standaloneSvg(svgs[i], &style).isEmpty(), i >= 3 && i <= 5) << i;
    }
}

// Equation numbers, labels and references run on through the batches as through one page, a
// reference to an equation of a later batch included.
TEST(EpubMathTypesetter, BatchesTypesetAsOnePageDoes)
{
    const QList<QList<EpubXhtml::Formula>> cases = {
        {{QStringLiteral("\\begin{equation}a\\end{equation}"), true},
         {QStringLiteral("\\begin{equation}b\\label{b}\\end{equation}"), true},
         {QStringLiteral("\\begin{align}c \\\\ d\\end{align}"), true},
         {QStringLiteral("\\text{see }\\eqref{b}"), false}},
        {{QStringLiteral("\\text{see }\\eqref{later}"), false},
         {QStringLiteral("\\begin{equation}x\\end{equation}"), true},
         {QStringLiteral("\\begin{equation}y\\label{later}\\end{equation}"), true},
         {QStringLiteral("\\begin{equation}z \\ne \\eqref{later}\\end{equation}"), true}},
    };
    for (const QList<EpubXhtml::Formula> &formulas : cases) {
        const QStringList onePage = EpubMathTypesetter::typeset(formulas, settings());
        EpubMathTypesetter::Settings single = settings();
        single.batchSize = 1;
        const QStringList batches = EpubMathTypesetter::typeset(formulas, single);
        ASSERT_EQ(batches.size(), formulas.size());
        for (qsizetype i = 0; i < formulas.size(); ++i) {
            EXPECT_FALSE(onePage[i].isEmpty()) << formulas[i].tex.toStdString();
            EXPECT_EQ(batches[i], onePage[i]) << formulas[i].tex.toStdString();
        }
    }
}

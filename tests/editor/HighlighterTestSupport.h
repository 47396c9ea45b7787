#pragma once

#include "tests/editor/EditorTestSupport.h"
#include "editor/HGMarkdownHighlighter.h"

#include <QDeadlineTimer>
#include <QFontMetricsF>

#include <functional>

// A small theme whose colours tell the elements apart.
inline const QString kTestTheme = QStringLiteral(
    "editor\nforeground: 333333\nbackground: ffffff\ncaret: ff0000\n\n"
    "H1\nforeground: 0000aa\nfont-style: bold\nfont-size: +6\n\n"
    "H2\nforeground: 0000bb\nfont-style: bold\n\n"
    "STRONG\nforeground: aa0000\nfont-style: bold\n\n"
    "EMPH\nforeground: 00aaaa\nfont-style: italic\n\n"
    "LINK\nforeground: 0000ff\n\n"
    "AUTO_LINK_URL\nforeground: 0000ff\n\n"
    "AUTO_LINK_EMAIL\nforeground: 0000ff\n\n"
    "LIST_BULLET\nforeground: 00aa00\n\n"
    "LIST_ENUMERATOR\nforeground: 00aa00\n\n"
    "CODE\nforeground: 008800\n");
inline const QColor kText(0x33, 0x33, 0x33);
inline const QColor kStrong(0xaa, 0, 0);
inline const QColor kLink(0, 0, 0xff);
inline const QColor kCode(0, 0x88, 0);

// A view on a text with a highlighter set up as an editor pane sets it up, the pane's paragraph
// style (60 px indents) included. Records what the highlighter does.
struct HighlighterFixture : ViewFixture {
    std::unique_ptr<HGMarkdownHighlighter> hl;
    QList<HGMarkdownHighlighter::PassInfo> passes;
    QStringList events; // "pass", "parse-all", "accepted", "stale"
    int parsedAll = 0;

    static TextParagraphStyle paneStyle()
    {
        TextParagraphStyle style;
        style.firstLineHeadIndent = 60;
        style.headIndent = 60;
        style.tailIndent = -60;
        return style;
    }

    // Opens `text`, applies `theme` (none: the default styles), lets `configure` set the
    // highlighter up, activates it and waits for its first whole painting.
    void openHighlighted(const QString &text, const QString &theme = kTestTheme,
                         const std::function<void(HGMarkdownHighlighter *)> &configure = {})
    {
        hl.reset();
        forget();
        open(text);
        view->setDefaultParagraphStyle(paneStyle());
        hl = std::make_unique<HGMarkdownHighlighter>(view, 0.1);
        QObject::connect(hl.get(), &HGMarkdownHighlighter::passPainted, [this](const HGMarkdownHighlighter::PassInfo &pass) {
            passes.append(pass);
            events << QStringLiteral("pass");
        });
        QObject::connect(hl.get(), &HGMarkdownHighlighter::didParseAllAndHighlight, [this] {
            ++parsedAll;
            events << QStringLiteral("parse-all");
        });
        QObject::connect(hl.get(), &HGMarkdownHighlighter::parseDelivered, [this](bool accepted, double, double) {
            events << (accepted ? QStringLiteral("accepted") : QStringLiteral("stale"));
        });
        if (!theme.isEmpty()) {
            hl->applyStylesFromStylesheet(theme, nullptr);
        }
        if (configure) {
            configure(hl.get());
        }
        hl->activate();
        ASSERT_TRUE(settle());
        ASSERT_EQ(parsedAll, 1);
    }

    // Runs the event loop until no parse is waiting, running or unpainted.
    bool settle(int seconds = 20)
    {
        const QDeadlineTimer deadline(std::chrono::seconds{seconds});
        while (hl->hasPendingParse()) {
            if (deadline.hasExpired()) {
                return false;
            }
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
        QApplication::processEvents();
        return true;
    }

    void forget()
    {
        passes.clear();
        events.clear();
        parsedAll = 0;
    }

    TextAttributes at(int position) { return store()->attributesAt(position); }
    int wholePasses() const
    {
        return int(std::count_if(passes.begin(), passes.end(), [](const HGMarkdownHighlighter::PassInfo &p) {
            return p.kind == HGMarkdownHighlighter::PassInfo::Whole;
        }));
    }
    // The width of `text` in the editor's font.
    double width(const QString &text, int pixelSize = 16, bool bold = false)
    {
        QFont font = doc->textStorage()->defaultFont();
        font.setPixelSize(pixelSize);
        font.setBold(bold);
        return QFontMetricsF(font).horizontalAdvance(text);
    }

    void TearDown() override
    {
        hl.reset();
        ViewFixture::TearDown();
    }
};

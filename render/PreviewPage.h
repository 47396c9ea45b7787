#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QVector>

#include <memory>
#include <optional>

// A complete preview page with what a preview that already shows a page needs to take this one in
// place: the head (up to and including the body's start tag), the body as UTF-8, whether the body
// runs scripts, and the body's content cut into top-level blocks with a hash each, so that only the
// blocks that changed need replacing. Made on any thread (the page builder's worker), read-only
// afterwards.
//
// The body is cut only when it is a single container element (a `div` with a class) whose content
// is a plain run of top-level nodes: every element closed in the order it was opened, and no tag
// the HTML parser would close, move or drop on its own. Each block is the text and comments before
// a top-level element plus that element (the last block may be text alone). Parsed one by one
// inside the container, the blocks then make the very nodes the whole body makes; anything this
// can't be sure of leaves the body uncut.
class PreviewPage
{
public:
    struct Block {
        qsizetype start = 0;  // offset in html()
        qsizetype length = 0;
        size_t hash = 0;
        int nodes = 0;        // top-level nodes of the container the block makes
    };

    explicit PreviewPage(QString html);
    static std::shared_ptr<const PreviewPage> make(QString html);

    const QString &html() const { return m_html; }

    // False when the page has no body to take apart (then only a whole load shows it).
    bool hasBody() const { return m_hasBody; }
    QStringView head() const;
    QStringView body() const;
    // The body's content and the rest of the page after it, as UTF-8.
    const QByteArray &bodyUtf8() const { return m_bodyUtf8; }
    // The body holds a script that would run if the page were loaded.
    bool bodyRunsScripts() const { return m_bodyRunsScripts; }

    // True when the body's content is cut into blocks.
    bool hasBlocks() const { return m_hasBlocks; }
    // A CSS selector for the container in the loaded page.
    const QString &containerSelector() const { return m_containerSelector; }
    // Equal for two pages whose bodies differ only inside the container.
    size_t frameHash() const { return m_frameHash; }
    const QVector<Block> &blocks() const { return m_blocks; }
    QStringView blockText(qsizetype index) const;
    // Top-level nodes of the container, all blocks together.
    int nodeCount() const { return m_nodeCount; }

    // The container's content cut into blocks (offsets relative to `content`); empty when it can't
    // be cut safely. Exposed for tests.
    static std::optional<QVector<Block>> cutIntoBlocks(QStringView content);

private:
    void findContainer();

    QString m_html;
    bool m_hasBody = false;
    qsizetype m_bodyStart = 0;
    qsizetype m_bodyEnd = 0;
    QByteArray m_bodyUtf8;
    bool m_bodyRunsScripts = false;
    bool m_hasBlocks = false;
    QString m_containerSelector;
    size_t m_frameHash = 0;
    QVector<Block> m_blocks;
    int m_nodeCount = 0;
};

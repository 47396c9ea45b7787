#pragma once

#include "platform/TextAttributes.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <vector>

class QTextDocument;

// The display attributes of one QTextDocument, kept beside it by character range: colours, font
// traits, size and family, underline, strike-through, link values and paragraph geometry. They
// are set, removed and read by range and move with the text when it is edited, but they are not
// part of the document: changing them adds no undo step and emits none of the document's change
// signals (contentsChange, contentsChanged, modificationChanged).
//
// A text layout draws them (see TextDocumentLayout). Changes made between beginEditing() and the
// matching endEditing() are announced once, with the union of their ranges.
//
// Runs never overlap and never hold empty attribute sets; neighbouring runs with equal attributes
// are joined. They are kept in chunks, so that setting one range and moving runs after an edit
// stay cheap in long documents.
//
// Main thread only, like the document.
class TextAttributeStore : public QObject
{
    Q_OBJECT
public:
    struct Run {
        int start = 0;
        int end = 0; // exclusive
        TextAttributes attributes;
    };

    // The store of `document`, made on first use; it lives as long as the document.
    static TextAttributeStore *forDocument(QTextDocument *document);
    // The store of `document` if it has one.
    static TextAttributeStore *existingForDocument(const QTextDocument *document);

    QTextDocument *document() const { return m_document; }

    void beginEditing();
    void endEditing();

    // Replaces all attributes in the range with `attributes`.
    void setAttributes(const TextAttributes &attributes, int location, int length);
    // Adds the keys of `attributes` in the range; keys it does not name stay as they are.
    void addAttributes(const TextAttributes &attributes, int location, int length);
    // Removes the given keys in the range.
    void removeAttributes(TextAttributes::Keys keys, int location, int length);
    // Replaces all attributes in [from, to) with `runs` (ordered, inside the range; the gaps
    // between them get no attributes), as one change announced for `keys` (the keys that may
    // differ).
    void replaceRuns(int from, int to, const QList<Run> &runs, TextAttributes::Keys keys = TextAttributes::AllKeys);
    // Removes everything.
    void clear();

    // The attributes at `position` (empty in a gap between runs), with the range over which they
    // hold unchanged.
    TextAttributes attributesAt(int position, int *rangeStart = nullptr, int *rangeEnd = nullptr) const;
    // The attributes at `position` and the longest range around it over which the value of `key`
    // is the same (the effective range of that key).
    TextAttributes attributesAt(int position, TextAttributes::Key key, int *rangeStart, int *rangeEnd) const;
    // The runs overlapping [from, to), clipped to it, in order.
    QList<Run> runs(int from, int to) const;
    int runCount() const;

signals:
    // Attributes changed in [from, to); `keys` names the keys that were touched.
    void attributesChanged(int from, int to, TextAttributes::Keys keys);

private:
    explicit TextAttributeStore(QTextDocument *document);

    struct LocalRun {
        int start; // relative to the chunk's base
        int end;
        TextAttributes attributes;
    };
    struct Chunk {
        int base = 0; // absolute position of the chunk's first run
        std::vector<LocalRun> runs;
        int absStart() const { return base + runs.front().start; }
        int absEnd() const { return base + runs.back().end; }
    };
    template<typename Fn>
    void apply(int from, int to, TextAttributes::Keys keys, Fn fn);
    // Takes out the runs touching [from, to] and puts back what `build(old runs, push)` pushes.
    template<typename Build>
    void replace(int from, int to, TextAttributes::Keys keys, size_t freshHint, Build build);
    void contentsChange(int from, int removed, int added);
    void changed(int from, int to, TextAttributes::Keys keys);
    int clampedEnd(int location, int length) const;
    // Index of the first chunk whose last run ends after `position`; m_chunks.size() when none.
    size_t chunkAfter(int position) const;
    void splitLargeChunk(size_t index);
    void joinChunkBoundaries();

    QPointer<QTextDocument> m_document;
    std::vector<Chunk> m_chunks;
    int m_length = 0; // the document's character count after the last change we saw
    int m_editing = 0;
    int m_dirtyFrom = -1;
    int m_dirtyTo = -1;
    TextAttributes::Keys m_dirtyKeys = 0;
};

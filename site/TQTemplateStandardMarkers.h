#pragma once

#include "site/TQTemplateMarker.h"

#include <QHash>
#include <QPair>
#include <QVariantList>

#include <vector>

// The markers every engine knows: "for"/"/for" (lists and number ranges), "section"/"/section",
// "if"/"else"/"/if", "comment"/"/comment", "now", "load", "cycle" and "set". The set keeps one
// stack per kind of block, in step with the engine's open blocks, and forgets everything at the
// end of each run.
class TQTemplateStandardMarkers : public TQTemplateMarker
{
public:
    explicit TQTemplateStandardMarkers(TQTemplateEngine *engine);

    QStringList markers() const override;
    QStringList endMarkersForMarker(const QString &marker) const override;
    QVariant markerEncountered(const QString &marker, const QStringList &arguments, TQTemplateRange range,
                               bool &blockStarted, bool &blockEnded, bool &outputEnabled, TQTemplateRange &nextRange,
                               const TQTemplateBlockFrame *currentBlockInfo, QVariantMap &newVariables) override;
    void engineFinishedProcessingTemplate() override;

    // Whether a word is true: it names a variable that holds a non-zero number or any other
    // value. No word, or a word that names nothing, is false.
    bool argIsTrue(const QString &word) const;
    // Whether a word is a number: a word starting with "0", a word with a non-zero integer value,
    // or (when `checkVariables`) a variable holding a string or number whose text form is one.
    // `integerValue` is set in every case (0 when not numeric).
    bool argIsNumeric(const QString &word, qint64 *integerValue, bool checkVariables) const;

private:
    struct ForRecord {
        TQTemplateRange markerRange;
        TQTemplateRange remainingRange;
        bool disabledOutput = false;   // the loop runs zero times
        bool switchedOutputOff = false; // ... and switched output off itself
        // A running loop keeps its own count, so a template that writes "currentLoop" cannot
        // make it run longer than asked.
        qint64 startIndex = 0;
        qint64 endIndex = 0;
        qint64 currentIndex = 0;
        bool reversed = false;
        QVariant parentLoop;
        // List loops: the elements, the next one to visit, and the loop variable's name.
        bool listLoop = false;
        QVariantList elements;
        qsizetype position = 0;
        QString enumeratorVariable;
    };
    struct SectionRecord {
        TQTemplateRange markerRange;
    };
    struct IfRecord {
        TQTemplateRange markerRange;
        bool argumentTrue = false;
        bool shouldDisableOutput = false;
        bool elseEncountered = false;
    };
    struct CommentRecord {
        TQTemplateRange markerRange;
        bool shouldDisableOutput = false;
    };
    struct CycleState {
        qsizetype lastIndex = 0;
        QStringList value;
    };

    template<typename Record>
    static bool currentBlockMatchesTopOfStack(const TQTemplateBlockFrame *block, const std::vector<Record> &stack)
    {
        return block && !stack.empty() && block->startMarkerRange == stack.back().markerRange;
    }
    QVariantMap currentLoop(const ForRecord &record) const;
    bool condition(const QStringList &arguments) const;
    qint64 sideNumber(const QString &word) const;

    QVariant forMarker(const QStringList &arguments, TQTemplateRange range, bool &blockStarted, bool &outputEnabled,
                       const TQTemplateRange &nextRange, const TQTemplateBlockFrame *currentBlockInfo,
                       QVariantMap &newVariables);
    QVariant endForMarker(bool &blockEnded, bool &outputEnabled, TQTemplateRange &nextRange,
                          const TQTemplateBlockFrame *currentBlockInfo, QVariantMap &newVariables);

    TQTemplateEngine *m_engine;
    std::vector<ForRecord> m_forStack;
    std::vector<SectionRecord> m_sectionStack;
    std::vector<IfRecord> m_ifStack;
    std::vector<CommentRecord> m_commentStack;
    QHash<QPair<qint64, qint64>, CycleState> m_cycles;
};

#pragma once

#include "site/TQTemplateBlockFrame.h"
#include "site/TQTemplateRange.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TQTemplateEngineDelegate;
class TQTemplateEngineMatcher;
class TQTemplateFilter;
class TQTemplateMarker;

// The site theme language: turns a template and a record of variables into an output text.
//
// A template holds plain text (copied), expressions between "{{" and "}}" (a variable path,
// optionally "|" and a filter with arguments) and markers between "{%" and "%}" (a marker name
// with arguments, optionally a filter), which marker sets handle: loops, conditions, comments...
// Every new engine loads the standard marker and filter sets; the owner sets a matcher (the one
// that finds markers and expressions) before the first run.
//
// Values are QVariants: QString, qint64, double, bool, QDateTime, QColor, QVariantList,
// QVariantMap; "nothing" is an invalid QVariant. Every run works on its own copy of the
// variables it is given. An engine belongs to one thread; engines share nothing.
//
// A run is bounded: it stops with a fatal error (TQTemplateEngineErrorLimitReached) and gives
// nothing once it has handled kMaximumSteps markers and expressions, or once its output holds more
// than kMaximumOutputLength characters, so a theme that loops for ever or grows without end can't
// take the program's time and memory. Between markers it also checks a cancel flag, when one is
// set, and stops (TQTemplateEngineErrorCancelled) once it is raised.
class TQTemplateEngine
{
public:
    static constexpr qint64 kMaximumSteps = 10'000'000;
    static constexpr qint64 kMaximumOutputLength = 32LL * 1024 * 1024; // 64 MB of text

    static QString engineVersion();
    static std::unique_ptr<TQTemplateEngine> templateEngine();

    TQTemplateEngine();
    ~TQTemplateEngine();
    TQTemplateEngine(const TQTemplateEngine &) = delete;
    TQTemplateEngine &operator=(const TQTemplateEngine &) = delete;

    QString markerStartDelimiter() const { return m_markerStartDelimiter; }
    void setMarkerStartDelimiter(const QString &delimiter) { m_markerStartDelimiter = delimiter; }
    QString markerEndDelimiter() const { return m_markerEndDelimiter; }
    void setMarkerEndDelimiter(const QString &delimiter) { m_markerEndDelimiter = delimiter; }
    QString expressionStartDelimiter() const { return m_expressionStartDelimiter; }
    void setExpressionStartDelimiter(const QString &delimiter) { m_expressionStartDelimiter = delimiter; }
    QString expressionEndDelimiter() const { return m_expressionEndDelimiter; }
    void setExpressionEndDelimiter(const QString &delimiter) { m_expressionEndDelimiter = delimiter; }
    QString filterDelimiter() const { return m_filterDelimiter; }
    void setFilterDelimiter(const QString &delimiter) { m_filterDelimiter = delimiter; }
    // The names that switch literal mode on and off ("literal", "/literal").
    QString literalStartMarker() const { return m_literalStartMarker; }
    void setLiteralStartMarker(const QString &name) { m_literalStartMarker = name; }
    QString literalEndMarker() const { return m_literalEndMarker; }
    void setLiteralEndMarker(const QString &name) { m_literalEndMarker = name; }

    // The part of the template not yet processed; its location is NotFound once a run has ended.
    TQTemplateRange remainingRange() const { return m_remainingRange; }

    // Not owned; null for none.
    TQTemplateEngineDelegate *delegate() const { return m_delegate; }
    void setDelegate(TQTemplateEngineDelegate *delegate) { m_delegate = delegate; }

    TQTemplateEngineMatcher *matcher() const { return m_matcher.get(); }
    void setMatcher(std::unique_ptr<TQTemplateEngineMatcher> matcher);

    // Lower limits for a run (tests); values of 0 or less keep the standard ones.
    void setLimits(qint64 steps, qint64 outputLength);
    // A flag another thread raises to stop the runs of this engine; null for none. Not owned.
    void setCancelFlag(const std::atomic<bool> *cancel) { m_cancel = cancel; }
    // What the limit errors call the template of the next run ("post.html"); empty for none.
    void setTemplateName(const QString &name) { m_templateName = name; }

    // The template of the current (or last) run.
    QString templateContents() const { return m_templateContents; }

    // The time the "now" marker gives; the current time unless a clock is set.
    void setClock(std::function<QDateTime()> clock);
    QDateTime now() const;

    // Globals: variables that outlive runs. Every run sets "engine" (the delimiters) and the
    // boolean names "true", "YES", "yes", "false", "NO", "no".
    void setObject(const QVariant &value, const QString &key);
    void addEntriesFromDictionary(const QVariantMap &entries);
    QVariant objectForKey(const QString &key) const;

    // Registers the set under each of its names that has no handler yet (the first one wins).
    void loadMarker(const std::shared_ptr<TQTemplateMarker> &markers);
    void loadFilter(const std::shared_ptr<TQTemplateFilter> &filters);

    // One run over `templateText`. Nothing when no matcher is set, or when the run reached a limit
    // or was cancelled.
    std::optional<QString> processTemplate(const QString &templateText, const QVariantMap &variables);
    // One run over the text of a file (its encoding detected). Nothing when it cannot be read.
    std::optional<QString> processTemplateInFileAtPath(const QString &path, const QVariantMap &variables);

    // The value of a dotted variable path ("post.title", "posts.1.title"), or nothing. The first
    // component is looked for in the run's variables, then the globals, then the open blocks from
    // the innermost outward.
    QVariant resolveVariable(const QString &path) const;
    // The same, also giving the value that holds the result and the key it is held under.
    QVariant valueForVariable(const QString &path, QVariant *parent = nullptr, QString *parentKey = nullptr) const;
    // Stores a variable. A name that already has a value is changed where it was found (through
    // its whole path); a new name, or any name when `forceCurrentStackFrame`, goes into the
    // innermost open block, or into the run's variables when no block is open.
    void setValue(const QVariant &value, const QString &name, bool forceCurrentStackFrame);
    // A copy of the current run's variables.
    QVariantMap templateVariables() const { return m_templateVariables; }

    // Hands events to the delegate (nothing happens without one).
    void reportError(const QString &message, qint64 code, bool continuing);
    void reportBlockBoundaryStarted(bool started);
    void reportTemplateProcessingFinished();

private:
    // Where the first component of a path lives.
    struct Root {
        enum Kind { None, TemplateVariables, Globals, Block } kind = None;
        qsizetype block = -1;
    };
    Root rootFor(const QString &first) const;
    const QVariantMap *rootMap(const Root &root) const;
    QVariantMap *mutableRootMap(const Root &root);
    // Walks a path; true when it reaches its end. `found` gets the value reached.
    bool walk(const Root &root, const QStringList &components, QVariant *found, QVariant *parent,
              QString *parentKey) const;
    QStringList pathComponents(const QString &path) const;
    void storeInInnermostScope(const QVariant &value, const QString &name);
    void pushBlock(TQTemplateBlockFrame frame);
    void popBlock();
    void clearBlocks();
    void setRunGlobals();

    QString m_markerStartDelimiter;
    QString m_markerEndDelimiter;
    QString m_expressionStartDelimiter;
    QString m_expressionEndDelimiter;
    QString m_filterDelimiter;
    QString m_literalStartMarker;
    QString m_literalEndMarker;
    TQTemplateRange m_remainingRange{TQTemplateRange::NotFound, 0};
    TQTemplateEngineDelegate *m_delegate = nullptr;
    std::unique_ptr<TQTemplateEngineMatcher> m_matcher;
    QString m_templateContents;

    std::vector<TQTemplateBlockFrame> m_openBlocksStack;
    // For every variable name held by an open block: the blocks that hold it, outermost first,
    // so that a lookup does not walk the whole stack.
    QHash<QString, std::vector<qsizetype>> m_blockVariableOwners;
    QVariantMap m_globals;
    qint64 m_outputDisabledCount = 0;
    qint64 m_templateLength = 0;
    qint64 m_lastOutputLength = 0;
    QHash<QString, std::shared_ptr<TQTemplateFilter>> m_filters;
    QHash<QString, std::shared_ptr<TQTemplateMarker>> m_markers;
    QVariantMap m_templateVariables;
    bool m_literal = false;
    qint64 m_maximumSteps = kMaximumSteps;
    qint64 m_maximumOutputLength = kMaximumOutputLength;
    const std::atomic<bool> *m_cancel = nullptr;
    QString m_templateName;
    std::function<QDateTime()> m_clock;
    mutable QHash<QString, QStringList> m_pathComponents;
};

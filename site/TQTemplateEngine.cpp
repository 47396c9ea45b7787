#include "site/TQTemplateEngine.h"

#include "site/TQTemplateEngineDelegate.h"
#include "site/TQTemplateEngineError.h"
#include "site/TQTemplateEngineMatcher.h"
#include "site/TQTemplateFilter.h"
#include "site/TQTemplateMarker.h"
#include "site/TQTemplateStandardFilters.h"
#include "site/TQTemplateStandardMarkers.h"
#include "site/TQTemplateValue.h"

#include "core/LocalizedStrings.h"
#include "platform/TextEncoding.h"

#include <QFile>
#include <QStringView>

namespace {

const QString kEngineVersion = QStringLiteral("1.0.1");

// The value under `key` in a record or at an index of a list; null when there is none. A key on
// a list selects an element when it begins with decimal digits; anything else has no components.
// An element of a string list is made in `scratch`.
const QVariant *childOf(const QVariant &container, const QString &key, QVariant &scratch)
{
    const int type = container.typeId();
    if (type == QMetaType::QVariantMap) {
        const auto &map = *static_cast<const QVariantMap *>(container.constData());
        const auto it = map.constFind(key);
        return it == map.cend() ? nullptr : &*it;
    }
    if (type == QMetaType::QVariantHash) {
        const auto &hash = *static_cast<const QVariantHash *>(container.constData());
        const auto it = hash.constFind(key);
        return it == hash.cend() ? nullptr : &*it;
    }
    if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
        if (key.isEmpty() || key.front() < u'0' || key.front() > u'9') {
            return nullptr;
        }
        const qint64 index = TQTemplateValue::integerValueOfText(key);
        if (type == QMetaType::QStringList) {
            const auto &list = *static_cast<const QStringList *>(container.constData());
            if (index >= list.size()) {
                return nullptr;
            }
            scratch = list.at(qsizetype(index));
            return &scratch;
        }
        const auto &list = *static_cast<const QVariantList *>(container.constData());
        return index < list.size() ? &list.at(qsizetype(index)) : nullptr;
    }
    return nullptr;
}

// Replaces the value under `key` of a record, or at the key's index of a list.
void setChild(QVariant &container, const QString &key, const QVariant &value)
{
    const int type = container.typeId();
    if (type == QMetaType::QVariantMap) {
        QVariantMap map = container.toMap();
        container = QVariant(); // so the record is not shared while it changes
        map.insert(key, value);
        container = map;
    } else if (type == QMetaType::QVariantHash) {
        QVariantHash hash = container.toHash();
        container = QVariant();
        hash.insert(key, value);
        container = hash;
    } else if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
        QVariantList list = container.toList();
        container = QVariant();
        const qint64 index = TQTemplateValue::integerValueOfText(key);
        if (index >= 0 && index < list.size()) {
            list[qsizetype(index)] = value;
        }
        container = list;
    }
}

} // namespace

QString TQTemplateEngine::engineVersion()
{
    return kEngineVersion;
}

std::unique_ptr<TQTemplateEngine> TQTemplateEngine::templateEngine()
{
    return std::make_unique<TQTemplateEngine>();
}

TQTemplateEngine::TQTemplateEngine()
    : m_markerStartDelimiter(QStringLiteral("{%")),
      m_markerEndDelimiter(QStringLiteral("%}")),
      m_expressionStartDelimiter(QStringLiteral("{{")),
      m_expressionEndDelimiter(QStringLiteral("}}")),
      m_filterDelimiter(QStringLiteral("|")),
      m_literalStartMarker(QStringLiteral("literal")),
      m_literalEndMarker(QStringLiteral("/literal"))
{
    loadMarker(std::make_shared<TQTemplateStandardMarkers>(this));
    loadFilter(std::make_shared<TQTemplateStandardFilters>());
}

TQTemplateEngine::~TQTemplateEngine()
{
    clearBlocks();
}

void TQTemplateEngine::setMatcher(std::unique_ptr<TQTemplateEngineMatcher> matcher)
{
    m_matcher = std::move(matcher);
}

void TQTemplateEngine::setLimits(qint64 steps, qint64 outputLength)
{
    m_maximumSteps = steps > 0 ? steps : kMaximumSteps;
    m_maximumOutputLength = outputLength > 0 ? outputLength : kMaximumOutputLength;
}

void TQTemplateEngine::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
}

QDateTime TQTemplateEngine::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

void TQTemplateEngine::setObject(const QVariant &value, const QString &key)
{
    m_globals.insert(key, value);
}

void TQTemplateEngine::addEntriesFromDictionary(const QVariantMap &entries)
{
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        m_globals.insert(it.key(), it.value());
    }
}

QVariant TQTemplateEngine::objectForKey(const QString &key) const
{
    return m_globals.value(key);
}

void TQTemplateEngine::loadMarker(const std::shared_ptr<TQTemplateMarker> &markers)
{
    if (!markers) {
        return;
    }
    for (const QString &name : markers->markers()) {
        if (!m_markers.contains(name)) {
            m_markers.insert(name, markers);
        }
    }
}

void TQTemplateEngine::loadFilter(const std::shared_ptr<TQTemplateFilter> &filters)
{
    if (!filters) {
        return;
    }
    for (const QString &name : filters->filters()) {
        if (!m_filters.contains(name)) {
            m_filters.insert(name, filters);
        }
    }
}

void TQTemplateEngine::setRunGlobals()
{
    QVariantMap delimiters;
    delimiters.insert(QStringLiteral("markerStart"), m_markerStartDelimiter);
    delimiters.insert(QStringLiteral("markerEnd"), m_markerEndDelimiter);
    delimiters.insert(QStringLiteral("expressionStart"), m_expressionStartDelimiter);
    delimiters.insert(QStringLiteral("expressionEnd"), m_expressionEndDelimiter);
    delimiters.insert(QStringLiteral("filter"), m_filterDelimiter);
    m_globals.insert(QStringLiteral("engine"), QVariantMap{{QStringLiteral("delimiters"), delimiters}});
    for (const char *name : {"true", "YES", "yes"}) {
        m_globals.insert(QLatin1String(name), true);
    }
    for (const char *name : {"false", "NO", "no"}) {
        m_globals.insert(QLatin1String(name), false);
    }
}

std::optional<QString> TQTemplateEngine::processTemplate(const QString &templateText, const QVariantMap &variables)
{
    clearBlocks();
    setRunGlobals();
    m_outputDisabledCount = 0;
    m_templateContents = templateText;
    m_templateLength = templateText.size();
    m_templateVariables = variables;
    m_remainingRange = {0, m_templateLength};
    m_literal = false;

    if (!m_matcher) {
        m_remainingRange.location = TQTemplateRange::NotFound;
        reportError(QStringLiteral("No matcher has been configured for the template engine"),
                    TQTemplateEngineErrorNoMatcher, false);
        return std::nullopt;
    }
    m_matcher->engineSettingsChanged();

    const QStringView text(m_templateContents);
    QString output;
    // Pages of one build tend to be alike in size.
    output.reserve(qMax(m_templateLength, m_lastOutputLength));

    const QString name = m_templateName.isEmpty() ? QStringLiteral("The template")
                                                   : QStringLiteral("The template “%1”").arg(m_templateName);
    qint64 steps = 0;
    bool stopped = false;
    while (m_remainingRange.location != TQTemplateRange::NotFound) {
        if (m_cancel && m_cancel->load(std::memory_order_relaxed)) {
            reportError(QStringLiteral("%1 was not finished: the build was cancelled").arg(name),
                        TQTemplateEngineErrorCancelled, false);
            stopped = true;
            break;
        }
        if (++steps > m_maximumSteps) {
            reportError(QStringLiteral("%1 was stopped after %2 steps: it loops too often").arg(name).arg(m_maximumSteps),
                        TQTemplateEngineErrorLimitReached, false);
            stopped = true;
            break;
        }
        if (output.size() > m_maximumOutputLength) {
            reportError(QStringLiteral("%1 was stopped: its page grew past %2 MB").arg(name).arg(m_maximumOutputLength / (512 * 1024)),
                        TQTemplateEngineErrorLimitReached, false);
            stopped = true;
            break;
        }
        const qint64 location = m_remainingRange.location;
        std::optional<TQTemplateMatch> found = m_matcher->firstMarkerWithinRange(m_remainingRange);
        // A match must lie inside what is left and move processing forward, whatever the matcher.
        if (!found || found->range.length <= 0 || found->range.location < location
            || found->range.location > m_templateLength || found->range.length > m_templateLength - found->range.location) {
            if (m_outputDisabledCount == 0) {
                output += text.mid(location);
            }
            if (!m_openBlocksStack.empty()) {
                QStringList names;
                names.reserve(qsizetype(m_openBlocksStack.size()));
                for (const TQTemplateBlockFrame &frame : m_openBlocksStack) {
                    names.append(frame.name);
                }
                const qsizetype count = names.size();
                reportError(QStringLiteral("Finished processing template, but %1 %2 left open (%3).")
                                .arg(count)
                                .arg(count == 1 ? QStringLiteral("block was") : QStringLiteral("blocks were"),
                                     names.join(QStringLiteral(", "))),
                            TQTemplateEngineErrorBlocksLeftOpen, true);
            }
            m_remainingRange.location = TQTemplateRange::NotFound;
            break;
        }
        const TQTemplateMatch &match = *found;
        if (m_outputDisabledCount == 0) {
            output += text.mid(location, match.range.location - location);
        }
        m_remainingRange = {match.range.end(), m_templateLength - match.range.end()};

        // Literal mode, decided by the name alone.
        const bool outputEnabled = m_outputDisabledCount == 0;
        if (match.name == m_literalStartMarker) {
            if (!m_literal || !outputEnabled) {
                m_literal = true;
            } else {
                output += text.mid(match.range.location, match.range.length);
            }
            continue;
        }
        if (match.name == m_literalEndMarker) {
            m_literal = false;
            continue;
        }
        if (m_literal && outputEnabled) {
            output += text.mid(match.range.location, match.range.length);
            continue;
        }

        QVariant result;
        if (match.type == TQTemplateMatch::Type::Marker) {
            const std::shared_ptr<TQTemplateMarker> handler = m_markers.value(match.name);
            if (!handler) {
                reportError(QStringLiteral("\"%1\" is not a valid %2").arg(match.name, QStringLiteral("marker")),
                            TQTemplateEngineErrorUnknownMarker, true);
                continue;
            }
            bool blockStarted = false;
            bool blockEnded = false;
            bool handlerOutputEnabled = outputEnabled;
            TQTemplateRange nextRange = m_remainingRange;
            QVariantMap newVariables;
            const TQTemplateBlockFrame *currentBlock = nullptr;
            if (!m_openBlocksStack.empty() && m_markers.value(m_openBlocksStack.back().name) == handler) {
                currentBlock = &m_openBlocksStack.back();
            }
            result = handler->markerEncountered(match.name, match.args, match.range, blockStarted, blockEnded,
                                                handlerOutputEnabled, nextRange, currentBlock, newVariables);

            // A closing marker that closes nothing is reported and changes nothing; the run goes on.
            if (blockEnded && !blockStarted
                && (!currentBlock || !currentBlock->endNames.contains(match.name))) {
                if (m_openBlocksStack.empty()) {
                    reportError(QStringLiteral("Marker \"%1\" reported that a non-existent block ended").arg(match.name),
                                TQTemplateEngineErrorUnexpectedBlockEnd, true);
                } else {
                    reportError(QStringLiteral("Marker \"%1\" reported that a block ended, but current block was "
                                               "started by \"%2\" marker")
                                    .arg(match.name, m_openBlocksStack.back().name),
                                TQTemplateEngineErrorUnexpectedBlockEnd, true);
                }
                continue;
            }

            if (handlerOutputEnabled != outputEnabled) {
                m_outputDisabledCount += handlerOutputEnabled ? -1 : 1;
            }
            if (nextRange.location < 0 || nextRange.length < 0 || nextRange.location > m_templateLength
                || nextRange.length > m_templateLength - nextRange.location) {
                reportError(
                    QStringLiteral("Marker handler \"%1\" specified an invalid range to resume processing from").arg(match.name),
                    TQTemplateEngineErrorInvalidResumeRange, false);
                break;
            }
            m_remainingRange = nextRange;

            bool forced = false;
            if (blockStarted && blockEnded) {
                reportError(QStringLiteral("Marker \"%1\" reported that a block simultaneously began and ended").arg(match.name),
                            TQTemplateEngineErrorBlockBeganAndEnded, true);
            } else if (blockStarted) {
                QStringList endNames = handler->endMarkersForMarker(match.name);
                if (endNames.isEmpty()) {
                    reportError(QStringLiteral("Marker \"%1\" started a block but did not supply any suitable end-markers")
                                    .arg(match.name),
                                TQTemplateEngineErrorNoEndMarkers, true);
                    continue;
                }
                pushBlock({match.name, std::move(endNames), match.args, match.range, {}});
                reportBlockBoundaryStarted(true);
                forced = true;
            } else if (blockEnded) {
                reportBlockBoundaryStarted(false);
                popBlock();
            }
            for (auto it = newVariables.cbegin(); it != newVariables.cend(); ++it) {
                setValue(it.value(), it.key(), forced);
            }
        } else {
            result = resolveVariable(match.name);
            if (!result.isValid()) {
                if (m_outputDisabledCount == 0) {
                    reportError(QStringLiteral("\"%1\" is not a valid %2").arg(match.name, QStringLiteral("variable")),
                                TQTemplateEngineErrorUnknownVariable, true);
                }
                continue;
            }
        }

        if (!result.isValid() || m_outputDisabledCount != 0) {
            continue;
        }
        if (!match.filter.isEmpty()) {
            if (const std::shared_ptr<TQTemplateFilter> filter = m_filters.value(match.filter)) {
                result = filter->filterInvoked(match.filter, match.filterArgs, result);
            }
        }
        if (result.typeId() == QMetaType::QString) {
            output += *static_cast<const QString *>(result.constData());
        } else {
            output += TQTemplateValue::textForm(result);
        }
    }

    m_remainingRange.location = TQTemplateRange::NotFound;
    m_templateName.clear();
    for (auto it = m_markers.cbegin(); it != m_markers.cend(); ++it) {
        it.value()->engineFinishedProcessingTemplate();
    }
    reportTemplateProcessingFinished();
    clearBlocks();
    if (stopped) {
        return std::nullopt;
    }
    m_lastOutputLength = output.size();
    return output;
}

std::optional<QString> TQTemplateEngine::processTemplateInFileAtPath(const QString &path, const QVariantMap &variables)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return processTemplate(TextEncoding::detect(bytes).text, variables);
}

TQTemplateEngine::Root TQTemplateEngine::rootFor(const QString &first) const
{
    if (m_templateVariables.contains(first)) {
        return {Root::TemplateVariables, -1};
    }
    if (m_globals.contains(first)) {
        return {Root::Globals, -1};
    }
    const auto it = m_blockVariableOwners.constFind(first);
    if (it != m_blockVariableOwners.cend() && !it->empty()) {
        return {Root::Block, it->back()};
    }
    return {};
}

const QVariantMap *TQTemplateEngine::rootMap(const Root &root) const
{
    switch (root.kind) {
    case Root::TemplateVariables:
        return &m_templateVariables;
    case Root::Globals:
        return &m_globals;
    case Root::Block:
        return &m_openBlocksStack[size_t(root.block)].vars;
    case Root::None:
        break;
    }
    return nullptr;
}

QVariantMap *TQTemplateEngine::mutableRootMap(const Root &root)
{
    return const_cast<QVariantMap *>(rootMap(root));
}

bool TQTemplateEngine::walk(const Root &root, const QStringList &components, QVariant *found, QVariant *parent,
                            QString *parentKey) const
{
    // Pointers into the records on the way, so nothing is copied but the result.
    const QVariantMap *map = rootMap(root);
    const QString &first = components.first();
    const auto it = map->constFind(first);
    const QVariant *current = it == map->cend() ? nullptr : &*it;
    if (!current || components.size() == 1) {
        if (parent) {
            *parent = *map;
        }
        if (parentKey) {
            *parentKey = first;
        }
        *found = current ? *current : QVariant();
        return current;
    }
    const QVariant *container = current;
    QVariant scratch[2];
    for (qsizetype i = 1; i < components.size(); ++i) {
        container = current;
        current = childOf(*container, components.at(i), scratch[i % 2]);
        if (!current) {
            if (parent) {
                *parent = *container;
            }
            if (parentKey) {
                *parentKey = components.at(i);
            }
            *found = QVariant();
            return false;
        }
    }
    if (parent) {
        *parent = *container;
    }
    if (parentKey) {
        *parentKey = components.last();
    }
    *found = *current;
    return true;
}

QVariant TQTemplateEngine::resolveVariable(const QString &path) const
{
    return valueForVariable(path);
}

QVariant TQTemplateEngine::valueForVariable(const QString &path, QVariant *parent, QString *parentKey) const
{
    if (!path.contains(u'.')) {
        // The common case, without splitting.
        const Root root = rootFor(path);
        if (root.kind == Root::None) {
            return {};
        }
        const QVariantMap *map = rootMap(root);
        if (parent) {
            *parent = *map;
        }
        if (parentKey) {
            *parentKey = path;
        }
        return map->value(path);
    }
    const QStringList components = pathComponents(path);
    const Root root = rootFor(components.first());
    if (root.kind == Root::None) {
        return {};
    }
    QVariant found;
    walk(root, components, &found, parent, parentKey);
    return found;
}

QStringList TQTemplateEngine::pathComponents(const QString &path) const
{
    // A template names the same few paths over and over (in loops, and page after page).
    const auto known = m_pathComponents.constFind(path);
    if (known != m_pathComponents.cend()) {
        return *known;
    }
    if (m_pathComponents.size() >= 4096) {
        m_pathComponents.clear();
    }
    return *m_pathComponents.insert(path, path.split(u'.'));
}

void TQTemplateEngine::storeInInnermostScope(const QVariant &value, const QString &name)
{
    if (m_openBlocksStack.empty()) {
        m_templateVariables.insert(name, value);
        return;
    }
    const qsizetype index = qsizetype(m_openBlocksStack.size()) - 1;
    QVariantMap &vars = m_openBlocksStack.back().vars;
    if (!vars.contains(name)) {
        m_blockVariableOwners[name].push_back(index);
    }
    vars.insert(name, value);
}

void TQTemplateEngine::setValue(const QVariant &value, const QString &name, bool forceCurrentStackFrame)
{
    if (forceCurrentStackFrame) {
        storeInInnermostScope(value, name);
        return;
    }
    if (!name.contains(u'.')) {
        const Root root = rootFor(name);
        QVariantMap *map = root.kind == Root::None ? nullptr : mutableRootMap(root);
        if (!map || !map->value(name).isValid()) {
            storeInInnermostScope(value, name);
        } else {
            map->insert(name, value);
        }
        return;
    }
    const QStringList components = pathComponents(name);
    const Root root = rootFor(components.first());
    QVariant current;
    if (root.kind == Root::None || !walk(root, components, &current, nullptr, nullptr) || !current.isValid()) {
        storeInInnermostScope(value, name);
        return;
    }
    QVariantMap *map = mutableRootMap(root);
    // Take the values along the path out of their containers, change the last one and put them
    // back, so every record on the way is changed in place of being shared.
    std::vector<QVariant> chain;
    chain.reserve(size_t(components.size()) - 1);
    chain.push_back(map->value(components.first()));
    for (qsizetype i = 1; i + 1 < components.size(); ++i) {
        QVariant scratch;
        const QVariant *child = childOf(chain.back(), components.at(i), scratch);
        chain.push_back(child ? *child : QVariant());
    }
    setChild(chain.back(), components.last(), value);
    for (qsizetype i = qsizetype(chain.size()) - 1; i > 0; --i) {
        QVariant child = std::move(chain[size_t(i)]);
        chain.pop_back();
        setChild(chain.back(), components.at(i), child);
    }
    map->insert(components.first(), chain.front());
}

void TQTemplateEngine::pushBlock(TQTemplateBlockFrame frame)
{
    m_openBlocksStack.push_back(std::move(frame));
}

void TQTemplateEngine::popBlock()
{
    if (m_openBlocksStack.empty()) {
        return;
    }
    const qsizetype index = qsizetype(m_openBlocksStack.size()) - 1;
    const QVariantMap &vars = m_openBlocksStack.back().vars;
    for (auto it = vars.cbegin(); it != vars.cend(); ++it) {
        auto owners = m_blockVariableOwners.find(it.key());
        if (owners != m_blockVariableOwners.end()) {
            if (!owners->empty() && owners->back() == index) {
                owners->pop_back();
            }
            if (owners->empty()) {
                m_blockVariableOwners.erase(owners);
            }
        }
    }
    m_openBlocksStack.pop_back();
}

void TQTemplateEngine::clearBlocks()
{
    // Innermost first: an inner loop's record holds the enclosing loop's, and releasing the
    // outermost first would free a long chain of them in one deep cascade.
    while (!m_openBlocksStack.empty()) {
        m_openBlocksStack.pop_back();
    }
    m_blockVariableOwners.clear();
}

void TQTemplateEngine::reportError(const QString &message, qint64 code, bool continuing)
{
    if (!m_delegate) {
        return;
    }
    QString text = KPLLocalizedString(message);
    if (!continuing) {
        text = QStringLiteral("%1: %2").arg(KPLLocalizedString(QStringLiteral("Fatal Error")), text);
    }
    TQTemplateEngineError error;
    error.code = code;
    error.localizedDescription = text;
    m_delegate->templateEngineEncounteredError(this, error, continuing);
}

void TQTemplateEngine::reportBlockBoundaryStarted(bool started)
{
    if (!m_delegate || m_openBlocksStack.empty()) {
        return;
    }
    if (started) {
        m_delegate->templateEngineBlockStarted(this, m_openBlocksStack.back());
    } else {
        m_delegate->templateEngineBlockEnded(this, m_openBlocksStack.back());
    }
}

void TQTemplateEngine::reportTemplateProcessingFinished()
{
    if (m_delegate) {
        m_delegate->templateEngineFinishedProcessingTemplate(this);
    }
}

#include "site/TQTemplateStandardMarkers.h"

#include "site/TQTemplateEngine.h"
#include "site/TQTemplateStandardFilters.h"
#include "site/TQTemplateValue.h"

#include <limits>

namespace {

const QString kFor = QStringLiteral("for");
const QString kEndFor = QStringLiteral("/for");
const QString kSection = QStringLiteral("section");
const QString kEndSection = QStringLiteral("/section");
const QString kIf = QStringLiteral("if");
const QString kElse = QStringLiteral("else");
const QString kEndIf = QStringLiteral("/if");
const QString kNow = QStringLiteral("now");
const QString kComment = QStringLiteral("comment");
const QString kEndComment = QStringLiteral("/comment");
const QString kLoad = QStringLiteral("load");
const QString kCycle = QStringLiteral("cycle");
const QString kSet = QStringLiteral("set");
const QString kCurrentLoop = QStringLiteral("currentLoop");

} // namespace

TQTemplateStandardMarkers::TQTemplateStandardMarkers(TQTemplateEngine *engine) : m_engine(engine) {}

QStringList TQTemplateStandardMarkers::markers() const
{
    return {kFor, kEndFor, kSection, kEndSection, kIf, kElse, kEndIf, kNow, kComment, kEndComment, kLoad, kCycle, kSet};
}

QStringList TQTemplateStandardMarkers::endMarkersForMarker(const QString &marker) const
{
    if (marker == kFor) {
        return {kEndFor};
    }
    if (marker == kSection) {
        return {kEndSection};
    }
    if (marker == kIf) {
        return {kEndIf, kElse};
    }
    if (marker == kComment) {
        return {kEndComment};
    }
    return {};
}

void TQTemplateStandardMarkers::engineFinishedProcessingTemplate()
{
    // Innermost first, for the same reason the engine closes its blocks that way.
    while (!m_forStack.empty()) {
        m_forStack.pop_back();
    }
    m_sectionStack.clear();
    m_ifStack.clear();
    m_commentStack.clear();
    m_cycles.clear();
}

bool TQTemplateStandardMarkers::argIsTrue(const QString &word) const
{
    if (word.isNull()) {
        return false;
    }
    const QVariant value = m_engine->resolveVariable(word);
    if (!value.isValid()) {
        return false;
    }
    if (TQTemplateValue::isNumber(value)) {
        return TQTemplateValue::numberIsTrue(value);
    }
    return true;
}

bool TQTemplateStandardMarkers::argIsNumeric(const QString &word, qint64 *integerValue, bool checkVariables) const
{
    *integerValue = 0;
    if (word.isEmpty()) {
        return false;
    }
    if (word.front() == u'0') {
        *integerValue = TQTemplateValue::integerValueOfText(word);
        return true;
    }
    const qint64 value = TQTemplateValue::integerValueOfText(word);
    if (value != 0) {
        *integerValue = value;
        return true;
    }
    if (checkVariables) {
        const QVariant resolved = m_engine->resolveVariable(word);
        if (resolved.isValid() && TQTemplateValue::hasIntegerValue(resolved)) {
            return argIsNumeric(TQTemplateValue::textForm(resolved), integerValue, false);
        }
    }
    return false;
}

qint64 TQTemplateStandardMarkers::sideNumber(const QString &word) const
{
    qint64 number = 0;
    if (argIsNumeric(word, &number, true)) {
        return number;
    }
    return m_engine->resolveVariable(word).isValid() ? 1 : 0;
}

bool TQTemplateStandardMarkers::condition(const QStringList &arguments) const
{
    if (arguments.size() == 1) {
        return argIsTrue(arguments.at(0));
    }
    if (arguments.size() == 2) {
        return arguments.at(0).toLower() == QLatin1String("not") && !argIsTrue(arguments.at(1));
    }
    const QString &left = arguments.at(0);
    const QString op = arguments.at(1).toLower();
    const QString &right = arguments.at(2);
    if (op == QLatin1String("and") || op == QLatin1String("&&")) {
        return argIsTrue(left) && argIsTrue(right);
    }
    if (op == QLatin1String("or") || op == QLatin1String("||")) {
        return argIsTrue(left) || argIsTrue(right);
    }
    if (op == QLatin1String("equalsstring") || op == QLatin1String("notequalsstring")) {
        const auto side = [this](const QString &word) {
            const QVariant value = m_engine->resolveVariable(word);
            return value.isValid() ? TQTemplateValue::textForm(value) : word;
        };
        const bool equal = side(left) == side(right);
        return op == QLatin1String("equalsstring") ? equal : !equal;
    }
    const qint64 a = sideNumber(left);
    const qint64 b = sideNumber(right);
    if (op == QLatin1String("=") || op == QLatin1String("==")) {
        return a == b;
    }
    if (op == QLatin1String("!=") || op == QLatin1String("<>")) {
        return a != b;
    }
    if (op == QLatin1String(">")) {
        return a > b;
    }
    if (op == QLatin1String("<")) {
        return a < b;
    }
    if (op == QLatin1String(">=")) {
        return a >= b;
    }
    if (op == QLatin1String("<=")) {
        return a <= b;
    }
    if (op == QLatin1String("%")) {
        // No remainder by zero, and none that overflows (the smallest number by -1).
        if (b == 0 || b == -1) {
            return false;
        }
        return a % b > 0;
    }
    return false;
}

QVariantMap TQTemplateStandardMarkers::currentLoop(const ForRecord &record) const
{
    QVariantMap loop;
    loop.insert(QStringLiteral("startIndex"), record.startIndex);
    loop.insert(QStringLiteral("endIndex"), record.endIndex);
    loop.insert(QStringLiteral("currentIndex"), record.currentIndex);
    loop.insert(QStringLiteral("reversed"), record.reversed);
    if (record.parentLoop.isValid()) {
        loop.insert(QStringLiteral("parentLoop"), record.parentLoop);
    }
    return loop;
}

QVariant TQTemplateStandardMarkers::forMarker(const QStringList &arguments, TQTemplateRange range, bool &blockStarted,
                                              bool &outputEnabled, const TQTemplateRange &nextRange,
                                              const TQTemplateBlockFrame *currentBlockInfo, QVariantMap &newVariables)
{
    if (arguments.size() < 3) {
        return {};
    }
    ForRecord record;
    record.markerRange = range;
    record.remainingRange = nextRange;
    record.listLoop = arguments.at(1) == QLatin1String("in");
    record.reversed = arguments.size() == 4 && arguments.at(3) == QLatin1String("reversed");
    blockStarted = true;

    bool runs = false;
    if (record.listLoop) {
        const QVariant list = m_engine->resolveVariable(arguments.at(2));
        if (TQTemplateValue::elements(list, &record.elements) && !record.elements.isEmpty()) {
            runs = true;
            record.startIndex = 0;
            record.endIndex = record.elements.size();
        }
    } else {
        const bool startIsNumber = argIsNumeric(arguments.at(0), &record.startIndex, true);
        const bool endIsNumber = argIsNumeric(arguments.at(2), &record.endIndex, true);
        runs = startIsNumber && endIsNumber && record.endIndex >= record.startIndex;
    }

    if (!runs) {
        record.disabledOutput = true;
        record.elements.clear();
        if (outputEnabled) {
            outputEnabled = false;
            record.switchedOutputOff = true;
        }
        m_forStack.push_back(std::move(record));
        return {};
    }

    record.currentIndex = record.reversed ? record.endIndex : record.startIndex;
    if (currentBlockInfo) {
        record.parentLoop = m_engine->resolveVariable(kCurrentLoop);
    }
    if (record.listLoop) {
        record.enumeratorVariable = arguments.at(0);
        record.position = record.reversed ? record.elements.size() - 1 : 0;
        newVariables.insert(record.enumeratorVariable, record.elements.at(record.position));
    }
    newVariables.insert(kCurrentLoop, currentLoop(record));
    m_forStack.push_back(std::move(record));
    return {};
}

QVariant TQTemplateStandardMarkers::endForMarker(bool &blockEnded, bool &outputEnabled, TQTemplateRange &nextRange,
                                                 const TQTemplateBlockFrame *currentBlockInfo, QVariantMap &newVariables)
{
    blockEnded = true;
    if (!currentBlockMatchesTopOfStack(currentBlockInfo, m_forStack)) {
        return {};
    }
    ForRecord &record = m_forStack.back();
    if (record.disabledOutput) {
        if (record.switchedOutputOff) {
            outputEnabled = true;
        }
        m_forStack.pop_back();
        return {};
    }

    bool repeat;
    if (record.listLoop) {
        const qsizetype next = record.position + (record.reversed ? -1 : 1);
        repeat = next >= 0 && next < record.elements.size();
        if (repeat) {
            record.position = next;
        }
    } else {
        repeat = record.reversed ? record.startIndex < record.currentIndex : record.currentIndex < record.endIndex;
    }
    if (!repeat) {
        m_forStack.pop_back();
        return {};
    }

    blockEnded = false;
    nextRange = record.remainingRange;
    record.currentIndex += record.reversed ? -1 : 1;
    if (record.listLoop) {
        newVariables.insert(record.enumeratorVariable, record.elements.at(record.position));
    }
    newVariables.insert(kCurrentLoop, currentLoop(record));
    return {};
}

QVariant TQTemplateStandardMarkers::markerEncountered(const QString &marker, const QStringList &arguments,
                                                     TQTemplateRange range, bool &blockStarted, bool &blockEnded,
                                                     bool &outputEnabled, TQTemplateRange &nextRange,
                                                     const TQTemplateBlockFrame *currentBlockInfo,
                                                     QVariantMap &newVariables)
{
    if (marker == kFor) {
        return forMarker(arguments, range, blockStarted, outputEnabled, nextRange, currentBlockInfo, newVariables);
    }
    if (marker == kEndFor) {
        return endForMarker(blockEnded, outputEnabled, nextRange, currentBlockInfo, newVariables);
    }
    if (marker == kIf) {
        if (arguments.isEmpty() || arguments.size() > 3) {
            return {};
        }
        blockStarted = true;
        IfRecord record;
        record.markerRange = range;
        record.argumentTrue = condition(arguments);
        record.shouldDisableOutput = outputEnabled;
        if (!record.argumentTrue && outputEnabled) {
            outputEnabled = false;
        }
        m_ifStack.push_back(record);
        return {};
    }
    if (marker == kElse) {
        if (currentBlockMatchesTopOfStack(currentBlockInfo, m_ifStack) && !m_ifStack.back().elseEncountered) {
            IfRecord &record = m_ifStack.back();
            if (record.shouldDisableOutput) {
                outputEnabled = !record.argumentTrue;
            }
            record.elseEncountered = true;
        }
        return {};
    }
    if (marker == kEndIf) {
        if (currentBlockMatchesTopOfStack(currentBlockInfo, m_ifStack)) {
            if (m_ifStack.back().shouldDisableOutput) {
                outputEnabled = true;
            }
            m_ifStack.pop_back();
        }
        blockEnded = true;
        return {};
    }
    if (marker == kSection) {
        if (arguments.size() == 1) {
            blockStarted = true;
            m_sectionStack.push_back({range});
        }
        return {};
    }
    if (marker == kEndSection) {
        if (currentBlockMatchesTopOfStack(currentBlockInfo, m_sectionStack)) {
            m_sectionStack.pop_back();
        }
        blockEnded = true;
        return {};
    }
    if (marker == kComment) {
        if (!arguments.isEmpty()) {
            return {};
        }
        blockStarted = true;
        m_commentStack.push_back({range, outputEnabled});
        outputEnabled = false;
        return {};
    }
    if (marker == kEndComment) {
        if (currentBlockMatchesTopOfStack(currentBlockInfo, m_commentStack)) {
            if (m_commentStack.back().shouldDisableOutput) {
                outputEnabled = true;
            }
            m_commentStack.pop_back();
        }
        blockEnded = true;
        return {};
    }
    if (marker == kNow) {
        return m_engine->now();
    }
    if (marker == kLoad) {
        // Only the sets this program has can be loaded; any other name is ignored.
        for (const QString &name : arguments) {
            if (name == QLatin1String("TQTemplateStandardFilters")) {
                m_engine->loadFilter(std::make_shared<TQTemplateStandardFilters>());
            } else if (name == QLatin1String("TQTemplateStandardMarkers")) {
                m_engine->loadMarker(std::make_shared<TQTemplateStandardMarkers>(m_engine));
            }
        }
        return {};
    }
    if (marker == kCycle) {
        if (arguments.isEmpty()) {
            return {};
        }
        const QPair<qint64, qint64> key(range.location, range.length);
        auto it = m_cycles.find(key);
        if (it == m_cycles.end()) {
            m_cycles.insert(key, {0, arguments});
            return arguments.first();
        }
        it->lastIndex = it->lastIndex + 1 < it->value.size() ? it->lastIndex + 1 : 0;
        return it->value.at(it->lastIndex);
    }
    if (marker == kSet) {
        if (arguments.size() == 2 && outputEnabled) {
            newVariables.insert(arguments.at(0), arguments.at(1));
        }
        return {};
    }
    return {};
}

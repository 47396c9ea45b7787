// The text view's spelling, substitution and speech commands.
#include "editor/KPLMDTextView.h"

#include "editor/KPLSpellingPanel.h"
#include "editor/KPLTextCheckingController.h"

#include "app/AppDelegatePointer.h"
#include "app/KPLAlertPresenter.h"
#include "app/SharedServices.h"
#include "core/LocalizedStrings.h"
#include "platform/ActionDispatcher.h"
#include "platform/speech/SpeechSynthesizer.h"
#include "platform/spelling/SpellChecker.h"

#include <QAction>
#include <QPointer>
#include <QTextDocument>

namespace {

void showNoSpeechAlert(AppDelegate *app, const QString &reason)
{
    if (SharedServices *services = AppOwners::of(app).services) {
        services->alertPresenter()->alertWithMessage(
            KPLLocalizedString(QStringLiteral("Start Speaking needs a speech engine")),
            KPLFormatString(KPLLocalizedString(QStringLiteral(
                                "No speech engine answered (%@). Install speech-dispatcher with a voice (on "
                                "Debian: speech-dispatcher and speech-dispatcher-espeak-ng) and try again.")),
                            {reason}));
    }
}

// A reading that fails after it started is told once, whichever view started it.
void tellSpeechFailures(SpeechSynthesizer *synthesizer, AppDelegate *app)
{
    static bool connected = false;
    if (!connected) {
        connected = true;
        QObject::connect(synthesizer, &SpeechSynthesizer::speakingFailed, synthesizer,
                         [app = AppDelegatePointer(app)](const QString &reason) { showNoSpeechAlert(app, reason); });
    }
}

} // namespace

KPLTextCheckingController *KPLMDTextView::textChecking() const
{
    return m_textChecking;
}

void KPLMDTextView::setTextChecking(KPLTextCheckingController *checking)
{
    m_textChecking = checking;
}

void KPLMDTextView::setContinuousSpellCheckingEnabled(bool on)
{
    if (on == m_continuousSpellChecking) {
        return;
    }
    m_continuousSpellChecking = on;
    if (m_textChecking) {
        m_textChecking->checkVisibleText();
    }
}

void KPLMDTextView::toggleAutomaticQuoteSubstitution(QObject *)
{
    m_smartQuotes = !m_smartQuotes;
}

void KPLMDTextView::toggleAutomaticDashSubstitution(QObject *)
{
    m_smartDashes = !m_smartDashes;
}

void KPLMDTextView::toggleAutomaticLinkDetection(QObject *)
{
    m_smartLinks = !m_smartLinks;
}

void KPLMDTextView::toggleAutomaticTextReplacement(QObject *)
{
    m_textReplacement = !m_textReplacement;
}

void KPLMDTextView::checkSpelling(QObject *)
{
    if (m_textChecking) {
        m_textChecking->checkSpelling();
    }
}

void KPLMDTextView::showGuessPanel(QObject *)
{
    if (m_textChecking) {
        KPLSpellingPanel::shared()->showFor(m_textChecking);
    }
}

void KPLMDTextView::toggleSmartInsertDelete(QObject *)
{
    m_smartInsertDelete = !m_smartInsertDelete;
}

QString KPLMDTextView::smartInsertText(const QString &text, const TextRange &range) const
{
    if (!m_smartInsertDelete || text.isEmpty() || text.contains(QLatin1Char('\n'))) {
        return text;
    }
    const QTextDocument *doc = document();
    const int last = doc->characterCount() - 1;
    const QChar before = range.location > 0 ? doc->characterAt(range.location - 1) : QChar();
    const QChar after = range.end() < last ? doc->characterAt(range.end()) : QChar();
    QString out = text;
    if (before.isLetterOrNumber() && text.front().isLetterOrNumber()) {
        out.prepend(QLatin1Char(' '));
    }
    if (after.isLetterOrNumber() && text.back().isLetterOrNumber()) {
        out.append(QLatin1Char(' '));
    }
    return out;
}

TextRange KPLMDTextView::smartDeleteRange(const TextRange &range) const
{
    if (!m_smartInsertDelete || range.length <= 0) {
        return range;
    }
    const QTextDocument *doc = document();
    const int last = doc->characterCount() - 1;
    const QChar first = doc->characterAt(range.location);
    const QChar final = doc->characterAt(range.end() - 1);
    if (first.isSpace() || final.isSpace()) {
        return range; // the selection brings its own spaces
    }
    const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    const QChar before = range.location > 0 ? doc->characterAt(range.location - 1) : QChar();
    const QChar after = range.end() < last ? doc->characterAt(range.end()) : QChar();
    const bool afterEndsWords = after.isNull() || after == QChar::ParagraphSeparator || after == QLatin1Char('\n')
        || isBlank(after) || QStringView(u".,;:!?)]}").contains(after);
    if (isBlank(before) && afterEndsWords) {
        return TextRange{range.location - 1, range.length + 1}; // the space before goes too
    }
    const bool beforeStartsLine = before.isNull() || before == QChar::ParagraphSeparator || before == QLatin1Char('\n');
    if (beforeStartsLine && isBlank(after)) {
        return TextRange{range.location, range.length + 1};
    }
    return range;
}

QString KPLMDTextView::textToSpeak() const
{
    const TextRange selection = selectedRange();
    QString text = selection.length > 0 ? string().mid(selection.location, selection.length) : string();
    text.remove(QChar::ObjectReplacementCharacter);
    return text;
}

void KPLMDTextView::startSpeaking(QObject *)
{
    SpeechSynthesizer *synthesizer = SpeechSynthesizer::shared();
    tellSpeechFailures(synthesizer, appDelegate());
    if (!synthesizer->startSpeaking(textToSpeak())) {
        showNoSpeechAlert(appDelegate(), synthesizer->errorString());
    }
}

void KPLMDTextView::stopSpeaking(QObject *)
{
    SpeechSynthesizer::shared()->stopSpeaking();
}

std::optional<bool> KPLMDTextView::validateTextCheckingItem(QAction *item, const QString &selector) const
{
    const auto check = [item](bool on) {
        item->setChecked(on);
        return true;
    };
    if (selector == QLatin1String("toggleContinuousSpellChecking:")) {
        return check(m_continuousSpellChecking);
    }
    if (selector == QLatin1String("toggleAutomaticSpellingCorrection:")) {
        return check(m_automaticSpellingCorrection);
    }
    if (selector == QLatin1String("toggleGrammarChecking:")) {
        // No grammar service on this system.
        item->setChecked(false);
        return false;
    }
    if (selector == QLatin1String("toggleAutomaticQuoteSubstitution:")) {
        return check(m_smartQuotes);
    }
    if (selector == QLatin1String("toggleAutomaticDashSubstitution:")) {
        return check(m_smartDashes);
    }
    if (selector == QLatin1String("toggleAutomaticLinkDetection:")) {
        return check(m_smartLinks);
    }
    if (selector == QLatin1String("toggleAutomaticTextReplacement:")) {
        return check(m_textReplacement);
    }
    if (selector == QLatin1String("toggleSmartInsertDelete:")) {
        return check(m_smartInsertDelete);
    }
    if (selector == QLatin1String("checkSpelling:") || selector == QLatin1String("showGuessPanel:")) {
        return m_textChecking && SpellChecker::shared()->isAvailable();
    }
    return std::nullopt;
}

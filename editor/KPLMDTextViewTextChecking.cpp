// The text view's spelling, substitution and speech commands.
#include "KPLMDTextView.h"

#include "KPLTextCheckingController.h"

#include "app/AppDelegate.h"
#include "core/LocalizedStrings.h"
#include "platform/ActionDispatcher.h"
#include "platform/speech/SpeechSynthesizer.h"
#include "platform/spelling/SpellChecker.h"

#include <QAction>

namespace {

void showNoSpeechAlert(const QString &reason)
{
    if (AppDelegate *app = AppDelegate::sharedDelegate()) {
        app->alertWithMessage(
            KPLLocalizedString(QStringLiteral("Start Speaking needs a speech engine")),
            KPLFormatString(KPLLocalizedString(QStringLiteral(
                                "No speech engine answered (%@). Install speech-dispatcher with a voice (on "
                                "Debian: speech-dispatcher and speech-dispatcher-espeak-ng) and try again.")),
                            {reason}));
    }
}

// A reading that fails after it started is told once, whichever view started it.
void tellSpeechFailures(SpeechSynthesizer *synthesizer)
{
    static bool connected = false;
    if (!connected) {
        connected = true;
        QObject::connect(synthesizer, &SpeechSynthesizer::speakingFailed, synthesizer, &showNoSpeechAlert);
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
    tellSpeechFailures(synthesizer);
    if (!synthesizer->startSpeaking(textToSpeak())) {
        showNoSpeechAlert(synthesizer->errorString());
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
    if (selector == QLatin1String("checkSpelling:")) {
        return m_textChecking && SpellChecker::shared()->isAvailable();
    }
    return std::nullopt;
}

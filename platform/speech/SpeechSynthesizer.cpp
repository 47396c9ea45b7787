#include "platform/speech/SpeechSynthesizer.h"

#include <QTextToSpeech>

SpeechSynthesizer::SpeechSynthesizer(QObject *parent) : SpeechSynthesizer(desktopEngine(), parent) {}

SpeechSynthesizer::SpeechSynthesizer(const QString &engine, QObject *parent) : QObject(parent), m_engine(engine) {}

SpeechSynthesizer::~SpeechSynthesizer()
{
    if (m_speech) {
        m_speech->stop();
    }
}

SpeechSynthesizer *SpeechSynthesizer::shared()
{
    static SpeechSynthesizer *synthesizer = new SpeechSynthesizer();
    return synthesizer;
}

QString SpeechSynthesizer::desktopEngine()
{
    const QStringList engines = QTextToSpeech::availableEngines();
    if (engines.contains(QStringLiteral("speechd"))) {
        return QStringLiteral("speechd");
    }
    return engines.value(0);
}

void SpeechSynthesizer::setEngine(const QString &engine)
{
    if (engine == m_engine) {
        return;
    }
    stopSpeaking();
    delete m_speech;
    m_engine = engine;
}

QTextToSpeech *SpeechSynthesizer::speech()
{
    // An engine that failed is made again: its service may have come up since.
    if (m_speech && m_speech->state() == QTextToSpeech::Error) {
        delete m_speech;
    }
    if (!m_speech && !m_engine.isEmpty()) {
        m_speech = new QTextToSpeech(m_engine, this);
        connect(m_speech, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
            const bool wasSpeaking = m_speaking;
            setSpeaking(state == QTextToSpeech::Speaking || state == QTextToSpeech::Paused);
            if (state == QTextToSpeech::Error && wasSpeaking && m_speech) {
                m_errorString = m_speech->errorString();
                emit speakingFailed(m_errorString);
            }
        });
    }
    return m_speech;
}

bool SpeechSynthesizer::startSpeaking(const QString &text)
{
    m_errorString.clear();
    QTextToSpeech *engine = speech();
    if (!engine) {
        m_errorString = tr("No speech engine is installed.");
        return false;
    }
    if (engine->state() == QTextToSpeech::Error) {
        m_errorString = engine->errorString();
        if (m_errorString.isEmpty()) {
            m_errorString = tr("The speech engine \"%1\" does not answer.").arg(m_engine);
        }
        return false;
    }
    if (text.trimmed().isEmpty()) {
        return true;
    }
    engine->stop();
    engine->say(text);
    if (engine->state() == QTextToSpeech::Error) {
        m_errorString = engine->errorString();
        return false;
    }
    setSpeaking(true);
    return true;
}

void SpeechSynthesizer::stopSpeaking()
{
    if (m_speech) {
        m_speech->stop();
    }
    setSpeaking(false);
}

void SpeechSynthesizer::setSpeaking(bool speaking)
{
    if (speaking == m_speaking) {
        return;
    }
    m_speaking = speaking;
    emit speakingChanged(speaking);
}

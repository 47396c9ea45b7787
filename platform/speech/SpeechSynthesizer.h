#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QTextToSpeech;

// Reads text aloud with a Qt TextToSpeech engine: by default the desktop's (speech-dispatcher's
// "speechd" when it is installed, else the first one there is). The engine is started on the first
// reading, so a program that never speaks never connects to it.
//
// Main thread only.
class SpeechSynthesizer : public QObject
{
    Q_OBJECT
public:
    // The desktop's engine.
    explicit SpeechSynthesizer(QObject *parent = nullptr);
    // The engine named `engine` (a Qt TextToSpeech plug-in's name); empty: none.
    explicit SpeechSynthesizer(const QString &engine, QObject *parent = nullptr);
    ~SpeechSynthesizer() override;

    // The synthesizer every editor of the program shares, made on first use.
    static SpeechSynthesizer *shared();
    // The engine the desktop reads with; empty when none is installed.
    static QString desktopEngine();

    QString engine() const { return m_engine; }
    // Another engine for what is read from now on (what is being read stops).
    void setEngine(const QString &engine);

    // Starts reading `text` aloud in place of what was being read. False when no engine can
    // read: `errorString` tells why.
    bool startSpeaking(const QString &text);
    void stopSpeaking();
    bool isSpeaking() const { return m_speaking; }
    QString errorString() const { return m_errorString; }

signals:
    void speakingChanged(bool speaking);
    // The engine gave up after it had started reading.
    void speakingFailed(const QString &errorString);

private:
    void setSpeaking(bool speaking);
    QTextToSpeech *speech();

    QString m_engine;
    QPointer<QTextToSpeech> m_speech;
    bool m_speaking = false;
    QString m_errorString;
};

#pragma once

#include <QObject>
#include <QStringList>
#include <QTextToSpeechEngine>
#include <QTextToSpeechPlugin>

// A speech engine for tests and tools, named "vorn-recording": it reads nothing aloud, records
// what it was given and stays speaking until it is stopped. Built into the program that links the
// stand-ins as a static Qt TextToSpeech plug-in; `use()` keeps it linked.
class RecordingSpeechEngine : public QTextToSpeechEngine
{
    Q_OBJECT
public:
    static constexpr const char *kName = "vorn-recording";
    // Makes sure the plug-in is part of the program; returns its engine name.
    static QString use();
    // What every engine of the process was given to read, in order; "stop" for each stop.
    static QStringList &log();

    explicit RecordingSpeechEngine(QObject *parent = nullptr);

    QList<QLocale> availableLocales() const override { return {QLocale::c()}; }
    QList<QVoice> availableVoices() const override { return {}; }
    void say(const QString &text) override;
    void stop(QTextToSpeech::BoundaryHint) override;
    void pause(QTextToSpeech::BoundaryHint) override {}
    void resume() override {}
    double rate() const override { return 0; }
    bool setRate(double) override { return true; }
    double pitch() const override { return 0; }
    bool setPitch(double) override { return true; }
    QLocale locale() const override { return QLocale::c(); }
    bool setLocale(const QLocale &) override { return true; }
    double volume() const override { return 1; }
    bool setVolume(double) override { return true; }
    QVoice voice() const override { return QVoice(); }
    bool setVoice(const QVoice &) override { return true; }
    QTextToSpeech::State state() const override { return m_state; }
    QTextToSpeech::ErrorReason errorReason() const override { return QTextToSpeech::ErrorReason::NoError; }
    QString errorString() const override { return {}; }

private:
    QTextToSpeech::State m_state = QTextToSpeech::Ready;
};

class RecordingSpeechPlugin : public QObject, public QTextToSpeechPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.qt.speech.tts.plugin/6.0" FILE "RecordingSpeechEngine.json")
    Q_INTERFACES(QTextToSpeechPlugin)
public:
    QTextToSpeechEngine *createTextToSpeechEngine(const QVariantMap &parameters, QObject *parent,
                                                  QString *errorString) const override;
};

#include "tests/kit/RecordingSpeechEngine.h"

#include <QtPlugin>

// Registered when the program starts, before any engine list is read.
Q_IMPORT_PLUGIN(RecordingSpeechPlugin)

QString RecordingSpeechEngine::use()
{
    return QString::fromLatin1(kName);
}

QStringList &RecordingSpeechEngine::log()
{
    static QStringList entries;
    return entries;
}

RecordingSpeechEngine::RecordingSpeechEngine(QObject *parent) : QTextToSpeechEngine(parent) {}

void RecordingSpeechEngine::say(const QString &text)
{
    log() << text;
    m_state = QTextToSpeech::Speaking;
    emit stateChanged(m_state);
}

void RecordingSpeechEngine::stop(QTextToSpeech::BoundaryHint)
{
    log() << QStringLiteral("stop");
    if (m_state != QTextToSpeech::Ready) {
        m_state = QTextToSpeech::Ready;
        emit stateChanged(m_state);
    }
}

QTextToSpeechEngine *RecordingSpeechPlugin::createTextToSpeechEngine(const QVariantMap &, QObject *parent,
                                                                     QString *) const
{
    return new RecordingSpeechEngine(parent);
}

// The plug-in instance is built here, where QT_STATICPLUGIN makes it a static one.
#include "moc_RecordingSpeechEngine.cpp"

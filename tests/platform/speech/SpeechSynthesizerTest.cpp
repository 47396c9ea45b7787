#include "platform/speech/SpeechSynthesizer.h"

#include <gtest/gtest.h>


TEST(SpeechSynthesizer, WithoutAWorkingEngineSpeakingFailsAndSaysWhy)
{
    for (const QString &engine : {QString(), QStringLiteral("no-such-engine")}) {
        SpeechSynthesizer synthesizer(engine);
        int changes = 0;
        QObject::connect(&synthesizer, &SpeechSynthesizer::speakingChanged, [&] { ++changes; });
        EXPECT_FALSE(synthesizer.startSpeaking(QStringLiteral("Hello"))) << engine.toStdString();
        EXPECT_FALSE(synthesizer.errorString().isEmpty()) << engine.toStdString();
        EXPECT_FALSE(synthesizer.isSpeaking());
        EXPECT_EQ(changes, 0);
        synthesizer.stopSpeaking(); // nothing to stop: no harm
        EXPECT_FALSE(synthesizer.isSpeaking());
    }
}

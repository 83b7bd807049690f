#include <gtest/gtest.h>
#include "processor/PluginProcessor.h"

TEST (ProcessorIdentity, AnswersTheHostsQuestions)
{
    PX04AudioProcessor p;
    EXPECT_EQ (p.getName(), juce::String ("ZORV Compressor"));
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
}

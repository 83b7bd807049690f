#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Sets a parameter to a plain value inside one gesture, as a control would.
inline void setInOneGesture (juce::RangedAudioParameter& p, float plain)
{
    p.beginChangeGesture();
    p.setValueNotifyingHost (p.convertTo0to1 (plain));
    p.endChangeGesture();
}

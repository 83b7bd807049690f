#pragma once

#include <juce_graphics/juce_graphics.h>

// Named colours of the panel kit and the editor.
//
// The twelve variable colours of the drawing kit exist in a dark set (in force
// from load) and a light, cream set; the panel painter switches between them
// with qm::col::setLight. Painters read them at paint time, on the message
// thread, so they need no lock. juce::Colour is not constexpr: the inline
// variables below are initialised at load time, one copy for the whole program.
namespace qm::col
{
// The two sets of variable colours, as 0xAARRGGBB.
struct VariableSet
{
    juce::uint32 faceTop, faceBot, edge, ink, label, legend, rule, divider, keyTop, keyBot, lip, keyEdge;
};

inline constexpr VariableSet darkSet  { 0xff1c1c1d, 0xff19191a, 0xff333335, 0xffe4e0d6, 0xffbdb9ae, 0xff94908a,
                                        0xff625f5a, 0xff353537, 0xff2c2c2e, 0xff222224, 0xff0a0a0b, 0xff3e3e40 };
inline constexpr VariableSet lightSet { 0xffcfcdc7, 0xffe6dcc4, 0xff9d968a, 0xff23201c, 0xff3f3a33, 0xff6a6358,
                                        0xff8f877a, 0xffb5ae9f, 0xffeeeae1, 0xffd9d4c8, 0xff8c8579, 0xffa49d90 };

// True while the light set is in force.
inline bool light = false;

inline juce::Colour faceTop { darkSet.faceTop };
inline juce::Colour faceBot { darkSet.faceBot };
inline juce::Colour edge    { darkSet.edge };
inline juce::Colour ink     { darkSet.ink };
inline juce::Colour label   { darkSet.label };
inline juce::Colour legend  { darkSet.legend };
inline juce::Colour rule    { darkSet.rule };
inline juce::Colour divider { darkSet.divider };
inline juce::Colour keyTop  { darkSet.keyTop };
inline juce::Colour keyBot  { darkSet.keyBot };
inline juce::Colour lip     { darkSet.lip };
inline juce::Colour keyEdge { darkSet.keyEdge };

// Puts the light (true) or dark (false) set in force. Does nothing when that
// set is already in force.
void setLight (bool wantLight);

// Fixed colours of the drawing kit.
inline const juce::Colour room    { 0xff0f0f10 };
inline const juce::Colour glass   { 0xff050607 };
inline const juce::Colour glass2  { 0xff0b0d0e };
inline const juce::Colour vfd     { 0xff8dbf94 };
inline const juce::Colour hot     { 0xffff5a4d };
inline const juce::Colour led     { 0xffff3b2f };
inline const juce::Colour ledOff  { 0xff3a2a28 };
inline const juce::Colour cream   { 0xfff1e4c6 };
inline const juce::Colour creamLo { 0xffe2d1ab };
inline const juce::Colour creamInk{ 0xff3a332a };
inline const juce::Colour warm    { 0xfff3e3c3 };
inline const juce::Colour selBot  { 0xff141c17 };
} // namespace qm::col

// Fixed colours of the editor's look-and-feel and widgets.
namespace px04ui::colours
{
inline const juce::Colour bg        { 0xff222428 };
inline const juce::Colour panel     { 0xff1d1f23 };
inline const juce::Colour well      { 0xff0b0d0e };
inline const juce::Colour cell      { 0xff3c4048 };
inline const juce::Colour cellHover { 0xff454a53 };
inline const juce::Colour line      { 0xff545a63 };
inline const juce::Colour text      { 0xffe6e9ee };
inline const juce::Colour dim       { 0xffb4bac2 };
inline const juce::Colour mute      { 0xff8b919a };
inline const juce::Colour orange    { 0xfff3e3c3 };
inline const juce::Colour ember     { 0xff34373d };
} // namespace px04ui::colours

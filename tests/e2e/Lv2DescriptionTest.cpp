// The built LV2 bundle as an LV2 host's catalogue reads it (lv2info, from Debian's lilv-utils).
#include "BuiltPlugin.h"

#include <juce_core/juce_core.h>

namespace
{
// lv2info's report on the plug-in, with LV2_PATH naming the bundle's folder and the system's
// LV2 folders (where the core vocabulary that names the classes lives).
juce::String lv2infoReport()
{
    const auto bundle = e2e::binaryFor (kqhost::Format::lv2);
    const auto lv2Path = bundle.getParentDirectory().getFullPathName() + ":/usr/lib/lv2:/usr/local/lib/lv2";

    juce::ChildProcess process;
    if (! process.start (juce::StringArray { "env", "LV2_PATH=" + lv2Path, "lv2info", "urn:zorv:kq5" }))
        return "lv2info could not be started";
    auto report = process.readAllProcessOutput();
    if (! process.waitForProcessToFinish (30000))
        return "lv2info did not finish";
    return report;
}
} // namespace

TEST (Lv2Description, HostsFileThePluginUnderCompressors)
{
    ASSERT_TRUE (juce::File ("/usr/bin/lv2info").existsAsFile()) << "lv2info (Debian package lilv-utils) is missing";

    const auto report = lv2infoReport();
    juce::StringArray lines;
    lines.addLines (report);
    // The plug-in's own class comes first; its UI's class follows further down.
    juce::String classLine;
    for (const auto& line : lines)
    {
        if (line.trimStart().startsWith ("Class:"))
        {
            classLine = line.fromFirstOccurrenceOf ("Class:", false, false).trim();
            break;
        }
    }

    EXPECT_EQ (classLine.toStdString(), "Compressor Plugin") << report;
}

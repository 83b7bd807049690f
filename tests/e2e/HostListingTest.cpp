// How hosts file and name the built plug-in: the VST3's sub-categories and version where hosts
// read them, and the LV2's version in its description. The version is the one the panel's
// legend shows ("V2.2.2").
#include "BuiltPlugin.h"
#include "tests/support/CaseName.h"

#include <ostream>
#include <regex>
#include <string>
#include <vector>

using kqhost::Format;

namespace
{
const juce::String productVersion = "2.2.2";

struct Listing
{
    juce::String category; // the sub-categories, joined by "|"
    juce::String version;
    juce::String problem; // empty when the source could be read
};

// The bundle's moduleinfo.json, which a host reads to list the plug-in without loading it: the
// audio module class.
Listing fromModuleInfo()
{
    const auto file = e2e::binaryFor (Format::vst3).getChildFile ("Contents/Resources/moduleinfo.json");
    juce::var parsed;
    if (const auto result = juce::JSON::parse (file.loadFileAsString(), parsed); result.failed())
        return { {}, {}, file.getFullPathName() + ": " + result.getErrorMessage() };

    std::vector<Listing> found;
    if (const auto* classes = parsed["Classes"].getArray())
        for (const auto& c : *classes)
            if (c["Category"].toString() == "Audio Module Class")
            {
                juce::StringArray subCategories;
                if (const auto* items = c["Sub Categories"].getArray())
                    for (const auto& item : *items)
                        subCategories.add (item.toString());
                found.push_back ({ subCategories.joinIntoString ("|"), c["Version"].toString(), {} });
            }
    if (found.size() != 1)
        return { {}, {}, "audio module classes: " + juce::String ((int) found.size()) };
    return found.front();
}

// The factory of the loaded binary, which a host asks when it scans without moduleinfo.json.
Listing fromFactory()
{
    auto host = e2e::load (Format::vst3);
    if (host == nullptr)
        return { {}, {}, "not loaded" };
    const auto description = host->getInstance().getPluginDescription();
    return { description.category, description.version, {} };
}

struct ListingCase
{
    const char* what;
    Listing (*read)();
};

void PrintTo (const ListingCase& c, std::ostream* os) { *os << c.what; }

const ListingCase listingCases[] = {
    { "moduleinfo.json in the bundle", fromModuleInfo },
    { "factory of the loaded binary", fromFactory },
};

class Vst3Listing : public ::testing::TestWithParam<ListingCase>
{
};

TEST_P (Vst3Listing, FiledUnderDynamicsWithThePanelsVersion)
{
    const auto listing = GetParam().read();
    ASSERT_EQ (listing.problem, juce::String());
    // The standard sub-categories, so that hosts filing by "Dynamics" find it.
    EXPECT_EQ (listing.category, juce::String ("Fx|Dynamics"));
    EXPECT_EQ (listing.version, productVersion);
}

INSTANTIATE_TEST_SUITE_P (BuiltVst3, Vst3Listing, ::testing::ValuesIn (listingCases), kqtest::NamedByWhat {});

// Every object of `predicate` in the LV2's description of the plug-in (the form the framework
// writes: "predicate object ;").
std::vector<std::string> objectsOf (const std::string& ttl, const std::string& predicate)
{
    std::vector<std::string> objects;
    const std::regex statement (predicate + R"(\s+("[^"]*"|[^\s;]+))");
    for (std::sregex_iterator it (ttl.begin(), ttl.end(), statement), end; it != end; ++it)
        objects.push_back ((*it)[1].str());
    return objects;
}

struct Lv2VersionCase
{
    const char* what;
    const char* predicate;
    juce::String object;
};

void PrintTo (const Lv2VersionCase& c, std::ostream* os) { *os << c.what; }

// LV2 hosts compare the minor and micro versions (a new major version is a new plug-in URI); the
// release names the whole version.
const Lv2VersionCase lv2VersionCases[] = {
    { "release", "doap:revision", "\"" + productVersion + "\"" },
    { "minor version", "lv2:minorVersion", "2" },
    { "micro version", "lv2:microVersion", "2" },
};

class Lv2Version : public ::testing::TestWithParam<Lv2VersionCase>
{
};

TEST_P (Lv2Version, DescriptionGivesThePanelsVersion)
{
    const auto ttlFile = e2e::binaryFor (Format::lv2).getChildFile ("dsp.ttl");
    ASSERT_TRUE (ttlFile.existsAsFile()) << ttlFile.getFullPathName();
    const auto objects = objectsOf (ttlFile.loadFileAsString().toStdString(), GetParam().predicate);
    EXPECT_EQ (objects, std::vector<std::string> { GetParam().object.toStdString() });
}

INSTANTIATE_TEST_SUITE_P (BuiltLv2, Lv2Version, ::testing::ValuesIn (lv2VersionCases), kqtest::NamedByWhat {});
} // namespace

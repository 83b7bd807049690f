// The process locale belongs to the host: laying out and painting our text must leave it alone.
#include "editor/PluginEditor.h"

#include "tests/support/EditorProbe.h"
#include "tests/support/WarmFonts.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace
{
std::string processLocale()
{
    const char* name = std::setlocale (LC_ALL, nullptr);
    return name != nullptr ? name : "";
}
} // namespace

// A host runs in "C" while its environment names another locale, as a desktop session does.
// The text layout reads the user's language from the environment; done through the process-wide
// locale, it left the host in the environment's locale (decimal comma and all, on most desktops).
TEST (HostLocale, StaysCAfterAnEditorIsCreatedAndPainted)
{
    ::setenv ("LC_ALL", "C.UTF-8", 1);
    const auto environmentLocale = ::newlocale (LC_ALL_MASK, "", nullptr);
    ASSERT_NE (environmentLocale, nullptr) << "C.UTF-8 is not installed";
    ::freelocale (environmentLocale);

    ASSERT_NE (std::setlocale (LC_ALL, "C"), nullptr);

    auto processor = std::make_unique<PX04AudioProcessor>();
    ASSERT_TRUE (waitForWarmFonts());
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        kqtest::EditorProbe::tick (static_cast<PX04AudioProcessorEditor&> (*editor));
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
        EXPECT_FALSE (image.isNull());
        processor->editorBeingDeleted (editor.get());
    }
    processor.reset();

    EXPECT_EQ (processLocale(), "C");
}

#pragma once

#include <filesystem>
#include <string_view>

// Plain C++: the engine tests, which link no JUCE, use it too.
namespace kqtest
{
// A file of the source tree, named from the tree's root ("tests/processor/fixtures/v4-full.xml").
// KQ_SOURCE_DIR, which ctest sets, names the root when it is set; otherwise it is the tree the
// program was built from, so a test program started by hand, from any folder or under a
// debugger, finds the same files.
std::filesystem::path sourceFile (std::string_view relative);
} // namespace kqtest

/*
 * Resolves a path under the source root: a non-empty KQ_SOURCE_DIR wins, otherwise the build-time
 * KQ_SOURCE_TREE.
 */
#include "tests/support/SourceTree.h"

#include <cstdlib>

namespace kqtest
{
std::filesystem::path sourceFile (std::string_view relative)
{
    const char* root = std::getenv ("KQ_SOURCE_DIR");
    const std::filesystem::path base = root != nullptr && *root != 0 ? root : KQ_SOURCE_TREE;
    return base / relative;
}
} // namespace kqtest

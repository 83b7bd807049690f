# Turns one binary file into a C++ source defining a byte array and its size.
# Arguments (-D): INPUT, OUTPUT, NAMESPACE, NAME.
# Not the framework's juce_add_binary_data: it puts every file of a target in one namespace, names
# each after its file (ZorvPanelCnRegular_ttf) and declares it a const char* with an int size,
# while the kit's data has fixed names in two namespaces (zorvfont::panelRegular, zorvres::logoSvg),
# each an unsigned char array whose std::size_t size is taken from the array itself.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT} at build time; do not edit.
#include \"resources/EmbeddedResources.h\"

namespace ${NAMESPACE}
{
const unsigned char ${NAME}[] = {
${bytes}};
const std::size_t ${NAME}Size = sizeof (${NAME});
static_assert (sizeof (${NAME}) == ${size});
}
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")

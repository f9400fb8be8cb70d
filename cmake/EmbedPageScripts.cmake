# Writes OUTPUT, a C++ source that holds the page scripts INPUTS (a list of
# .js files) as text, found by file name through bundledPageScript().
# Run as: cmake -DOUTPUT=... -DINPUTS="a.js;b.js" -P EmbedPageScripts.cmake
set(entries "")
set(arrays "")
set(index 0)
foreach(input IN LISTS INPUTS)
  get_filename_component(name ${input} NAME)
  file(READ ${input} hex HEX)
  # Bytes as 0xNN, so no character of a script can end a literal early.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(APPEND arrays "const char script${index}[] = {${hex} 0};\n")
  string(APPEND entries "    {\"${name}\", {script${index}, sizeof(script${index}) - 1}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT}.tmp "// Generated from data/scripts by cmake/EmbedPageScripts.cmake; do not edit.
#include \"tabs/BundledPageScripts.hpp\"

#include <stdexcept>
#include <string>
#include <utility>

namespace quarn {
namespace {
${arrays}
const std::pair<std::string_view, std::string_view> kScripts[] = {
${entries}};
}  // namespace

std::string_view bundledPageScript(std::string_view fileName) {
    for (const auto& [name, text] : kScripts)
        if (name == fileName) return text;
    throw std::out_of_range(\"no bundled page script \" + std::string(fileName));
}

}  // namespace quarn
")
# Unchanged output keeps its time stamp, so nothing is rebuilt for nothing.
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)

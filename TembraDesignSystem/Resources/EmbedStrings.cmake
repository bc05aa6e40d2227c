# Writes the strings table into a C++ source as one raw string literal.
file(READ ${INPUT} content)
file(WRITE ${OUTPUT} "// Generated from Resources/en.strings.json.\n#include <string_view>\nnamespace TembraDesignSystem { extern const std::string_view embeddedEnglishStrings; const std::string_view embeddedEnglishStrings = R\"tembrastrings(${content})tembrastrings\"; }\n")

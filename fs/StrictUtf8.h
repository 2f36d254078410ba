#pragma once

#include <cstddef>

/** The one check of text the engine reads from files (journals, install records, the state tree's
    names) before any string is made of it: well-formed UTF-8 in its shortest form, nothing cut, no
    surrogate halves, nothing above U+10FFFF, and no NUL. The framework's own check passes overlong
    forms, which its string code then decodes past the end of what it was given.
*/
class StrictUtf8
{
public:
    static bool isValid (const char* text, size_t numBytes) noexcept;

private:
    StrictUtf8() = delete;
};

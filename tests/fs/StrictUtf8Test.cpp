/*
 * Checks StrictUtf8::isValid against a table of byte strings. Well-formed UTF-8 of one to four
 * bytes passes, and so does the empty string. NUL, cut or stray sequences, overlong forms,
 * surrogate halves and anything above U+10FFFF fail.
 */
#include "fs/StrictUtf8.h"

#include <gtest/gtest.h>

#include <string>

TEST (StrictUtf8, OnlyWellFormedShortestFormsWithoutNulPass)
{
    const struct
    {
        const char* what;
        // A std::string keeps all three bytes of the NUL case, and size() gives isValid the full
        // length rather than stopping at the NUL.
        std::string bytes;
        bool valid;
    } cases[] = {
        { "empty", "", true },
        { "ASCII", "Glass Piano", true },
        { "two bytes", "Caf\xc3\xa9", true },
        { "three bytes", "\xe2\x80\xa6", true },
        { "four bytes", "\xf0\x9f\x8e\xb9", true },
        { "the last code point", "\xf4\x8f\xbf\xbf", true },
        { "NUL", std::string ("a\0b", 3), false },
        { "cut after its lead byte", "Caf\xc3", false },
        { "cut inside four bytes", "\xf0\x9f\x8e", false },
        { "a lone continuation byte", "\x80", false },
        { "overlong slash", "\xc0\xaf", false },
        { "overlong NUL", "\xc0\x80", false },
        { "overlong in three bytes", "\xe0\x80\xaf", false },
        { "overlong in four bytes", "\xf0\x80\x80\xaf", false },
        { "a surrogate half", "\xed\xa0\x80", false },
        { "above U+10FFFF", "\xf4\x90\x80\x80", false },
        { "a lead byte no form has", "\xf5\x80\x80\x80", false },
        { "a continuation byte missing", "\xe2\x80" "a", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (StrictUtf8::isValid (c.bytes.data(), c.bytes.size()), c.valid) << c.what;
}

#include "fs/StrictUtf8.h"

namespace
{
/** The number of bytes of the sequence that `lead` begins, and the range its second byte must lie in
    (which rules out overlong forms, surrogates and code points above U+10FFFF); 0 for a byte that begins none.
*/
int sequenceOf (unsigned char lead, unsigned char& secondLow, unsigned char& secondHigh) noexcept
{
    secondLow = 0x80;
    secondHigh = 0xbf;

    if (lead >= 0x01 && lead <= 0x7f) return 1;
    if (lead >= 0xc2 && lead <= 0xdf) return 2;
    if (lead == 0xe0) { secondLow = 0xa0; return 3; }
    if (lead >= 0xe1 && lead <= 0xec) return 3;
    if (lead == 0xed) { secondHigh = 0x9f; return 3; }
    if (lead >= 0xee && lead <= 0xef) return 3;
    if (lead == 0xf0) { secondLow = 0x90; return 4; }
    if (lead >= 0xf1 && lead <= 0xf3) return 4;
    if (lead == 0xf4) { secondHigh = 0x8f; return 4; }
    return 0;
}
} // namespace

bool StrictUtf8::isValid (const char* text, size_t numBytes) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);

    for (size_t i = 0; i < numBytes;)
    {
        unsigned char secondLow = 0, secondHigh = 0;
        const auto length = (size_t) sequenceOf (bytes[i], secondLow, secondHigh);

        if (length == 0 || length > numBytes - i)
            return false;

        for (size_t k = 1; k < length; ++k)
        {
            const auto low = k == 1 ? secondLow : (unsigned char) 0x80;
            const auto high = k == 1 ? secondHigh : (unsigned char) 0xbf;

            if (bytes[i + k] < low || bytes[i + k] > high)
                return false;
        }

        i += length;
    }

    return true;
}

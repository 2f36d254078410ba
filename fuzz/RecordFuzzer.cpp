// Feeds arbitrary bytes, as an install record file, through the record's reader. A record it accepts must
// survive a round trip: written out as text and read again, it gives the same text.

#include "install/installed/InstallRecord.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    InstallRecord record;

    if (InstallRecord::fromBytes (data, size, record).failed())
        return 0;

    const auto text = record.toText();
    InstallRecord again;

    if (InstallRecord::fromText (text, again).failed() || again.toText() != text)
        std::abort();

    return 0;
}

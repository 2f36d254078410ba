// Feeds arbitrary bytes, as a journal a start claims, through what a start does with them before it
// changes anything: every line decoded up to the first one that is not a whole record, the records
// judged by JournalCheck. Each decoded record must also survive a round trip: encoded and decoded
// again, it encodes to the same line, so that what the engine writes is what it reads back.

#include "install/transaction/InstallJournal.h"
#include "install/transaction/JournalCheck.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    size_t end = 0;
    bool endsLine = true;
    const auto records = InstallJournal::decodeAll (reinterpret_cast<const char*> (data), size, end, endsLine);

    if (end > size)
        std::abort();

    JournalCheck::check (records);

    for (const auto& record : records)
    {
        const auto line = InstallJournal::encode (record);
        InstallJournal::Record again;

        if (! InstallJournal::decode (line, again) || InstallJournal::encode (again) != line)
            std::abort();
    }

    return 0;
}

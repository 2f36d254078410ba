#pragma once

#include "fs/CheckedFolder.h"

#include <memory>

class CheckedFile;

/** A file that takes the place of the item `name` in a folder whole, or not at all. It is written under a
    temporary name beside that item, created exclusively (a prefix followed by random hex digits from
    SecureRandom), through the handle it was created with; putInPlace flushes it through that handle and
    only then renames it to `name`. A failure on the way, or destroying this object before then, removes
    the temporary.

    The temporary is held (CheckedFile::hold) from just after its creation until this object goes, so a
    process that is still writing one keeps it from removeAbandoned: what a killed process left is removed
    by the next run that writes the same name, and nothing else is.
*/
class ReplacementFile
{
public:
    /** Creates and holds the temporary, named `temporaryPrefix` and random digits, in `folder`. Null, with
        `result` saying why, on failure.
    */
    static std::unique_ptr<ReplacementFile> create (const CheckedFolder& folder, const juce::String& name,
                                                    const juce::String& temporaryPrefix, juce::Result& result);

    /** Removes the temporary unless it was put in place; closes the file either way. */
    ~ReplacementFile();

    /** The temporary, to write the content to. */
    CheckedFile& getFile() noexcept                 { return *file; }

    /** Flushes what was written and renames the temporary to `name`: over what has that name with
        Replace::yes, only when nothing has it with Replace::no. On failure (a write, the flush or the
        rename) the temporary is removed and this says why. Once only; the file stays open, and held,
        until this object goes.
    */
    juce::Result putInPlace (CheckedFolder::Replace replace);

    /** Removes the temporaries named `temporaryPrefix` and random digits in `folder` that nobody holds:
        those that a process left when it ended before it put them in place or removed them. Returns how
        many it removed.
    */
    static int removeAbandoned (const CheckedFolder& folder, const juce::String& temporaryPrefix);

private:
    ReplacementFile (const CheckedFolder& folder, const juce::String& name, std::unique_ptr<CheckedFile> temporary);

    CheckedFolder folder;
    juce::String name, temporaryName;
    std::unique_ptr<CheckedFile> file;
    bool finished = false;      // put in place, or removed

    JUCE_DECLARE_NON_COPYABLE (ReplacementFile)
};

/*
 * Makes and recognises temporary names. Each name is a prefix followed by random hex from
 * SecureRandom. The prefix is either the hidden mark, a final name and newFileMark or asideMark,
 * or stagingPrefix alone. The recognisers drop the last randomDigits characters to get the prefix
 * back. They let CheckedFolder::isRandomName check the name against that prefix, and use isMarked
 * to check its shape.
 */
#include "install/TemporaryNames.h"

#include "fs/SecureRandom.h"

namespace
{
/** `prefix` followed by fresh random digits; empty when the system's generator gave none. */
juce::String withRandomDigits (const juce::String& prefix)
{
    const auto random = SecureRandom::hex (CheckedFolder::randomNameBytes);
    // An empty result lets a caller refuse to go on, rather than use the bare, predictable prefix.
    return random.isNotEmpty() ? prefix + random : juce::String();
}
} // namespace

juce::String TemporaryNames::newFilePrefix (const juce::String& finalName)
{
    return hidden + finalName + newFileMark;
}

juce::String TemporaryNames::newFileName (const juce::String& finalName)
{
    return withRandomDigits (newFilePrefix (finalName));
}

juce::String TemporaryNames::asideName (const juce::String& name)
{
    return withRandomDigits (hidden + name + asideMark);
}

juce::String TemporaryNames::stagingName()
{
    return withRandomDigits (stagingPrefix);
}

bool TemporaryNames::isCreatedWith (const juce::String& name, const juce::String& prefix)
{
    return CheckedFolder::isRandomName (name, prefix);
}

bool TemporaryNames::isNewFileName (const juce::String& name)
{
    const auto prefix = name.dropLastCharacters (randomDigits);
    return isCreatedWith (name, prefix) && isMarked (prefix, newFileMark);
}

bool TemporaryNames::isAsideNameOf (const juce::String& name, const juce::String& itemName)
{
    return isCreatedWith (name, hidden + itemName + asideMark) && isMarked (name.dropLastCharacters (randomDigits), asideMark);
}

bool TemporaryNames::isStagingName (const juce::String& name)
{
    return isCreatedWith (name, stagingPrefix);
}

bool TemporaryNames::isTemporaryName (const juce::String& name)
{
    const auto prefix = name.dropLastCharacters (randomDigits);
    // Here aside names are matched without knowing which item they set aside, unlike in
    // isAsideNameOf.
    return isStagingName (name) || isNewFileName (name) || (isCreatedWith (name, prefix) && isMarked (prefix, asideMark));
}

bool TemporaryNames::isMarked (const juce::String& prefix, const char* mark)
{
    // The text between the first character and the mark must be non-empty and hold no slash or
    // backslash, so the name it wraps is a single path component.
    const auto name = prefix.substring (1, prefix.length() - (int) std::char_traits<char>::length (mark));
    return prefix.startsWith (hidden) && prefix.endsWith (mark) && name.isNotEmpty() && ! name.containsAnyOf ("/\\");
}

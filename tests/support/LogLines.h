#pragma once

#include "log/InstallerLog.h"

#include <string>

namespace TestSupport
{
/** The messages of the log's lines, without time stamp; a line of another category is kept whole. The
    first line of each start of the engine is left out: a TestFrontEnd starts one for each of its runs.
*/
inline juce::StringArray messagesOf (const InstallerLog& log)
{
    juce::StringArray lines, messages;
    lines.addLines (log.getText());
    lines.removeEmptyStrings (false);

    for (const auto& line : lines)
    {
        const auto message = line.contains (" <InstallerComponent> ") ? line.fromFirstOccurrenceOf (" <InstallerComponent> ", false, false)
                                                                       : line;

        if (message != "Starting installer")
            messages.add (message);
    }

    return messages;
}

/** Lines as one text, so that a failed comparison shows them. */
inline std::string text (const juce::StringArray& lines)
{
    return lines.joinIntoString ("\n").toStdString();
}
} // namespace TestSupport

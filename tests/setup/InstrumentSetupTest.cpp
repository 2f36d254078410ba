#include "SetupSandbox.h"

#include "setup/InstrumentSetup.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace
{
/** What one command line ends with: its exit status and what it wrote to each stream. */
struct SetupRun
{
    int status;
    juce::String out, err;
};

SetupRun runSetup (const SetupTestSupport::SetupSandbox& sandbox, const juce::StringArray& args)
{
    juce::MemoryOutputStream out, err;
    const auto status = InstrumentSetup (out, err, false, sandbox.makeFolders()).run (args);
    return { status, out.toString(), err.toString() };
}

/** Whether an engine operation can end with the result `number`. A switch over every result, without a
    default: a result added to the engine without a case here does not compile (-Wswitch), and two results
    with one number do not either.
*/
bool isReturnedByTheEngine (int number)
{
    switch (static_cast<InstallerEngine::Result> (number))
    {
        case InstallerEngine::noError:
        case InstallerEngine::invalidData:
        case InstallerEngine::missingData:
        case InstallerEngine::accessDenied:
        case InstallerEngine::writeFailed:
        case InstallerEngine::interrupted:
        case InstallerEngine::notInstalled:
        case InstallerEngine::filesInUse:
        case InstallerEngine::notEnoughSpace:       return true;
        case InstallerEngine::installationFailed:   return false;   // no operation returns it: the program takes its number
    }

    return false;
}

/** Whether `number` is one of the program's own statuses; a switch for the same reason as above. */
bool isSetupStatus (int number)
{
    switch (static_cast<InstrumentSetup::Status> (number))
    {
        case InstrumentSetup::reportNotWritten:
        case InstrumentSetup::licenceNotAccepted:
        case InstrumentSetup::engineBusy:
        case InstrumentSetup::filesChanged:
        case InstrumentSetup::recordDamaged:
        case InstrumentSetup::usageError:           return true;
    }

    return false;
}
} // namespace

// Every command line that is wrong is refused with the usage status and the problem on standard error, before
// the engine starts: nothing is written, not even the --log report or the engine's state folder.
TEST (InstrumentSetup, RefusesEveryWrongCommandLineBeforeDoingAnything)
{
    const SetupTestSupport::SetupSandbox sandbox;
    ASSERT_TRUE (sandbox.root.isDirectory());
    const auto report = sandbox.root.getChildFile ("report.txt").getFullPathName();

    struct UsageCase
    {
        juce::StringArray args;
        juce::String problem;
    };

    const std::vector<UsageCase> cases {
        { {},                                                           "no command" },
        { { "frobnicate" },                                             "wrong use of frobnicate" },
        { { "--help", "list" },                                         "wrong use of --help" },
        { { "--version", "--help" },                                    "unknown option --help" },
        { { "list", "--verbose" },                                      "unknown option --verbose" },
        { { "install", "Beta.rom", "-f" },                              "unknown option -f" },

        // a missing operand
        { { "install" },                                                "wrong use of install" },
        { { "uninstall", "Alpha" },                                     "wrong use of uninstall" },
        { { "move", "Alpha", "Beta" },                                  "wrong use of move" },
        { { "relink", "Alpha", "Beta" },                                "wrong use of relink" },
        { { "status", "Alpha" },                                        "wrong use of status" },

        // an extra operand
        { { "install", "Beta.rom", "Gamma.rom", "--log", report },      "wrong use of install" },
        { { "uninstall", "Alpha", "Beta", "Gamma" },                    "wrong use of uninstall" },
        { { "move", "Alpha", "Beta", "Dir", "Gamma" },                  "wrong use of move" },
        { { "status", "Alpha", "Beta", "Gamma" },                       "wrong use of status" },
        { { "list", "Alpha" },                                          "wrong use of list" },

        // an option the command does not take
        { { "uninstall", "Alpha", "Beta", "--force", "--log", report }, "wrong use of uninstall" },
        { { "move", "Alpha", "Beta", "Dir", "--accept-licence" },       "wrong use of move" },
        { { "relink", "Alpha", "Beta", "Dir", "--data-dir", "Other" },  "wrong use of relink" },
        { { "status", "Alpha", "Beta", "--log", report },               "wrong use of status" },
        { { "list", "--show-licence" },                                 "wrong use of list" },
        { { "list", "--log", report },                                  "wrong use of list" },

        // an option without its value
        { { "install", "Beta.rom", "--log" },                           "--log needs a FILE" },
        { { "install", "Beta.rom", "--log", "" },                       "--log needs a FILE" },
        { { "install", "Beta.rom", "--data-dir" },                      "--data-dir needs a DIR" },
        { { "install", "Beta.rom", "--data-dir", "" },                  "--data-dir needs a DIR" },
        { { "list", "--wait" },                                         "--wait needs a number of SECONDS" },
        { { "list", "--wait", "" },                                     "--wait needs a number of SECONDS" },
        { { "list", "--wait", "soon" },                                 "--wait needs a number of SECONDS" },
        { { "list", "--wait", "-1" },                                   "--wait needs a number of SECONDS" },
        { { "list", "--wait", "1.5" },                                  "--wait needs a number of SECONDS" },
        { { "list", "--wait", "1234567" },                              "--wait needs a number of SECONDS" },
        { { "install", "Beta.rom", "--log", report, "--wait", "x" },    "--wait needs a number of SECONDS" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("instrument-setup " + c.args.joinIntoString (" ").toStdString());
        const auto run = runSetup (sandbox, c.args);

        EXPECT_EQ (run.status, InstrumentSetup::usageError);
        EXPECT_EQ (run.out, "");
        EXPECT_EQ (run.err.upToFirstOccurrenceOf ("\n", false, false), "instrument-setup: " + c.problem);
        EXPECT_TRUE (run.err.contains ("\nusage: instrument-setup install FILE.rom"));
        EXPECT_TRUE (run.err.endsWith ("\nTry 'instrument-setup --help' for more.\n"));
        EXPECT_TRUE (sandbox.listContents().isEmpty()) << sandbox.listContents().joinIntoString (", ");
    }
}

// --help and --version print their text on standard output alone, succeed and start nothing.
TEST (InstrumentSetup, HelpAndVersionPrintTheirTextAndSucceed)
{
    const SetupTestSupport::SetupSandbox sandbox;
    ASSERT_TRUE (sandbox.root.isDirectory());

    const std::vector<std::pair<juce::StringArray, juce::String>> cases {
        { { "--help" },     InstrumentSetup::getHelp() },
        { { "-h" },         InstrumentSetup::getHelp() },
        { { "--version" },  InstrumentSetup::getVersion() + "\n" },
    };

    for (const auto& [args, text] : cases)
    {
        SCOPED_TRACE (args[0].toStdString());
        const auto run = runSetup (sandbox, args);

        EXPECT_EQ (run.status, InstallerEngine::noError);
        EXPECT_EQ (run.out, text);
        EXPECT_EQ (run.err, "");
        EXPECT_TRUE (sandbox.listContents().isEmpty()) << sandbox.listContents().joinIntoString (", ");
    }

    EXPECT_TRUE (InstrumentSetup::getHelp().startsWith ("usage: instrument-setup install FILE.rom "));
    EXPECT_TRUE (std::regex_match (InstrumentSetup::getVersion().toStdString(), std::regex ("instrument-setup [0-9]+\\.[0-9]+\\.[0-9]+")))
        << InstrumentSetup::getVersion();
}

// The help's exit table, which scripts go by: every status the program or an engine operation can end with is
// there once, with what it means, and nothing else is; no number means two things.
TEST (InstrumentSetup, HelpListsEveryExitStatusOnceWithItsMeaning)
{
    const auto help = InstrumentSetup::getHelp();
    ASSERT_TRUE (help.contains ("\nExit status:\n"));

    juce::StringArray lines;
    lines.addLines (help.fromFirstOccurrenceOf ("\nExit status:\n", false, false));
    lines.removeEmptyStrings();

    std::set<int> listed;

    for (const auto& line : lines)
    {
        SCOPED_TRACE (line.toStdString());
        const auto number = line.trimStart().upToFirstOccurrenceOf (" ", false, false);
        const auto meaning = line.trimStart().fromFirstOccurrenceOf (" ", false, false).trim();

        ASSERT_TRUE (number.isNotEmpty() && number.containsOnly ("0123456789"));
        EXPECT_TRUE (listed.insert (number.getIntValue()).second) << "listed twice";
        EXPECT_GE (meaning.length(), 4);
    }

    std::set<int> statuses;

    for (int number = 0; number < 256; ++number)
    {
        const auto returnedByEngine = isReturnedByTheEngine (number);
        const auto own = isSetupStatus (number);

        EXPECT_FALSE (returnedByEngine && own) << number << " is an engine result and one of the program's own statuses";

        if (returnedByEngine || own)
            statuses.insert (number);
    }

    EXPECT_EQ (listed, statuses);
}

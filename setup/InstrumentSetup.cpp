/*
 * Turns one command line into one engine operation and an exit status. run() parses the options
 * and checks which options and how many operands each command takes before dispatching. Install,
 * uninstall, move and relink go through withEngine: it opens the --log report first, then starts
 * the engine, possibly waiting for another installation, and writes the log to the report whatever
 * the status. Status and list start the engine themselves and write no report. Each call that
 * creates an engine moves `folders` into it, so the folders are handed over once.
 */
#include "setup/InstrumentSetup.h"

#include "engine/ReportFile.h"
#include "log/InstallerLog.h"
#include "setup/ConsoleProgress.h"

namespace
{
constexpr const char* programName = "instrument-setup";

/** Every exit status and what it means: the help's table, which the README repeats. */
struct StatusText
{
    int status;
    const char* meaning;
};

// getHelp prints these rows in this order under "Exit status". Codes come both from
// InstallerEngine's results and from InstrumentSetup's own, so a status appears in the help only
// if it has a row here.
const StatusText statusTexts[] = {
    { InstallerEngine::noError,              "done" },
    { InstallerEngine::invalidData,          "invalid data: no such monolith, or it is damaged or cannot be installed as it is (no readable"
                                            " instrument, names too long, too many plug-in files; relink: another instrument's, or"
                                            " without checksums), or an install record is damaged (move: or a file it lists is missing"
                                            " or changed)" },
    { InstallerEngine::missingData,          "missing data: the monolith holds no plug-in" },
    { InstrumentSetup::reportNotWritten,    "the --log file cannot be written (a missing or read-only folder, or a link, folder, pipe or"
                                            " device at FILE); nothing was done" },
    { InstallerEngine::accessDenied,         "access denied: the data folder is read-only and cannot be made writable, or the --data-dir or"
                                            " the DIR of move or relink cannot be used for this installation (standard error says why:"
                                            " say, not a folder that can be used, not where an update goes, or something there that is"
                                            " not the installation's); nothing was written" },
    { InstallerEngine::writeFailed,          "write failed: something could not be written or removed; nothing was changed" },
    { InstallerEngine::interrupted,          "interrupted by Ctrl+C or a termination request; nothing was changed" },
    { InstallerEngine::notInstalled,         "not installed: no installation of that instrument by that company" },
    { InstrumentSetup::licenceNotAccepted,  "licence not accepted: the monolith has a licence and --accept-licence was not given; nothing was written" },
    { InstrumentSetup::engineBusy,          "another installation on this machine did not finish within the --wait time; nothing was done" },
    { InstrumentSetup::filesChanged,        "changed (status): a file or folder of the installation is missing or not as its record says;"
                                            " installing the monolith again repairs it" },
    { InstrumentSetup::recordDamaged,       "damaged record (status): the installation's install record cannot be read" },
    { InstallerEngine::filesInUse,           "files in use: programs hold files of the plug-in that the run would replace or remove (named on"
                                            " standard error, one a line, or, where the system cannot name them, a line saying that a program"
                                            " may be using the plug-in); close them and try again; nothing was changed" },
    { InstallerEngine::notEnoughSpace,       "not enough space: the monolith does not fit on the drive of the --data-dir, or the data on the"
                                            " drive of move's DIR; nothing was written" },
    { InstrumentSetup::usageError,          "usage error: an unknown command or option, an option the command does not take, or a"
                                            " missing or extra argument" },
};
} // namespace

InstrumentSetup::InstrumentSetup (juce::OutputStream& output, juce::OutputStream& errors, bool errIsTerminal,
                                  std::unique_ptr<SystemFolders> foldersToUse)
    : out (output), err (errors), showProgress (errIsTerminal), folders (std::move (foldersToUse))
{
}

InstrumentSetup::~InstrumentSetup() = default;

juce::String InstrumentSetup::getVersion()
{
    return juce::String (programName) + " " + InstallerEngine::getVersion();
}

juce::String InstrumentSetup::getHelp()
{
    // The usage lines must stay first and end at the first blank line: usage() prints only the
    // text before the first "\n\n".
    juce::String help;
    help << "usage: instrument-setup install FILE.rom [--data-dir DIR] [--accept-licence] [--show-licence] [--force] [--log FILE]\n"
            "                            [--wait SECONDS]\n"
            "       instrument-setup uninstall COMPANY INSTRUMENT [--log FILE] [--wait SECONDS]\n"
            "       instrument-setup move COMPANY INSTRUMENT DIR [--log FILE] [--wait SECONDS]\n"
            "       instrument-setup relink COMPANY INSTRUMENT DIR [--log FILE] [--wait SECONDS]\n"
            "       instrument-setup status COMPANY INSTRUMENT [--wait SECONDS]\n"
            "       instrument-setup list [--wait SECONDS]\n"
            "       instrument-setup --help | --version\n"
            "\n"
            "Installs an instrument without a window, as the installer's wizard does, removes an installation,\n"
            "and lists and checks what is installed.\n"
            "\n"
            "  install FILE.rom    checks the monolith FILE.rom, then copies it into the data folder and unpacks\n"
            "                      its plug-in into the VST3 folder; prints where both went. When the same\n"
            "                      monolith is installed, by this version, with every file as recorded, does\n"
            "                      nothing and says so (status 0).\n"
            "  --data-dir DIR      puts the data in DIR/COMPANY/INSTRUMENT (a folder on another drive, say) and makes\n"
            "                      the default data folder a link to it. Without it an update goes where the last\n"
            "                      installation went; to another DIR it is refused (move the data first).\n"
            "  --force             installs even then: repairs or replaces the installation.\n"
            "  --accept-licence    accepts the monolith's licence: without it, a monolith that has one is not\n"
            "                      installed.\n"
            "  --show-licence      prints the licence on standard output; installs only with --accept-licence.\n"
            "  uninstall COMPANY INSTRUMENT\n"
            "                      removes what the installation of INSTRUMENT by COMPANY wrote, and nothing\n"
            "                      else; on failure nothing is removed.\n"
            "  move COMPANY INSTRUMENT DIR\n"
            "                      moves the installation's data folder to DIR/COMPANY/INSTRUMENT (with DIR the\n"
            "                      default data root, back there) in one transaction: copies and proves it,\n"
            "                      switches the default data folder to it, then deletes the old copy. Refused,\n"
            "                      changing nothing, while the old folder holds a file the install record does\n"
            "                      not list.\n"
            "  relink COMPANY INSTRUMENT DIR\n"
            "                      points the installation at the copy already in DIR/COMPANY/INSTRUMENT (after a\n"
            "                      system was set up again, or a drive's letter changed), copying no data: its\n"
            "                      monolith is read whole against its checksums, the record and the plug-in are\n"
            "                      written anew from it, and the default data folder becomes the link to it.\n"
            "  status COMPANY INSTRUMENT\n"
            "                      prints the installed version, the monolith's CRC-32 and whether every file\n"
            "                      still matches the install record (status 0, 7, 10 or 11).\n"
            "  list                one line per installation, its fields separated by tabs: company, instrument,\n"
            "                      installer version, date (UTC), size in bytes, data folder, plug-in folder.\n"
            "  --log FILE          writes the installer's report to FILE, whatever the outcome: under a temporary\n"
            "                      name beside it, then renamed over FILE. Replaces only a regular file.\n"
            "  --wait SECONDS      how long to wait while another installation on this machine runs (one at a\n"
            "                      time): " + juce::String (InstallerEngine::defaultEngineWaitSeconds) + " unless given; 0 does not wait.\n"
            "\n"
            "Progress goes to standard error when it is a terminal; standard output carries only results.\n"
            "Ctrl+C stops an installation or a removal and leaves everything as it was.\n"
            "\n"
            "Exit status:\n";

    // Each status is right-aligned in four columns, so status 0 prints as "   0  done".
    for (const auto& text : statusTexts)
        help << juce::String (text.status).paddedLeft (' ', 4) << "  " << text.meaning << "\n";

    return help;
}

// An empty argument list gives an empty command: StringArray's operator[] returns an empty string
// out of range, and the run ends with "no command". --help, -h and --version are recognised only
// as the sole argument. With more arguments they match no command and end as "wrong use of
// --version", because parseOptions starts at args[1].
int InstrumentSetup::run (const juce::StringArray& args)
{
    const auto command = args[0];

    if (args.size() == 1 && (command == "--help" || command == "-h"))
    {
        out << getHelp();
        return InstallerEngine::noError;
    }

    if (args.size() == 1 && command == "--version")
    {
        out << getVersion() << "\n";
        return InstallerEngine::noError;
    }

    Options options;
    const auto parsed = parseOptions (args, options);

    if (parsed.failed())
        return usage (parsed.getErrorMessage());

    // Install takes exactly one operand and is the only command that accepts the licence, force
    // and --data-dir options.
    if (command == "install" && options.operands.size() == 1)
        return install (options);

    // A --data-dir is known to have been given when dataDir differs from a default-constructed
    // File, because parseOptions only ever sets it from an argument.
    const auto installOptions = options.acceptLicence || options.showLicence || options.force || options.dataDir != juce::File();

    if (command == "uninstall" && options.operands.size() == 2 && ! installOptions)
        return uninstall (options);

    if ((command == "move" || command == "relink") && options.operands.size() == 3 && ! installOptions)
        return moveData (options, command == "relink");

    // Status and list also refuse --log because they never open a report.
    if (command == "status" && options.operands.size() == 2 && ! installOptions && options.logFile == juce::File())
        return status (options);

    if (command == "list" && options.operands.isEmpty() && options.logFile == juce::File() && ! installOptions)
        return list (options);

    return usage (command.isEmpty() ? "no command" : "wrong use of " + command);
}

// Options may stand anywhere among the operands, and a repeated option keeps its last value. An
// option that takes a value consumes the next argument with ++i even when it starts with '-', so
// "--log --force" writes the report to a file named --force. For --wait, "007" gives 7, while
// "1234567" is refused because at most six digits are accepted; an empty or non-numeric value is
// refused too.
juce::Result InstrumentSetup::parseOptions (const juce::StringArray& args, Options& options) const
{
    for (int i = 1; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if (arg == "--accept-licence")
            options.acceptLicence = true;
        else if (arg == "--show-licence")
            options.showLicence = true;
        else if (arg == "--force")
            options.force = true;
        else if (arg == "--log" && (i + 1 == args.size() || args[i + 1].isEmpty()))
            return juce::Result::fail ("--log needs a FILE");
        else if (arg == "--log")
            options.logFile = argumentToFile (args[++i]);
        else if (arg == "--data-dir" && (i + 1 == args.size() || args[i + 1].isEmpty()))
            return juce::Result::fail ("--data-dir needs a DIR");
        else if (arg == "--data-dir")
            options.dataDir = argumentToFile (args[++i]);
        else if (arg == "--wait" && (i + 1 == args.size() || ! args[i + 1].containsOnly ("0123456789") || args[i + 1].isEmpty()
                                     || args[i + 1].length() > 6))
            return juce::Result::fail ("--wait needs a number of SECONDS");
        else if (arg == "--wait")
            options.waitSeconds = args[++i].getIntValue();
        else if (arg.startsWith ("-"))
            return juce::Result::fail ("unknown option " + arg);
        else
            options.operands.add (arg);
    }

    return juce::Result::ok();
}

// Prints the problem, then the usage block of the help (everything before its first blank line),
// and a pointer to --help.
int InstrumentSetup::usage (const juce::String& problem)
{
    err << programName << ": " << problem << "\n"
        << getHelp().upToFirstOccurrenceOf ("\n\n", false, false) << "\n"
        << "Try 'instrument-setup --help' for more.\n";
    return usageError;
}

// Returns the status it is given, so that callers can write `return fail (...)`.
int InstrumentSetup::fail (int status, const juce::String& message)
{
    err << programName << ": " << message << "\n";
    return status;
}

// Except for filesInUse with named programs, the message is the log's last line, which the run's
// failing step wrote.
int InstrumentSetup::failRun (const RunOutcome& outcome, const InstallerLog& log)
{
    // Where the system cannot name the programs, the run's last line says that one may be using the plug-in.
    if (outcome.result != InstallerEngine::filesInUse || outcome.programsHoldingFiles.isEmpty())
        return fail (outcome.result, log.getLastMessage());

    // With names, the programs follow one per line, as the status table promises.
    fail (outcome.result, "these programs are using files of the plug-in: close them and try again");

    for (const auto& program : outcome.programsHoldingFiles)
        err << program << "\n";

    return outcome.result;
}

juce::File InstrumentSetup::argumentToFile (const juce::String& path) const
{
    // Relative paths resolve against the working directory; getChildFile keeps an absolute path as
    // it is.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

//==============================================================================
int InstrumentSetup::start (InstallerEngine& engine, InstallerLog& log, const Options& options)
{
    // The engine calls `waiting` when it has to wait for another installation.
    InstallerEngine::EngineWait wait;
    wait.seconds = options.waitSeconds;
    wait.waiting = [this] { err << programName << ": waiting for another installation on this machine to finish...\n"; };

    switch (engine.start (log, InstallerEngine::FrontEnd::installer, wait))
    {
        case InstallerEngine::Engine::held:    return InstallerEngine::noError;
        case InstallerEngine::Engine::busy:    return fail (engineBusy, "another installation on this machine is still running: try again later");
        case InstallerEngine::Engine::failed:  break;
    }

    // Only `failed` reaches this point, and its reason is the log's last line, reported as
    // writeFailed.
    return fail (InstallerEngine::writeFailed, log.getLastMessage());
}

bool InstrumentSetup::openReport (const Options& options)
{
    // Without --log there is nothing to open, and finish() later finds `report` null and writes
    // nothing.
    if (options.logFile == juce::File())
        return true;

    auto result = juce::Result::ok();
    // The report is created before the engine starts, so an unwritable FILE ends the command with
    // reportNotWritten before anything is done.
    report = ReportFile::create (options.logFile, result);

    if (report != nullptr)
        return true;

    fail (reportNotWritten, "cannot write the report to " + options.logFile.getFullPathName() + ": " + result.getErrorMessage());
    return false;
}

int InstrumentSetup::finish (int status, const InstallerLog& log, const Options& options)
{
    if (report == nullptr)
        return status;

    // The whole log is written for every status, including a failed start. A failed write only
    // adds a warning and leaves the status unchanged.
    const auto written = report->write (log.getText());
    // Resetting leaves `report` null, so a later finish() on this object returns at once.
    report.reset();

    if (written.failed())
        err << programName << ": warning: the report could not be written to " << options.logFile.getFullPathName()
            << ": " << written.getErrorMessage() << "\n";

    return status;
}

int InstrumentSetup::install (const Options& options)
{
    return withEngine (options, [this, &options] (InstallerEngine& engine, InstallerLog& log)
    {
        // The console shows a percentage line, not a progress bar, so no pause between stages is
        // asked for.
        engine.setStepPause (0);
        const auto monolithFile = argumentToFile (options.operands[0]);
        log.write (InstallerLog::installerCategory, "Monolith selected: " + monolithFile.getFullPathName());

        // The check's result for a monolith it cannot open, said more plainly.
        if (! monolithFile.existsAsFile())
            return fail (InstallerEngine::invalidData, "no such file: " + monolithFile.getFullPathName());

        InstallerEngine::CheckResult checked;

        {
            // The braces end the progress line (ConsoleProgress's destructor) before any error or
            // result is printed.
            ConsoleProgress progress (err, showProgress, "Checking " + monolithFile.getFileName());
            checked = engine.check (monolithFile, progress);
        }

        if (checked.result != InstallerEngine::noError)
            return fail (checked.result, log.getLastMessage());

        // The monolith is dereferenced only after the check returned noError.
        return installChecked (engine, log, *checked.monolith, options);
    });
}

int InstrumentSetup::withEngine (const Options& options, const std::function<int (InstallerEngine&, InstallerLog&)>& body)
{
    // The report is opened before the log and the engine exist, so a failure here starts nothing
    // and writes no report.
    if (! openReport (options))
        return reportNotWritten;

    InstallerLog log;
    InstallerEngine engine (std::move (folders));

    if (const auto started = start (engine, log, options); started != InstallerEngine::noError)
        return finish (started, log, options);

    // The body runs only while the engine is held, and its status passes through finish() so that
    // the report gets the log either way.
    return finish (body (engine, log), log, options);
}

/** After a successful check: the licence, the chosen folder, whether anything is to do, then the installation. */
int InstrumentSetup::installChecked (InstallerEngine& engine, const InstallerLog& log, CheckedMonolith& monolith, const Options& options)
{
    if (const auto licence = licenceStatus (monolith, options); licence.has_value())
        return *licence;

    // A failed data-root check stops the install only when --data-dir was given; without it this
    // result is not acted on and the install goes on.
    if (const auto place = engine.checkDataRoot (monolith, options.dataDir); place.result != InstallerEngine::noError && options.dataDir != juce::File())
        return fail (place.result, place.why);

    // --force skips the already-installed check, so the install runs again even when every file is
    // as recorded.
    if (! options.force && reportInstalledAsIs (engine, monolith))
        return InstallerEngine::noError;

    RunOutcome installed;

    {
        ConsoleProgress progress (err, showProgress, "Installing " + monolith.instrumentName);
        installed = engine.install (monolith, options.dataDir, progress);
    }

    if (installed.result != InstallerEngine::noError)
        return failRun (installed, log);

    printInstalled (engine, monolith, installed);
    return InstallerEngine::noError;
}

/** With --show-licence, prints the licence. The status to end with when the licence stops the installation
    (shown and not accepted, or not accepted at all); none when it may go on.
*/
std::optional<int> InstrumentSetup::licenceStatus (const CheckedMonolith& monolith, const Options& options)
{
    const auto& licence = monolith.licence;

    // A newline is added only when the licence is non-empty and does not end in one, so an empty
    // licence prints nothing.
    if (options.showLicence)
        out << licence << (licence.endsWithChar ('\n') || licence.isEmpty() ? "" : "\n");

    // With no licence and no flags the install goes on. With a licence and no flags it fails with
    // licenceNotAccepted. --show-licence alone prints the licence and ends with noError without
    // installing, even when the licence is empty. --accept-licence always lets it go on, after
    // printing when both are given.
    if (options.acceptLicence || (! options.showLicence && licence.isEmpty()))
        return std::nullopt;

    if (options.showLicence)
        return InstallerEngine::noError;

    return fail (licenceNotAccepted, monolith.instrumentName + " comes with a licence: read it with --show-licence,"
                                                               " and accept it with --accept-licence to install");
}

void InstrumentSetup::printInstalled (const InstallerEngine& engine, const CheckedMonolith& monolith, const RunOutcome& installed)
{
    const auto defaultFolder = engine.getDefaultDataFolder (monolith.companyName, monolith.instrumentName);

    // The monolith is reported as INSTRUMENT.rom in the data folder the run returned, not in the
    // default one.
    out << monolith.instrumentName << " by " << monolith.companyName << " installed\n"
        << "monolith: " << installed.dataFolder.getChildFile (monolith.instrumentName + ".rom").getFullPathName() << "\n"
        << "plug-in: " << monolith.pluginFolder.getFullPathName() << "\n";

    // A data folder other than the default is printed together with the default folder it is
    // linked from.
    if (installed.dataFolder != defaultFolder)
        out << "data folder: " << installed.dataFolder.getFullPathName() << " (linked from " << defaultFolder.getFullPathName() << ")\n";
}

int InstrumentSetup::runOperation (const Options& options, const juce::String& title, const Operation& operation,
                                   const std::function<void (const InstallerEngine&, const RunOutcome&)>& printResults)
{
    // The lambdas are captured by reference, which holds because withEngine calls the body before
    // it returns.
    return withEngine (options, [&] (InstallerEngine& engine, InstallerLog& log)
    {
        RunOutcome outcome;

        {
            // Scoped so that the progress line is ended before failRun or printResults writes
            // anything.
            ConsoleProgress progress (err, showProgress, title);
            outcome = operation (engine, progress);
        }

        if (outcome.result != InstallerEngine::noError)
            return failRun (outcome, log);

        printResults (engine, outcome);
        return (int) InstallerEngine::noError;
    });
}

int InstrumentSetup::uninstall (const Options& options)
{
    const auto& company = options.operands[0];
    const auto& instrument = options.operands[1];

    return runOperation (options, "Removing " + instrument,
                         [&] (InstallerEngine& engine, RunObserver& progress) { return engine.uninstall (company, instrument, progress); },
                         [&] (const InstallerEngine&, const RunOutcome& outcome)
    {
        // Kept files do not make the uninstall fail: each is printed with its reason before the
        // final "uninstalled" line.
        for (const auto& kept : outcome.kept)
            out << "Kept: " << kept << "\n";

        out << instrument << " by " << company << " uninstalled\n";
    });
}

int InstrumentSetup::moveData (const Options& options, bool relinking)
{
    const auto& company = options.operands[0];
    const auto& instrument = options.operands[1];
    // DIR is resolved against the working directory before either engine call sees it.
    const auto dir = argumentToFile (options.operands[2]);

    return runOperation (options, (relinking ? "Relinking " : "Moving ") + instrument,
                         [&] (InstallerEngine& engine, RunObserver& progress)
    {
        return relinking ? engine.relink (company, instrument, dir, progress) : engine.moveData (company, instrument, dir, progress);
    },
                         [&] (const InstallerEngine& engine, const RunOutcome&)
    {
        // The data folder printed is looked up again from the installation after the run, not
        // taken from the run's outcome.
        out << instrument << " by " << company << (relinking ? " relinked" : " moved") << "\n"
            << describeDataFolder (engine, company, instrument) << "\n";
    });
}

juce::String InstrumentSetup::describeDataFolder (const InstallerEngine& engine, const juce::String& company, const juce::String& instrument) const
{
    InstalledInstrument installation;
    juce::String problem;

    // A failed lookup after a successful run leaves the status at noError and prints "unknown"
    // with the engine's reason.
    if (engine.find (company, instrument, installation, problem) != InstallerEngine::noError)
        return "data folder: unknown (" + problem + ")";

    return "data folder: " + installation.dataFolder.getFullPathName()
         + (installation.linkedFrom != juce::File() ? " (linked from " + installation.linkedFrom.getFullPathName() + ")" : juce::String());
}

// Needs no report and no progress. Every installation that can be read is printed even when others
// cannot, and each unreadable one is named on standard error and turns the status into
// invalidData.
int InstrumentSetup::list (const Options& options)
{
    InstallerLog log;
    InstallerEngine engine (std::move (folders));

    if (const auto started = start (engine, log, options); started != InstallerEngine::noError)
        return started;

    juce::StringArray problems;
    const auto installations = engine.list (problems);

    for (const auto& installation : installations)
    {
        const auto& record = installation.record;
        // Seven tab-separated fields in the help's order; the size is the record's total, printed
        // in decimal bytes.
        out << juce::StringArray { record.company, record.instrument, record.installerVersion, InstallRecord::formatDate (record.date),
                                   juce::String (record.getTotalSize()), installation.dataFolder.getFullPathName(),
                                   installation.pluginFolder.getFullPathName() }.joinIntoString ("\t")
            << "\n";
    }

    for (const auto& problem : problems)
        fail (InstallerEngine::invalidData, problem);

    return problems.isEmpty() ? InstallerEngine::noError : InstallerEngine::invalidData;
}

bool InstrumentSetup::reportInstalledAsIs (const InstallerEngine& engine, const CheckedMonolith& monolith)
{
    if (! engine.isInstalledAsIs (monolith))
        return false;

    out << monolith.instrumentName << " by " << monolith.companyName << " " << InstallerEngine::getVersion()
        << " is already installed, every file as recorded: nothing to do (--force installs it again)\n";
    return true;
}

int InstrumentSetup::status (const Options& options)
{
    InstallerLog log;
    InstallerEngine engine (std::move (folders));

    if (const auto started = start (engine, log, options); started != InstallerEngine::noError)
        return started;

    // Operands are company, then instrument.
    const auto found = engine.status (options.operands[0], options.operands[1]);

    if (found.found == InstallerEngine::notInstalled)
        return fail (InstallerEngine::notInstalled, options.operands[1] + " by " + options.operands[0] + " is not installed");

    // Any other failure to find it is reported as recordDamaged, with the engine's problem text on
    // standard error.
    if (found.found != InstallerEngine::noError)
        return fail (recordDamaged, found.problem);

    const auto& installation = found.installation;
    const auto& record = installation.record;

    // The CRC is widened to 64 bits and zero-padded to eight hex digits, so 0x1a2b prints as
    // 00001a2b; an installation without one prints "none".
    out << record.instrument << " by " << record.company << "\n"
        << "version: " << record.installerVersion << "\n"
        << "monolith crc32: " << (found.monolithCrc.has_value() ? juce::String::toHexString ((juce::int64) *found.monolithCrc).paddedLeft ('0', 8) : "none") << "\n"
        << "data folder: " << installation.dataFolder.getFullPathName() << "\n"
        << "plug-in folder: " << installation.pluginFolder.getFullPathName() << "\n"
        << "files: " << (found.changes.isEmpty() ? "intact" : juce::String (found.changes.size()) + " changed") << "\n";

    // Standard output carries only the count of changes; each change itself is named on standard
    // error.
    for (const auto& change : found.changes)
        err << programName << ": " << change << "\n";

    return found.changes.isEmpty() ? (int) InstallerEngine::noError : (int) filesChanged;
}

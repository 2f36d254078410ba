/*
 * Keeps one instrument's Installed apps entry, a key named "company: instrument" under the
 * Uninstall key of HKEY_LOCAL_MACHINE, in the 64-bit registry view. write and remove first save
 * the key's current values with keepPrevious and set changed, so that undo on the same object can
 * delete the key and put the saved values back. reconcile, on a fresh object, compares an existing
 * entry with what is on disk. It removes the entry when the data folder holds neither the record
 * nor instrument.rom; otherwise it rewrites the entry from a readable record whose installer
 * version differs. Elsewhere than Windows, write, remove, undo, reconcile and read do nothing.
 */
#include "install/installed/InstalledAppsEntry.h"

#include "install/installed/InstalledInstruments.h"

namespace
{
constexpr const char* uninstallKeys = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
} // namespace

InstalledAppsEntry::InstalledAppsEntry (const juce::String& company, const juce::String& instrument)
    : keyPath (juce::String (uninstallKeys) + keyName (company, instrument))
{
}

juce::String InstalledAppsEntry::keyName (const juce::String& company, const juce::String& instrument)
{
    return company + ": " + instrument;
}

int InstalledAppsEntry::keyNameLength (const juce::String& company, const juce::String& instrument)
{
    const auto name = keyName (company, instrument);
    // Counts UTF-16 code units, so a character outside the basic plane counts as two; "Acme:
    // Piano" gives 11.
    return (int) (juce::CharPointer_UTF16::getBytesRequiredFor (name.getCharPointer()) / sizeof (juce::CharPointer_UTF16::CharType));
}

#if JUCE_WINDOWS

#include "fs/SystemError.h"
#include "install/installed/UninstallerProgram.h"
#include "install/SystemFolders.h"

#include <windows.h>

#include <algorithm>

namespace
{
// The 64-bit view, which Installed apps shows for a 64-bit program.
constexpr REGSAM view = KEY_WOW64_64KEY;

/** An open registry key, closed with its owner. */
struct Key
{
    ~Key()
    {
        if (handle != nullptr)
            RegCloseKey (handle);
    }

    HKEY handle = nullptr;
};

juce::Result failure (const juce::String& what, const juce::String& keyPath, LSTATUS status)
{
    // Setting the status as the thread's last error lets SystemError::lastMessage describe it.
    SetLastError ((DWORD) status);
    return juce::Result::fail ("Cannot " + what + " the Installed apps entry HKEY_LOCAL_MACHINE\\" + keyPath + ": "
                               + SystemError::lastMessage());
}
} // namespace

InstalledAppsEntry::Value InstalledAppsEntry::text (const juce::String& name, const juce::String& value)
{
    const auto* wide = value.toWideCharPointer();
    // The data includes the terminating null, as REG_SZ values carry it: "ab" takes 3 wchar_t.
    return { name, REG_SZ, juce::MemoryBlock (wide, (wcslen (wide) + 1) * sizeof (wchar_t)) };
}

InstalledAppsEntry::Value InstalledAppsEntry::number (const juce::String& name, juce::uint32 value)
{
    const DWORD dword = value;
    return { name, REG_DWORD, juce::MemoryBlock (&dword, sizeof (dword)) };
}

juce::Result InstalledAppsEntry::write (const InstallRecord& record, const juce::File& dataFolder)
{
    // If the current values cannot be saved, nothing is changed and changed stays false, so undo
    // leaves the key alone.
    const auto kept = keepPrevious();

    if (kept.failed())
        return kept;

    // Set before writing, so a write that fails halfway through is still undone.
    changed = true;
    return setValues (valuesFor (record, dataFolder));
}

std::vector<InstalledAppsEntry::Value> InstalledAppsEntry::valuesFor (const InstallRecord& record, const juce::File& dataFolder)
{
    const auto uninstaller = dataFolder.getChildFile (UninstallerProgram::fileName).getFullPathName();
    const auto command = "\"" + uninstaller + "\"";
    // Rounded up to whole KiB and capped at the DWORD range: 1025 bytes gives 2.
    const auto kibibytes = (juce::uint32) juce::jmin<juce::int64> ((record.getTotalSize() + 1023) / 1024, 0xffffffff);

    // InstallDate comes from formatted, which works in local time, so near midnight it can differ
    // from the record's UTC date.
    return { text ("DisplayName", record.instrument),
             text ("Publisher", record.company),
             text ("DisplayVersion", record.installerVersion),
             text ("InstallLocation", dataFolder.getFullPathName()),
             text ("InstallDate", record.date.formatted ("%Y%m%d")),
             text ("DisplayIcon", uninstaller + ",0"),
             number ("EstimatedSize", kibibytes),
             text ("UninstallString", command),
             text ("QuietUninstallString", command + " " + UninstallerProgram::quietOption),
             number ("NoModify", 1),
             number ("NoRepair", 1) };
}

void InstalledAppsEntry::reconcile (const SystemFolders& folders, const juce::String& company, const juce::String& instrument,
                                    const std::function<void (const juce::String&)>& note)
{
    // An empty DisplayName, whether the key is missing or cannot be read, counts as no entry.
    InstalledAppsEntry entry (company, instrument);

    // Never made here: only the installation that commits an entry writes one.
    if (entry.read ("DisplayName").isEmpty())
        return;

    const auto instrumentFolder = folders.getDataRoot().getChildFile (company).getChildFile (instrument);

    // Whatever is there, damaged or not, is for its uninstaller or an administrator to deal with.
    if (instrumentFolder.getChildFile (InstallRecord::fileName).exists()
         || instrumentFolder.getChildFile (instrument + ".rom").exists())
    {
        entry.followRecord (folders, company, instrument, note);
        return;
    }

    const auto removed = entry.remove();
    note (removed.wasOk() ? "Installed apps entry removed: " + keyName (company, instrument) : removed.getErrorMessage());
}

void InstalledAppsEntry::followRecord (const SystemFolders& folders, const juce::String& company, const juce::String& instrument,
                                       const std::function<void (const juce::String&)>& note)
{
    // Both a failed find and a matching version return early: a matching version means the entry
    // already describes the installation on disk.
    InstalledInstrument installation;
    juce::String problem;

    // Only a record the engine can trust, and only values of an entry that its installation made: after a
    // rollback the entry that an upgrade wrote just before its commit would name the version that is gone.
    if (InstalledInstruments (folders).find (company, instrument, installation, problem) != InstallerResult::noError
         || read ("DisplayVersion") == installation.record.installerVersion)
        return;

    const auto updated = setValues (valuesFor (installation.record, installation.dataFolder));
    note (updated.wasOk() ? "Installed apps entry updated: " + keyName (company, instrument) : updated.getErrorMessage());
}

juce::Result InstalledAppsEntry::remove()
{
    const auto kept = keepPrevious();

    if (kept.failed())
        return kept;

    changed = true;
    return deleteKey();
}

juce::Result InstalledAppsEntry::undo()
{
    if (! changed)
        return juce::Result::ok();

    // Cleared first, so a second undo does nothing even if this one fails.
    changed = false;
    const auto deleted = deleteKey();

    // If the key did not exist before, deleting it is the whole undo. Otherwise the saved values
    // go back with their original types and bytes.
    if (deleted.failed() || ! existedBefore)
        return deleted;

    return setValues (previousValues);
}

juce::Result InstalledAppsEntry::keepPrevious()
{
    previousValues.clear();
    Key key;
    const auto opened = RegOpenKeyExW (HKEY_LOCAL_MACHINE, keyPath.toWideCharPointer(), 0, KEY_READ | view, &key.handle);
    // existedBefore is true only after a successful open; a missing key returns with no values
    // saved and no failure.
    existedBefore = opened == ERROR_SUCCESS;

    if (opened == ERROR_FILE_NOT_FOUND)
        return juce::Result::ok();

    if (opened != ERROR_SUCCESS)
        return failure ("read", keyPath, opened);

    DWORD numValues = 0, longestName = 0, longestData = 0;
    auto status = RegQueryInfoKeyW (key.handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &numValues,
                                    &longestName, &longestData, nullptr, nullptr);

    // The longest name is counted without its terminator, hence the extra element; the data buffer
    // gets one spare byte too.
    std::vector<wchar_t> name (longestName + 1);
    juce::HeapBlock<BYTE> data (longestData + 1);

    // If RegQueryInfoKeyW failed, status stops the loop before it starts and the failure is
    // returned below.
    for (DWORD i = 0; i < numValues && status == ERROR_SUCCESS; ++i)
    {
        // RegEnumValueW overwrites both sizes with what it wrote, so they are reset to the buffer
        // sizes for each value.
        auto nameLength = (DWORD) name.size();
        auto dataSize = longestData + 1;
        DWORD type = 0;
        status = RegEnumValueW (key.handle, i, name.data(), &nameLength, nullptr, &type, data, &dataSize);

        if (status == ERROR_SUCCESS)
            previousValues.push_back ({ juce::String (name.data(), nameLength), type, juce::MemoryBlock (data, dataSize) });
    }

    return status == ERROR_SUCCESS ? juce::Result::ok() : failure ("read", keyPath, status);
}

juce::Result InstalledAppsEntry::setValues (const std::vector<Value>& values) const
{
    Key key;
    // RegCreateKeyExW opens the key or creates it. The values are set in order, and the first
    // failure stops the rest, leaving the earlier ones written.
    auto status = RegCreateKeyExW (HKEY_LOCAL_MACHINE, keyPath.toWideCharPointer(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_SET_VALUE | view, nullptr, &key.handle, nullptr);

    for (auto value = values.begin(); value != values.end() && status == ERROR_SUCCESS; ++value)
        status = RegSetValueExW (key.handle, value->name.toWideCharPointer(), 0, value->type,
                                 static_cast<const BYTE*> (value->data.getData()), (DWORD) value->data.getSize());

    return status == ERROR_SUCCESS ? juce::Result::ok() : failure ("write", keyPath, status);
}

juce::Result InstalledAppsEntry::deleteKey() const
{
    const auto status = RegDeleteKeyExW (HKEY_LOCAL_MACHINE, keyPath.toWideCharPointer(), view, 0);
    // A key that is already gone counts as removed, so deleting twice succeeds.
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? juce::Result::ok() : failure ("remove", keyPath, status);
}

juce::String InstalledAppsEntry::read (const juce::String& name) const
{
    Key key;

    if (RegOpenKeyExW (HKEY_LOCAL_MACHINE, keyPath.toWideCharPointer(), 0, KEY_QUERY_VALUE | view, &key.handle) != ERROR_SUCCESS)
        return {};

    DWORD type = 0, size = 0;

    if (RegQueryValueExW (key.handle, name.toWideCharPointer(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return {};

    // The first query gives only the size. One zeroed wchar_t more ends a REG_SZ that was stored
    // without its terminator.
    juce::HeapBlock<BYTE> data (size + sizeof (wchar_t), true);

    if (RegQueryValueExW (key.handle, name.toWideCharPointer(), nullptr, &type, data, &size) != ERROR_SUCCESS)
        return {};

    // A DWORD reads as its decimal text, so an EstimatedSize of 2 gives "2". Any type other than
    // DWORD and REG_SZ gives an empty string.
    if (type == REG_DWORD && size == sizeof (DWORD))
        return juce::String ((juce::int64) *reinterpret_cast<const DWORD*> (data.get()));

    return type == REG_SZ ? juce::String (reinterpret_cast<const wchar_t*> (data.get())) : juce::String();
}

#else

// Only Windows has Installed apps: elsewhere there is no entry to write, remove or put back.
juce::Result InstalledAppsEntry::write (const InstallRecord&, const juce::File&)
{
    return juce::Result::ok();
}

void InstalledAppsEntry::reconcile (const SystemFolders&, const juce::String&, const juce::String&,
                                    const std::function<void (const juce::String&)>&)
{
}

juce::Result InstalledAppsEntry::remove()
{
    return juce::Result::ok();
}

juce::Result InstalledAppsEntry::undo()
{
    return juce::Result::ok();
}

juce::String InstalledAppsEntry::read (const juce::String&) const
{
    return {};
}

#endif

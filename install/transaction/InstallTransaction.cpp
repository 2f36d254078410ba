/*
 * Makes an installation's changes below a set of root folders, journaling each change before
 * making it so that it can be undone or finished. begin() opens the roots and the state folder,
 * creates the journal and writes the begin record. Each change (a new folder, temporary file,
 * staging folder, link or move) goes through record() and only then touches the disk. Opened
 * folders are cached in `open` under their FolderPath key; locate() walks down from a root through
 * that cache. commit() flushes changed folders, records the commit, and cleanUp() removes what was
 * set aside or temporary. rollback() undoes records from newest to oldest, and the destructor
 * calls it when the transaction is unfinished.
 */
#include "install/transaction/InstallTransaction.h"

#include "install/transaction/JournalCheck.h"

#include "fs/CheckedFile.h"
#include "fs/RootFolder.h"
#include "install/SystemFolders.h"
#include "install/TemporaryNames.h"

namespace
{
// Links, missing entries and other entries all read as "neither a file nor a folder".
juce::String describe (CheckedFolder::EntryType type)
{
    switch (type)
    {
        case CheckedFolder::EntryType::file:    return "a file";
        case CheckedFolder::EntryType::folder:  return "a folder";
        case CheckedFolder::EntryType::missing:
        case CheckedFolder::EntryType::link:
        case CheckedFolder::EntryType::other:   break;
    }

    return "neither a file nor a folder";
}

/** The first `depth` folders of `place`'s path. */
InstallJournal::FolderPath upTo (const InstallJournal::FolderPath& place, int depth)
{
    // For example, {data, [a, b, c]} with a depth of 2 gives {data, [a, b]}, and a depth of 0
    // gives the root itself.
    return { place.root, juce::StringArray (place.path.begin(), depth) };
}

juce::File pathOf (const CheckedFolder& folder, const juce::String& name)
{
    // Not getChildFile, which reads a leading '~' as the home folder.
    return juce::File (folder.getFile().getFullPathName() + juce::File::getSeparatorString() + name);
}

juce::Result inTheWay (const juce::File& item, CheckedFolder::EntryType actual, CheckedFolder::EntryType expected)
{
    // The item is reported and left in place; nothing is replaced.
    return juce::Result::fail (item.getFullPathName() + " is " + describe (actual) + ", where " + describe (expected)
                               + " is to be installed: it is left as it is");
}
} // namespace

//==============================================================================
InstallTransaction::Roots InstallTransaction::Roots::of (const SystemFolders& folders)
{
    // The system's data root fills two places, and withData() replaces one of them. The staging
    // root is the parent of the resolved VST3 root. The last place stays empty until withOldData()
    // sets it.
    const auto vst3 = folders.getVst3Root();
    return { folders.getDataRoot(), vst3, RootFolder::resolve (vst3).getParentDirectory(), folders.getStateFolder(), folders.getDataRoot(), {} };
}

InstallTransaction::Roots InstallTransaction::Roots::withData (const juce::File& chosen) const
{
    auto roots = *this;
    roots.data = chosen;
    return roots;
}

InstallTransaction::Roots InstallTransaction::Roots::withOldData (const juce::File& from) const
{
    auto roots = *this;
    roots.oldData = from;
    return roots;
}

const juce::File& InstallTransaction::Roots::operator[] (Root root) const
{
    switch (root)
    {
        case Root::data:        return data;
        case Root::vst3:        return vst3;
        case Root::defaultData: return defaultData;
        case Root::oldData:     return oldData;
        case Root::staging:     break;
    }

    // Root::staging falls through to here, which also covers any value outside the enum.
    return staging;
}

//==============================================================================
InstallTransaction::InstallTransaction (const Roots& rootsToUse, Note noteToUse)
    : roots (rootsToUse), note (std::move (noteToUse))
{
}

InstallTransaction::~InstallTransaction()
{
    // An unfinished transaction is undone, for example after an early return or an exception.
    // After commit(), rollback() or end() has finished it, nothing happens.
    if (! finished && journal != nullptr)
        rollback();
}

// Opens each level of `target` from the top and stops at the first one that is missing or fails. A
// missing level is not an error, so the result is a failure only when an existing folder could not
// be opened.
juce::Result InstallTransaction::checkFolders (const FolderPath& target)
{
    CheckedFolder folder;
    auto result = juce::Result::ok();

    for (int depth = 1; depth <= target.path.size(); ++depth)
        if (locate (upTo (target, depth), folder, result) != Found::open)
            break;

    return result;
}

juce::Result InstallTransaction::begin (const juce::String& what, const juce::String& company, const juce::String& instrument)
{
    CheckedFolder folder;
    auto result = juce::Result::ok();

    // All roots are opened before any journal exists, so an unusable root stops the installation
    // with nothing to undo. The old data root is opened only for a move out.
    for (const auto root : { Root::data, Root::vst3, Root::staging, Root::defaultData, Root::oldData })
        if (result.wasOk() && (root != Root::oldData || roots.isMovingOut()))
            result = openRoot (root, folder);

    if (result.wasOk())
    {
        // The state folder is created when it is missing.
        folder = CheckedFolder::open (roots.state.getParentDirectory(), roots.state, CheckedFolder::Trust::state,
                                      CheckedFolder::Missing::create);
        result = folder.getStatus();

        // A start finds the journal only if its folder is on the disk too.
        if (result.wasOk() && folder.wasCreated())
            result = folder.getParent().flush();
    }

    if (result.wasOk())
        journal = InstallJournal::create (folder, result);

    if (result.failed())
        return result;

    Record start;
    start.text = what;
    start.company = company;
    start.instrument = instrument;

    if (roots.isDataChosen())
        start.dataRoot = roots.data.getFullPathName();

    if (roots.isMovingOut())
        start.oldDataRoot = roots.oldData.getFullPathName();

    // The begin record is the journal's first line.
    return record (start);
}

juce::Result InstallTransaction::makeLink (const Item& at, const juce::File& target)
{
    CheckedFolder folder;
    // The folder must already exist; makeLink creates no folders.
    auto result = openFolder (at.folder, false, folder);

    if (result.wasOk() && folder.getEntryType (at.name) != EntryType::missing)
        result = juce::Result::fail (folder.getFile().getChildFile (at.name).getFullPathName()
                                     + " is in the way of the link to " + target.getFullPathName() + ": it is left as it is");

    if (result.failed())
        return result;

    Record link;
    link.kind = Record::Kind::link;
    link.to = at;
    link.text = target.getFullPathName();
    // The link is recorded before it is made, so a kill in between leaves undoLink to find either
    // nothing or this link.
    result = record (link);

    if (result.wasOk())
        result = folder.createLink (at.name, target);

    // commit() flushes this folder before writing the commit record.
    if (result.wasOk())
        receivedItems.addIfNotAlreadyThere (at.folder);

    return result;
}

//==============================================================================
juce::Result InstallTransaction::openRoot (Root root, CheckedFolder& folder)
{
    // A root's key has an empty path, for example "data:".
    const auto key = FolderPath { root, {} }.key();
    const auto found = open.find (key);

    if (found != open.end())
    {
        folder = found->second;
        return juce::Result::ok();
    }

    folder = CheckedFolder::openRoot (roots[root]);

    // Only a successful open is cached, so a root that failed is tried again on the next call.
    if (folder.isOpen())
        open[key] = folder;

    return folder.getStatus();
}

// Levels already in `open` are reused without touching the disk. On Found::missing, `folder` is
// left at the deepest open level, which openFolder then creates from.
InstallTransaction::Found InstallTransaction::locate (const FolderPath& place, CheckedFolder& folder, juce::Result& result)
{
    result = openRoot (place.root, folder);
    FolderPath level { place.root, {} };

    for (const auto& name : place.path)
    {
        level = level.child (name);
        const auto found = open.find (level.key());

        if (found != open.end())
        {
            folder = found->second;
            continue;
        }

        // A failure, including a failed root, stops the walk at the first level that is not
        // cached.
        if (result.failed())
            return Found::failed;

        if (folder.getEntryType (name) == EntryType::missing)
            return Found::missing;

        folder = folder.open (name, CheckedFolder::Trust::checked, CheckedFolder::Missing::fail);
        result = folder.getStatus();

        if (result.failed())
            return Found::failed;

        if (folder.wasRestricted())
            note ("Other users could change " + folder.getFile().getFullPathName() + ": restricted it before installing into it");

        // Later walks and depthOpen rely on each opened level being cached under its key.
        open[level.key()] = folder;
    }

    return result.wasOk() ? Found::open : Found::failed;
}

juce::Result InstallTransaction::openFolder (const FolderPath& place, bool create, CheckedFolder& folder)
{
    auto result = juce::Result::ok();

    if (locate (place, folder, result) != Found::missing)
        return result;

    // depthOpen counts the levels that are open, so it also indexes the first missing name. With
    // [a, b, c] where only a is open, it gives 1 and names "b".
    if (! create)
        return juce::Result::fail ("Cannot open the folder " + pathOf (folder, place.path[depthOpen (place)]).getFullPathName()
                                   + ": it does not exist");

    // The folders that exist now stay on rollback; the others are this transaction's.
    Record change;
    change.kind = Record::Kind::folder;
    change.place = place;
    change.existing = depthOpen (place);
    result = record (change);

    // Creates each missing level below the parent that locate left in `folder`. With `existing` at
    // 1 and three names, it creates b inside a, then c inside b.
    for (int depth = change.existing + 1; depth <= place.path.size() && result.wasOk(); ++depth)
    {
        folder = folder.open (place.path[depth - 1], CheckedFolder::Trust::checked, CheckedFolder::Missing::create);
        result = folder.getStatus();

        if (result.wasOk())
        {
            open[upTo (place, depth).key()] = folder;
            // The parent of each new folder is flushed before the next move and at commit, so the
            // new entry is on the disk.
            madeIn.addIfNotAlreadyThere (upTo (place, depth - 1));
        }
    }

    return result;
}

/** How many folders of `place`'s path, from the root, are open. */
int InstallTransaction::depthOpen (const FolderPath& place) const
{
    int depth = 0;

    // Counts consecutive cached levels from the top and stops at the first level that is not
    // cached.
    while (depth < place.path.size() && open.count (upTo (place, depth + 1).key()) != 0)
        ++depth;

    return depth;
}

//==============================================================================
juce::Result InstallTransaction::record (const Record& newRecord)
{
    if (journal == nullptr)
        return juce::Result::fail ("The installation's journal is not open");

    // A change enters `records` only once its line is in the journal, so cleanUp and rollback act
    // only on what a start would also see.
    const auto result = journal->append (newRecord);

    if (result.wasOk())
        records.push_back (newRecord);

    return result;
}

std::unique_ptr<CheckedFile> InstallTransaction::createFile (const FolderPath& place, const juce::String& finalName, juce::Result& result)
{
    CheckedFolder folder;
    // The folder must already exist.
    result = openFolder (place, false, folder);

    Record temporary;
    temporary.kind = Record::Kind::temporary;
    temporary.place = place;
    temporary.text = TemporaryNames::newFileName (finalName);

    // An empty name means no random name could be made.
    if (result.wasOk() && temporary.text.isEmpty())
        result = juce::Result::fail ("No random name for a new file in " + folder.getFile().getFullPathName());

    if (result.wasOk())
        result = record (temporary);

    bool nameTaken = false;
    // `nameTaken` is set when something else already has the name. That item is not this
    // transaction's, so disownLast keeps anyone from removing it.
    auto file = result.wasOk() ? folder.createFileNamed (temporary.text, result, nameTaken) : nullptr;

    if (nameTaken)
        disownLast();

    return file;
}

/** Records that the temporary item of the last record was never made, as something else had taken its
    name: no rollback or clean-up removes what has that name. Also without that record, this run does not.
*/
void InstallTransaction::disownLast()
{
    // Only called right after record() has succeeded, so `records` is never empty here. The result
    // of the append is not checked.
    const auto index = records.size() - 1;
    undone.resize (records.size());
    undone[index] = true;

    Record never;
    never.kind = Record::Kind::undone;
    never.undoneRecord = (int) index;
    journal->append (never);
}

bool InstallTransaction::isUndone (size_t index) const
{
    // `undone` may be shorter than `records`; indexes beyond it count as not undone.
    return index < undone.size() && undone[index];
}

InstallTransaction::FolderPath InstallTransaction::getStaging (juce::Result& result)
{
    return stagingFolder (TemporaryNames::unpackedFolder, result);
}

/** The folder `name` in the transaction's staging folder, both made on first use. */
InstallTransaction::FolderPath InstallTransaction::stagingFolder (const juce::String& name, juce::Result& result)
{
    result = juce::Result::ok();
    CheckedFolder folder;

    // The first call creates the random-named staging folder as a journaled temporary item, so its
    // whole tree goes at cleanUp or rollback.
    if (staging.path.isEmpty())
    {
        Record temporary;
        temporary.kind = Record::Kind::temporary;
        temporary.place = { Root::staging, {} };
        temporary.text = TemporaryNames::stagingName();
        result = openRoot (Root::staging, folder);

        if (result.wasOk() && temporary.text.isEmpty())
            result = juce::Result::fail ("No random name for a new folder in " + folder.getFile().getFullPathName());

        if (result.wasOk())
            result = record (temporary);

        bool nameTaken = false;

        if (result.wasOk())
        {
            folder = folder.createFolderNamed (temporary.text, nameTaken);
            result = folder.getStatus();
        }

        if (nameTaken)
            disownLast();

        if (result.failed())
            return {};

        // `staging` is set only on success, so after a failure the next call tries again with a
        // new name.
        staging = temporary.place.child (temporary.text);
        open[staging.key()] = folder;
        madeIn.addIfNotAlreadyThere (temporary.place);
    }

    const auto place = staging.child (name);

    // Inside a temporary folder: nothing to record.
    if (locate (place, folder, result) == Found::missing)
    {
        folder = folder.open (name, CheckedFolder::Trust::checked, CheckedFolder::Missing::create);
        result = folder.getStatus();

        if (result.wasOk())
        {
            open[place.key()] = folder;
            madeIn.addIfNotAlreadyThere (staging);
        }
    }

    // On failure the caller gets an empty FolderPath.
    return result.wasOk() ? place : FolderPath();
}

//==============================================================================
InstallTransaction::Item InstallTransaction::asideFor (const Item& target)
{
    // Hosts scan the VST3 tree: what leaves it waits outside, in the staging folder.
    if (target.folder.root == Root::vst3)
    {
        auto result = juce::Result::ok();
        const auto place = stagingFolder (TemporaryNames::asideFolder, result);
        // VST3 items are numbered within the staging folder's aside folder: the pre-increment
        // makes the first one "1", the next "2". A failure gives an empty Item, which callers
        // refuse.
        return result.wasOk() ? Item { place, juce::String (++numAside) } : Item();
    }

    // Other roots keep the aside item next to its target, under TemporaryNames::asideName.
    return { target.folder, TemporaryNames::asideName (target.name) };
}

juce::Result InstallTransaction::checkTarget (const Item& to, EntryType kind)
{
    auto type = EntryType::missing;
    auto result = typeOf (to, type);
    CheckedFolder folder;

    // Nothing at the target, or something of the expected kind, needs no refusal.
    if (result.failed() || type == EntryType::missing || type == kind)
        return result;

    // The folder is located only to build the path for the message.
    locate (to.folder, folder, result);
    const auto path = pathOf (folder, to.name);

    return type == EntryType::link ? CheckedFolder::refuseLink (path, {}) : inTheWay (path, type, kind);
}

juce::Result InstallTransaction::moveIntoPlace (const Item& from, const Item& to, EntryType kind)
{
    CheckedFolder folder;
    // The target's folder must already exist.
    auto result = openFolder (to.folder, false, folder);
    auto type = EntryType::missing;

    if (result.wasOk())
        result = checkTarget (to, kind);

    if (result.wasOk())
        result = typeOf (to, type);

    if (result.failed())
        return result;

    Record change;
    change.kind = Record::Kind::move;
    change.from = from;
    change.to = to;
    // An aside place is needed only when something is at the target.
    change.aside = type == EntryType::missing ? Item() : asideFor (to);

    if (type != EntryType::missing && change.aside.isEmpty())
        return juce::Result::fail ("No place to move " + pathOf (folder, to.name).getFullPathName() + " aside");

    // The record names both renames before either is made. This is the state that undoMove works
    // from.
    result = record (change);

    // What was at the target is moved aside first, so the second rename never replaces anything.
    if (result.wasOk() && ! change.aside.isEmpty())
        result = moveItem (to, change.aside);

    if (result.wasOk())
        result = moveItem (from, to);

    if (result.wasOk())
        receivedItems.addIfNotAlreadyThere (to.folder);

    return result;
}

juce::Result InstallTransaction::moveAside (const Item& item, EntryType kind)
{
    auto type = EntryType::missing;
    // Nothing at the item leaves it alone, with nothing recorded. The record has an empty `from`,
    // so undoing it only moves the item back.
    auto result = checkTarget (item, kind);

    if (result.wasOk())
        result = typeOf (item, type);

    if (result.failed() || type == EntryType::missing)
        return result;

    Record change;
    change.kind = Record::Kind::move;
    change.to = item;
    change.aside = asideFor (item);

    if (change.aside.isEmpty())
        return juce::Result::fail ("No place to move " + item.name + " aside");

    result = record (change);
    return result.wasOk() ? moveItem (item, change.aside) : result;
}

juce::Result InstallTransaction::moveItem (const Item& from, const Item& to)
{
    CheckedFolder source, destination;
    // Newly created folders are flushed first, so a folder that receives an item is on the disk
    // before the rename.
    auto result = flush (madeIn);

    if (result.wasOk())
        result = openFolder (from.folder, false, source);

    if (result.wasOk())
        result = openFolder (to.folder, false, destination);

    if (result.failed())
        return result;

    // A folder that moves must not be held, and what was opened below it would keep its old path.
    forget (from.asFolderPath());
    // Replace::no means an existing item at the destination is never overwritten.
    return source.move (from.name, destination, to.name, CheckedFolder::Replace::no);
}

void InstallTransaction::forget (const FolderPath& place)
{
    const auto key = place.key();
    // The trailing slash keeps "data:a" from also dropping "data:ab". A root's key "data:" already
    // ends with its separator and matches everything below it.
    const auto inside = place.path.isEmpty() ? key : key + "/";

    for (auto i = open.begin(); i != open.end();)
        i = i->first == key || i->first.startsWith (inside) ? open.erase (i) : std::next (i);
}

//==============================================================================
juce::Result InstallTransaction::commit()
{
    // Created folders and folders that received items are flushed before the commit record, so a
    // commit in the journal means every change is on the disk.
    auto result = flush (madeIn);

    if (result.wasOk())
        result = flush (receivedItems);

    if (result.wasOk())
    {
        Record end;
        end.kind = Record::Kind::commit;
        result = record (end);
    }

    if (result.failed())
        return result;

    committed = true;
    // The installation stands once committed, so a failure in cleanUp is not returned; it is noted
    // and left to the next start.
    cleanUp();
    return juce::Result::ok();
}

/** Flushes the folders `places`, then forgets them. */
juce::Result InstallTransaction::flush (juce::Array<FolderPath>& places)
{
    // Stops at the first failure without clearing, so a later call flushes every folder again.
    for (const auto& place : places)
    {
        CheckedFolder folder;
        auto result = openFolder (place, false, folder);

        if (result.wasOk())
            result = folder.flush();

        if (result.failed())
            return result;
    }

    places.clear();
    return juce::Result::ok();
}

juce::Result InstallTransaction::cleanUp()
{
    auto result = juce::Result::ok();

    // Removes every aside item and every temporary item not disowned, carrying on past failures so
    // that as much as possible goes.
    for (size_t i = 0; i < records.size(); ++i)
    {
        const auto& r = records[i];
        auto removed = juce::Result::ok();

        if (r.kind == Record::Kind::move && ! r.aside.isEmpty())
            removed = removeItem (r.aside);
        else if (r.kind == Record::Kind::temporary && ! isUndone (i))
            removed = removeItem ({ r.place, r.text });

        if (removed.failed())
        {
            note (removed.getErrorMessage());
            result = removed;
        }
    }

    // On any failure the journal stays, for the next start to finish. `finished` keeps the
    // destructor from rolling back a committed transaction.
    if (result.failed())
    {
        note ("What is left goes at the next start");
        finished = true;
        return result;
    }

    removeEmptiedFolders();
    return end();
}

/** The folders the transaction emptied, where nothing else is left in them: before the journal goes, so that
    a kill before they are gone leaves them to the next start's clean-up.
*/
void InstallTransaction::removeEmptiedFolders()
{
    // Windows removes no folder that is held.
    open.clear();

    // Each emptied record removes its folder and the empty folders above it, relative to its root.
    // Failures are ignored here.
    for (const auto& r : records)
        if (r.kind == Record::Kind::emptied)
            CheckedFolder::openRoot (roots[r.place.root]).removeEmptyFolders (r.place.path);
}

// Only writes the record; the removal happens in cleanUp after the commit.
juce::Result InstallTransaction::removeWhenEmpty (const FolderPath& place)
{
    Record emptied;
    emptied.kind = Record::Kind::emptied;
    emptied.place = place;
    return record (emptied);
}

// Only writes the record, before the caller changes the entry.
juce::Result InstallTransaction::announceEntry()
{
    Record entry;
    entry.kind = Record::Kind::entry;
    return record (entry);
}

juce::Result InstallTransaction::rollback()
{
    // recordUndone indexes `undone` by record, so it must cover every record.
    undone.resize (records.size());

    // Undoes from newest to oldest, so that an item moved into a new folder goes back before that
    // folder is removed.
    for (auto i = records.size(); i-- > 0;)
    {
        if (isUndone (i))
            continue;

        auto result = undo (records[i]);

        if (result.wasOk())
            result = recordUndone (i);

        // Stops at the first failure, leaving the journal for the next start. Marking the
        // transaction finished keeps the destructor from trying again.
        if (result.failed())
        {
            note (result.getErrorMessage());
            note ("The rest is undone at the next start");
            finished = true;
            return result;
        }
    }

    return end();
}

/** Flushes the folders in which undoing the record `index` renamed or removed items, then records that it
    is undone: a later rollback skips it. A kill between the two leaves it to be undone again, which finds
    it undone and changes nothing.
*/
juce::Result InstallTransaction::recordUndone (size_t index)
{
    const auto& change = records[index];
    juce::Array<FolderPath> changed;

    switch (change.kind)
    {
        case Record::Kind::move:
            for (const auto* item : { &change.to, &change.from, &change.aside })
                if (! item->isEmpty())
                    changed.addIfNotAlreadyThere (item->folder);

            break;
        // The new folders went out of the deepest folder that already existed. With `existing` at
        // 1 for [a, b, c], that is [a].
        case Record::Kind::folder:      changed.add (upTo (change.place, change.existing)); break;
        case Record::Kind::temporary:   changed.add (change.place); break;
        case Record::Kind::link:        changed.add (change.to.folder); break;
        case Record::Kind::begin:
        case Record::Kind::commit:
        case Record::Kind::undone:
        case Record::Kind::emptied:
        // Records that change nothing are not marked as undone.
        case Record::Kind::entry:       return juce::Result::ok();
    }

    for (const auto& place : changed)
    {
        CheckedFolder folder;
        auto result = juce::Result::ok();

        // A folder that is gone holds nothing to flush; its parent was flushed when it went.
        if (locate (place, folder, result) == Found::open)
            result = folder.flush();

        if (result.failed())
            return result;
    }

    Record done;
    done.kind = Record::Kind::undone;
    done.undoneRecord = (int) index;
    // The undone record goes straight to the journal and not through record(), so `records` keeps
    // only the changes.
    const auto result = journal->append (done);

    if (result.wasOk())
        undone[index] = true;

    return result;
}

/** Removes the journal; the state folder it was in stays, the engine's for good. */
juce::Result InstallTransaction::end()
{
    // Set first, so the destructor never rolls back even when removing the journal fails.
    finished = true;

    if (journal == nullptr)
        return juce::Result::ok();

    const auto removed = journal->remove();
    journal.reset();

    // Windows removes no folder that is held.
    open.clear();
    return removed;
}

//==============================================================================
juce::Result InstallTransaction::undo (const Record& change)
{
    switch (change.kind)
    {
        case Record::Kind::move:        return undoMove (change);
        case Record::Kind::folder:      return undoFolders (change);
        case Record::Kind::temporary:   return removeItem ({ change.place, change.text });
        case Record::Kind::link:        return undoLink (change);
        case Record::Kind::begin:
        case Record::Kind::commit:
        case Record::Kind::undone:
        case Record::Kind::emptied:
        case Record::Kind::entry:       break;
    }

    return juce::Result::ok();
}

/** Removes the link the record made, when it is there and points where the record says; anything else
    at its place was not made by the transaction and stays.
*/
juce::Result InstallTransaction::undoLink (const Record& change)
{
    CheckedFolder folder;
    auto result = juce::Result::ok();
    // A folder that cannot be opened is reported. A missing folder, a missing link, or a link
    // pointing elsewhere is left alone, with success.
    const auto found = locate (change.to.folder, folder, result);
    juce::File target;

    if (found == Found::failed)
        return result;

    if (found == Found::missing || folder.readLink (change.to.name, target).failed() || target != juce::File (change.text))
        return juce::Result::ok();

    return folder.remove (change.to.name);
}

/** Puts back what was at the move's target: each of its two renames is undone if it happened. The new
    item is at the target only while its source is gone and what it replaced still waits aside: once that
    is back, the item at the target is the old one (journals of earlier versions record no undoing).
*/
juce::Result InstallTransaction::undoMove (const Record& change)
{
    auto atTarget = EntryType::missing, atSource = EntryType::missing, atAside = EntryType::missing;
    auto result = typeOf (change.to, atTarget);

    if (result.wasOk() && ! change.from.isEmpty())
        result = typeOf (change.from, atSource);

    if (result.wasOk() && ! change.aside.isEmpty())
        result = typeOf (change.aside, atAside);

    if (result.failed())
        return result;

    const auto replaced = ! change.aside.isEmpty();

    // Undoes the second rename: the source is gone, the target is there, and the replaced item, if
    // any, is still aside. Before any rename, aside is empty, so nothing moves. After only the
    // first rename, the target is empty and the first step is skipped.
    if (! change.from.isEmpty() && atSource == EntryType::missing && atTarget != EntryType::missing
         && (! replaced || atAside != EntryType::missing))
    {
        result = moveItem (change.to, change.from);
        // Lets the second step move the aside item back into the place just freed.
        atTarget = EntryType::missing;
    }

    // Undoes the first rename when the old item is still aside and its place is free. A run that
    // stopped after undoing the second rename resumes here.
    if (result.wasOk() && atAside != EntryType::missing && atTarget == EntryType::missing)
        result = moveItem (change.aside, change.to);

    return result;
}

/** Removes the folders the record's transaction made, the deepest first, as long as they are empty. */
juce::Result InstallTransaction::undoFolders (const Record& change)
{
    // From the deepest level up to the first one this transaction made. A level that is already
    // gone is skipped.
    for (auto depth = change.place.path.size(); depth > change.existing; --depth)
    {
        const FolderPath parent { change.place.root, juce::StringArray (change.place.path.begin(), depth - 1) };
        const auto name = change.place.path[depth - 1];
        CheckedFolder folder;
        auto result = juce::Result::ok();

        if (locate (parent.child (name), folder, result) != Found::open)
        {
            if (result.failed())
                return result;

            continue;
        }

        juce::StringArray names;
        result = folder.list (names);

        // Anything in it now came from elsewhere, and keeps the folder.
        if (result.failed() || ! names.isEmpty())
            return result;

        // Releasing the handle and dropping the cached entries let the folder be removed, and keep
        // no stale entry for it.
        folder = {};
        forget (parent.child (name));
        locate (parent, folder, result);
        result = folder.remove (name);

        if (result.failed())
            return result;
    }

    return juce::Result::ok();
}

juce::Result InstallTransaction::removeItem (const Item& item)
{
    auto type = EntryType::missing;
    auto result = typeOf (item, type);

    if (result.failed() || type == EntryType::missing)
        return result;

    // The item and anything cached below it are dropped before the tree goes.
    forget (item.asFolderPath());
    CheckedFolder folder;
    locate (item.folder, folder, result);
    return result.wasOk() ? folder.removeTree (item.name) : result;
}

/** What is at `item`: missing also when its folder is. Fails when the folder cannot be opened. */
juce::Result InstallTransaction::typeOf (const Item& item, EntryType& type)
{
    CheckedFolder folder;
    auto result = juce::Result::ok();
    const auto found = locate (item.folder, folder, result);
    // A folder that is missing or failed gives a missing entry; a failure is reported through the
    // result.
    type = found == Found::open ? folder.getEntryType (item.name) : EntryType::missing;
    return result;
}

#pragma once

#include <juce_core/juce_core.h>

#include <functional>

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport
{
/** "nobody": a local user other than the one running the tests, to own what another user planted. */
constexpr uid_t unprivilegedId = 65534;

/** What a forked child reported: its exit code (-1 when it did not exit) and the text it sent. */
struct ChildReport
{
    int exitCode = -1;
    juce::String text;
};

/** Runs `body` in a forked child, for what needs another user or a private mount table. The child
    sends the text `body` writes through a pipe and exits with the code `body` returns. */
inline ChildReport runInChild (const std::function<int (juce::String& text)>& body)
{
    int fds[2];
    if (pipe (fds) != 0)
        return { -1, "no pipe" };

    const auto child = fork();

    if (child == 0)
    {
        close (fds[0]);
        juce::String text;
        const auto code = body (text);
        const auto* bytes = text.toRawUTF8();
        const auto numBytes = text.getNumBytesAsUTF8();
        const auto sent = (size_t) ::write (fds[1], bytes, numBytes) == numBytes;
        close (fds[1]);
        _exit (sent ? code : 101);
    }

    close (fds[1]);
    juce::MemoryOutputStream received;
    char buffer[4096];

    for (ssize_t n; (n = read (fds[0], buffer, sizeof (buffer))) > 0;)
        received.write (buffer, (size_t) n);

    close (fds[0]);
    int status = 0;
    waitpid (child, &status, 0);
    return { WIFEXITED (status) ? WEXITSTATUS (status) : -1, received.toString() };
}

/** A forked process, running as `user`, that does `setUp` and keeps what it made, open files, mappings
    and locks included, until end() or until this object goes. */
class ChildProcess
{
public:
    ChildProcess (uid_t user, const std::function<bool()>& setUp)
    {
        int toParent[2], toChild[2];

        if (pipe (toParent) != 0 || pipe (toChild) != 0)
            return;

        pid = fork();

        if (pid == 0)
        {
            close (toParent[0]);
            close (toChild[1]);
            const auto switched = user == geteuid() || (setgid (user) == 0 && setuid (user) == 0);
            const char ok = switched && setUp() ? 'y' : 'n';
            [[maybe_unused]] const auto sent = ::write (toParent[1], &ok, 1);
            char none;
            [[maybe_unused]] const auto ended = ::read (toChild[0], &none, 1);   // until the parent closes its end
            _exit (0);
        }

        close (toParent[1]);
        close (toChild[0]);
        release = toChild[1];
        char answer = 'n';
        ready = pid > 0 && ::read (toParent[0], &answer, 1) == 1 && answer == 'y';
        close (toParent[0]);
    }

    ~ChildProcess()     { end(); }

    /** Lets the child go and waits for its end. */
    void end()
    {
        if (release >= 0)
            close (release);

        if (pid > 0)
            waitpid (pid, nullptr, 0);

        release = -1;
        pid = -1;
    }

    pid_t pid = -1;
    bool ready = false;     // whether `setUp` succeeded

private:
    int release = -1;

    JUCE_DECLARE_NON_COPYABLE (ChildProcess)
};

/** A child process that holds `file`, open or mapped (the descriptor then closed), under the name `name`,
    until end() or until this object goes; `holds` says whether it could.
*/
struct FileHolder : public ChildProcess
{
    FileHolder (const juce::File& file, bool mapped, const char* name)
        : ChildProcess (geteuid(), [&]
          {
              prctl (PR_SET_NAME, name);
              const auto fd = open (file.getFullPathName().toRawUTF8(), O_RDONLY);
              const auto* mapping = mapped && fd >= 0 ? mmap (nullptr, 1, PROT_READ, MAP_SHARED, fd, 0) : nullptr;

              if (mapped && fd >= 0)
                  close (fd);

              return fd >= 0 && (! mapped || mapping != MAP_FAILED);
          })
    {
    }

    const bool holds = ready;
};

/** Writes `text` to the file at `path`; false when it cannot. */
inline bool writeProcFile (const char* path, const juce::String& text)
{
    const auto fd = open (path, O_WRONLY);

    if (fd < 0)
        return false;

    const auto written = ::write (fd, text.toRawUTF8(), text.getNumBytesAsUTF8()) == (ssize_t) text.getNumBytesAsUTF8();
    close (fd);
    return written;
}

/** Gives the calling (single-threaded) process a mount table of its own, as root can, or else inside a
    user namespace of its own in which it keeps its user and group: false when the system allows neither.
*/
inline bool enterPrivateMounts()
{
    if (unshare (CLONE_NEWNS) != 0)
    {
        const auto uid = getuid();
        const auto gid = getgid();

        if (unshare (CLONE_NEWUSER | CLONE_NEWNS) != 0
             || ! writeProcFile ("/proc/self/setgroups", "deny")
             || ! writeProcFile ("/proc/self/uid_map", juce::String (uid) + " " + juce::String (uid) + " 1")
             || ! writeProcFile ("/proc/self/gid_map", juce::String (gid) + " " + juce::String (gid) + " 1"))
            return false;
    }

    return mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

/** The exit code of a child that could not have a mount table of its own. */
constexpr int cannotMount = 90;

/** Runs `body` in a forked child with a mount table of its own in which a tmpfs (of the mount `options`, such
    as "size=16m") is mounted on `folder`, made first when missing: a file system of its own for the
    child. Exits with cannotMount when the system gives the child no mount table of its own.
*/
inline ChildReport runOnTmpfs (const juce::File& folder, const char* options, const std::function<int (juce::String& text)>& body)
{
    return runInChild ([&] (juce::String& text)
    {
        if (! enterPrivateMounts() || ! folder.createDirectory()
             || mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, options) != 0)
            return cannotMount;

        const auto code = body (text);
        umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
        return code;
    });
}
} // namespace TestSupport

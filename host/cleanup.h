// What SIGINT, SIGTERM, SIGHUP and SIGQUIT leave behind: nothing. Scratch
// and staging directories are registered here while they exist, and so is
// a child process the tool waits for; the handler ends the child, removes
// every registered directory with its files and then ends the process with
// the signal itself, so that the caller sees how it ended.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <string>

namespace corvane::host {

// The signals the handler cleans up after: SIGINT, SIGTERM, SIGHUP and
// SIGQUIT.
sigset_t cleanup_signal_set();

// Installs the handler for the cleanup signals, unless a signal is ignored
// (as a shell leaves SIGINT for a background job, nohup SIGHUP). run_tool
// calls it.
void install_cleanup_handlers();

// Registers dir (its files one level deep) for removal on a signal. Throws
// ToolError(exit_system) when the table of directories is full.
void register_dir(const std::string& dir);
// Removes dir and the files in it now, and forgets it.
void remove_registered_dir(const std::string& dir);
// Forgets dir and leaves it as it is (it holds what must not be lost).
void unregister_dir(const std::string& dir);

// The child process to end (SIGKILL, then waited for) on a signal; 0 for none.
void register_child(pid_t pid);

// Holds the cleanup signals back while it lives: a step that must not be cut
// in the middle (creating and registering a file, moving outputs into
// place) runs whole, and the handler runs after it.
class SignalBlock {
public:
    SignalBlock();
    ~SignalBlock();
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

private:
    sigset_t saved_;
};

// Removes the files in dir and then dir, as the handler does (only calls
// that are safe in a signal handler; files one level deep).
void remove_dir_and_files(const char* dir);

}  // namespace corvane::host

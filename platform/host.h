#pragma once
// What differs between running as a desktop program and running in a web page, decided in one place:
// who drives the frames, how the page hears of failures and of the first drawn frame, and when the save
// folder is written through to lasting storage. The desktop build links host_desktop.cpp, the web build
// host_web.cpp (with host_web.js, which mounts the browser's save folder before main runs).

#include <filesystem>
#include <functional>
#include <string_view>

namespace platform {

// Runs `frame` once per display frame until it returns false, then `done` once. On the desktop this
// loops and returns after `done`. In the browser it returns at once and the page's animation frames
// call `frame` later, after main has returned: what the two functions use must be theirs (held by
// their captures), never the caller's locals. `frame` and `done` must not throw.
void run_frames(const std::function<bool()>& frame, const std::function<void()>& done);

// A run ended with bad input or an internal failure; the message is the one printed on stderr. The page
// is told (Module.sealcastError), so it can say so instead of showing an empty canvas.
void report_failure(std::string_view message);

// The first frame has been drawn (Module.sealcastReady in the page).
void report_ready();

// The save folder when the command line names none: by the XDG rules on the desktop
// ($XDG_DATA_HOME/sealcast, else $HOME/.local/share/sealcast; throws BadInput when neither is set);
// /save in the browser, a folder that the page keeps in IndexedDB.
std::filesystem::path default_save_folder();

// Whether the save folder's files can be mapped into memory and shared there, as SQLite's write-ahead
// log needs: yes on the desktop; the browser's file system has no shared memory.
bool save_folder_shares_memory();

// Files in the save folder were written and committed: the browser copies its save folder to its
// lasting storage (IndexedDB) now. Nothing to do on the desktop, where files are lasting already.
void persist_save_folder();

}  // namespace platform

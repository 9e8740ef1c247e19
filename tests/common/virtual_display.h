#pragma once
// Displays for window tests: a private Xvfb server for in-process windows, and the command prefix that
// runs the `sealcast` binary under xvfb-run. Header-only, so that engine tests, which link the engine
// layer alone, can use it.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

// A display the test process can open windows on: a private Xvfb server started on first use (stopped
// at exit), or the DISPLAY already set when there is no Xvfb. Tests skip with `why()` when there is none.
class VirtualDisplay {
public:
    static VirtualDisplay& shared();
    bool available() const { return available_; }
    const std::string& why() const { return why_; }
    ~VirtualDisplay();

private:
    VirtualDisplay();
    bool available_ = false;
    std::string why_;
    int server_pid_ = -1;
};

// The window system's and the GL driver's own allocations (D-Bus, Mesa's unloaded driver) outlive a
// window test and would be reported as leaks, so LeakSanitizer stays off in the binaries that open
// windows; AddressSanitizer's checks of memory errors stay on. (Other tests keep the leak check.)
extern "C" __attribute__((weak, used)) int __lsan_is_turned_off() { return 1; }

// True when xvfb-run is on the PATH.
bool have_xvfb_run();
// "xvfb-run -a -n N -s '-screen 0 1280x1024x24' " with a server number unlikely to collide with other
// tests running at the same time, and without the leak check in a sanitizer build (as above).
std::string xvfb_run_prefix();
// Runs a shell command; returns its exit code (-1 when it could not run).
int run_command(const std::string& command);

namespace detail {

inline std::string find_on_path(std::string_view program) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::filesystem::path candidate = std::filesystem::path(std::string(rest.substr(0, colon))) / program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return {};
}

}  // namespace detail

inline VirtualDisplay& VirtualDisplay::shared() {
    static VirtualDisplay display;
    return display;
}

inline VirtualDisplay::VirtualDisplay() {
    const std::string xvfb = detail::find_on_path("Xvfb");
    if (xvfb.empty()) {
        const char* d = std::getenv("DISPLAY");
        available_ = d != nullptr && *d != '\0';
        if (!available_) why_ = "no Xvfb and no DISPLAY: install xvfb (scripts/setup does) to run window tests";
        return;
    }
    // Xvfb picks a free display number itself and writes it to the pipe once it accepts connections.
    int fds[2];
    if (pipe(fds) != 0) {
        why_ = "cannot start Xvfb (no pipe)";
        return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        why_ = "cannot start Xvfb (fork failed)";
        return;
    }
    server_pid_ = pid;
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 15000) > 0) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        why_ = "Xvfb did not start within 15 seconds";
        return;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    available_ = true;
}

inline VirtualDisplay::~VirtualDisplay() {
    if (server_pid_ > 0) {
        kill(server_pid_, SIGTERM);
        waitpid(server_pid_, nullptr, 0);
    }
}

inline bool have_xvfb_run() { return !detail::find_on_path("xvfb-run").empty(); }

inline std::string xvfb_run_prefix() {
    const int n = 100 + static_cast<int>(getpid() % 800);
    return "env ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" xvfb-run -a -n " + std::to_string(n) +
           " -s '-screen 0 1280x1024x24 -nolisten tcp' ";
}

inline int run_command(const std::string& command) {
    const int status = std::system(command.c_str());
    if (status == -1) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testing_support

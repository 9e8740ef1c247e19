// The `sealcast` command line: options, subcommands and exit codes.

#include "app/cli.h"

#include "app/autoplay.h"
#include "app/register.h"
#include "app/runner.h"
#include "app/validate.h"
#include "app/window_runner.h"
#include "platform/analytics.h"
#include "platform/error.h"
#include "platform/host.h"
#include "platform/store.h"
#include "platform/window.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>

namespace {

// "WxH" with positive whole numbers.
std::pair<int, int> parse_screen(const std::string& text) {
    // The text is split at the first "x", and both halves must be numbers through to their last
    // character. For "540x960" x is 3, stoi reads 3 characters on each side, and the right half
    // has 7 - 3 - 1 = 3, so {540, 960} is returned.
    const auto x = text.find('x');
    try {
        if (x != std::string::npos) {
            size_t a = 0;
            size_t b = 0;
            const int w = std::stoi(text.substr(0, x), &a);
            const int h = std::stoi(text.substr(x + 1), &b);
            // stoi stops quietly at the first character that is not a digit, so the counts a and b
            // are compared with the lengths of the halves; without that "540x960px" would pass as
            // 540 by 960.
            if (a == x && b == text.size() - x - 1 && w > 0 && h > 0) return {w, h};
        }
    } catch (const std::exception&) {
    }
    // Reached when there is no "x", when stoi throws on a half without digits or out of int's
    // range, and when a size is zero, negative or followed by other text.
    throw platform::BadInput("--screen: expected WIDTHxHEIGHT such as 540x960, got \"" + text + "\"");
}

// A seed: digits only (an unsigned conversion would take "-1" as the largest seed), within 64 bits.
uint64_t parse_seed(const std::string& text) {
    uint64_t seed = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, seed);
    if (text.empty() || text[0] == '-' || text[0] == '+' || error != std::errc() || ptr != end)
        throw platform::BadInput("--seed: expected a whole number from 0 to 18446744073709551615, got \"" + text +
                                 "\"");
    return seed;
}

// --seconds: a finite number, 0 or more ("nan" would compare false with every time and never stop the run).
const CLI::Validator k_seconds(
    [](std::string& text) -> std::string {
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        if (end == text.c_str() || *end != '\0' || !std::isfinite(v) || v < 0.0) {
            return "expected a finite number of seconds, 0 or more, got \"" + text + "\"";
        }
        return {};
    },
    "SECONDS");

// Prints a failure as the command reports it and tells the host; returns the exit code.
int fail(const std::string& message, int code) {
    std::cerr << message << "\n";
    platform::report_failure(message);
    return code;
}

}  // namespace

int report_current_exception() {
    try {
        throw;
    } catch (const platform::BadInput& e) {
        return fail(std::string("sealcast: ") + e.what(), 2);
    } catch (const std::exception& e) {
        return fail(std::string("sealcast: internal error: ") + e.what(), 1);
    } catch (...) {
        return fail("sealcast: internal error: unknown failure", 1);
    }
}

int run_cli(int argc, char** argv) {
    CLI::App app{"sealcast: a touch-screen spell-casting game and a character kit"};
    app.set_version_flag("--version", "sealcast 1.0");

    RunOptions run;
    bool headless = false;
    bool autoplay = false;
    std::string assets_dir = SEALCAST_ASSETS_DIR;
    std::string save_dir;
    std::string screen;
    std::string trace_file;
    std::string input_file;
    std::string scene;
    std::string screenshot;
    double seconds = -1.0;
    std::vector<std::string> watches;

    app.add_flag("--headless", headless, "run without a window, fixed frame time of 1/60 s");
    app.add_flag("--autoplay", autoplay,
                 "a player bot plays every level (headless); one line per level and a summary");
    auto* save_dir_option =
        app.add_option("--save-dir", save_dir, "folder of the save database and the analytics events");
    app.add_option("--assets", assets_dir, "assets folder to play")->check(CLI::ExistingDirectory);
    app.add_option("--scene", scene, "start in this scene (name or build index) instead of the boot scene");
    app.add_option("--input", input_file, "scripted input, one event a line")->check(CLI::ExistingFile);
    app.add_option("--seconds", seconds, "stop after this many game seconds")->check(k_seconds);
    app.add_option("--trace", trace_file, "write what happened as JSON lines to this file");
    app.add_option("--watch", watches, "add the placement of the named object to the trace every frame");
    std::string seed_text;
    app.add_option("--seed", seed_text, "seed of the random draws (a whole number, 0 or more)");
    app.add_option("--screen", screen, "screen size WIDTHxHEIGHT");
    app.add_option("--screenshot", screenshot, "window runner: write the last frame as a PNG");

    auto* store_cmd = app.add_subcommand("store", "print the saved integers, or `set KEY VALUE`, or `reset`");
    std::vector<std::string> store_args;
    store_cmd->add_option("args", store_args, "set KEY VALUE | reset");
    auto* events_cmd = app.add_subcommand("events", "print the analytics events sent from the save folder");
    auto* validate_cmd = app.add_subcommand("validate", "check scene and asset files and report every error");
    std::string validate_path;
    validate_cmd->add_option("path", validate_path, "assets folder or one file in it (default: the assets)");
    // The common options may also come after a subcommand: `sealcast store --save-dir DIR`.
    for (CLI::App* sub : {store_cmd, events_cmd, validate_cmd}) sub->fallthrough();

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return fail(std::string("sealcast: ") + e.what(), 2);
    }

    try {
        if (save_dir_option->count() > 0 && save_dir.empty()) throw platform::BadInput("--save-dir: the folder name is empty");
        const std::filesystem::path save =
            save_dir.empty() ? platform::SaveDatabase::default_save_dir() : std::filesystem::path(save_dir);
        if (*store_cmd) return platform::store_command(save, store_args, std::cout);
        if (*events_cmd) return platform::events_command(save, std::cout);

        const platform::TypeRegistry& types = registered_types();
        if (*validate_cmd) {
            const auto errors = validate_assets(types, validate_path.empty() ? assets_dir : validate_path);
            for (const auto& e : errors) std::cerr << e << "\n";
            if (!errors.empty()) {
                std::cerr << "sealcast validate: " << errors.size() << " error(s)\n";
                return 2;
            }
            std::cout << "sealcast validate: no errors\n";
            return 0;
        }

        run.engine.assets_dir = assets_dir;
        run.engine.save_dir = save;
        if (!trace_file.empty()) run.engine.trace_file = trace_file;
        run.engine.watches = watches;
        if (app.get_option("--seed")->count() > 0) run.engine.seed = parse_seed(seed_text);
        if (!screen.empty()) {
            auto [w, h] = parse_screen(screen);
            run.engine.screen_width = w;
            run.engine.screen_height = h;
        }
        if (!scene.empty()) run.scene = scene;
        if (!input_file.empty()) run.input_file = input_file;
        if (seconds >= 0) run.seconds = seconds;
        if (!screenshot.empty()) run.screenshot = screenshot;
        if (autoplay) return run_autoplay(types, run, std::cout);
        if (!headless) {
            try {
                return run_window(types, run);
            } catch (const platform::WindowUnavailable& e) {
                std::cerr << "sealcast: note: " << e.what() << "; running headless\n";
            }
        }
        if (run.screenshot) std::cerr << "sealcast: note: --screenshot needs a window; no picture written\n";
        return run_headless(types, run);
    } catch (...) {
        return report_current_exception();
    }
}

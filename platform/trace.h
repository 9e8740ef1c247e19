#pragma once
// The run's trace: one JSON object a line, {"frame":F,"time":T,"event":EVENT, ...fields}, telling a
// designer (and a test) what happened in a run. Callers test enabled() before building the fields.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Event names used across the engine.
inline constexpr std::string_view k_trace_scene_load = "scene_load";
inline constexpr std::string_view k_trace_spawn = "spawn";
inline constexpr std::string_view k_trace_destroy = "destroy";
inline constexpr std::string_view k_trace_tag = "tag";
inline constexpr std::string_view k_trace_active = "active";
inline constexpr std::string_view k_trace_enabled = "enabled";
inline constexpr std::string_view k_trace_message = "message";
inline constexpr std::string_view k_trace_animator_param = "animator_param";
inline constexpr std::string_view k_trace_crossfade = "crossfade";
inline constexpr std::string_view k_trace_sound = "sound";
inline constexpr std::string_view k_trace_log = "log";
inline constexpr std::string_view k_trace_store = "store";
inline constexpr std::string_view k_trace_analytics = "analytics";
inline constexpr std::string_view k_trace_gui = "gui";
inline constexpr std::string_view k_trace_watch = "watch";

class Trace {
public:
    Trace() = default;
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;
    // Flushes what is still buffered.
    ~Trace();

    // Starts writing to `path` (replacing the file); throws BadInput naming the file if it can't be written.
    bool open(const std::filesystem::path& path);
    // True when records go somewhere: a file is open or records are kept in memory.
    bool enabled() const { return file_open_ || keep_; }
    // Keeps every record in memory as well (for tests).
    void set_keep(bool keep) { keep_ = keep; }
    // Sets the frame number and game time stamped on the following records.
    void set_clock(int frame, double time);
    // The frame number stamped on records.
    int frame() const { return frame_; }
    // The game time stamped on records.
    double time() const { return time_; }

    // Writes one record: frame, time (rounded to 6 decimals), event, then the members of `fields`.
    // Does nothing when not enabled.
    void record(std::string_view event, nlohmann::ordered_json fields = nlohmann::ordered_json::object());
    // Pushes the written lines to the file (the frame loop calls it after each frame). Throws BadInput
    // naming the file when they cannot be written (a full disk).
    void flush();
    // The records kept in memory, when keeping is on.
    const std::vector<nlohmann::ordered_json>& records() const { return records_; }

    // Adds an object name whose placement the frame loop records every frame.
    void add_watch(std::string name) { watches_.push_back(std::move(name)); }
    // The watched object names, in the order added.
    const std::vector<std::string>& watches() const { return watches_; }

private:
    std::ofstream out_;
    std::filesystem::path path_;
    std::vector<nlohmann::ordered_json> records_;
    std::vector<std::string> watches_;
    double time_ = 0.0;
    int frame_ = 0;
    bool file_open_ = false;
    bool keep_ = false;
};

}  // namespace platform

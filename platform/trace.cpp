#include "platform/trace.h"

#include "platform/error.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace platform {

Trace::~Trace()
{
    // Nothing can be reported any more: what fails to reach the file here is lost.
    if (file_open_) out_.flush();
}

bool Trace::open(const std::filesystem::path& path)
{
    if (file_open_) {
        out_.close();
        file_open_ = false;
    }
    out_.clear();
    out_.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out_) throw BadInput(path.string() + ": cannot write the trace file");
    file_open_ = true;
    path_ = path;
    return true;
}

void Trace::set_clock(int frame, double time)
{
    frame_ = frame;
    time_ = time;
}

void Trace::record(std::string_view event, nlohmann::ordered_json fields)
{
    if (!enabled()) return;
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    line["frame"] = frame_;
    line["time"] = std::round(time_ * 1e6) / 1e6;
    line["event"] = event;
    if (fields.is_object()) {
        // Assigns by key, so a field called frame, time or event replaces the stamped value.
        for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = std::move(it.value());
    } else if (!fields.is_null()) {
        line["value"] = std::move(fields);
    }
    // Names and log lines may carry broken UTF-8; the trace shows them replaced rather than failing.
    if (file_open_) out_ << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    // Comes after the dump because the move empties the line.
    if (keep_) records_.push_back(std::move(line));
}

void Trace::flush()
{
    if (!file_open_) return;
    errno = 0;
    out_.flush();
    if (!out_) {
        // A full disk or a device that takes nothing: the trace is lost from here on, so the run stops.
        const int error = errno;
        file_open_ = false;
        throw BadInput(path_.string() + ": cannot write the trace file" +
                       (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
    }
}

}  // namespace platform

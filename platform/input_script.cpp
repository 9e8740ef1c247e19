/*
 * Turns script text into a list of timed events and hands them out as game time advances.
 * parse_file loads a bounded amount of text and passes it to parse_text, which cuts it into lines
 * and gives each one that isn't blank its own LineReader. The time and verb are read first, then
 * read_arguments takes what that verb needs. Bad input ends the parse with a BadInput exception,
 * so a caller gets a whole script or none. Parsing refuses times that go back, and take_due relies
 * on that order to move a single cursor through the events.
 */
#include "platform/input_script.h"

#include "platform/compat.h"
#include "platform/error.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>

namespace platform {

namespace {

bool is_blank(char c)
{
    // '\n' is absent because parse_text has already split on it; '\r' is present so that lines
    // ending in CRLF parse like the others.
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// A finite decimal number taking the whole token ("+" allowed in front).
bool parse_number(std::string_view token, double& out)
{
    // from_chars accepts no leading '+', so one is dropped here. "+-5" keeps its plus and is
    // refused, and "++5" still has one left and fails too.
    if (token.size() > 1 && token.front() == '+' && token[1] != '-') token.remove_prefix(1);
    const char* first = token.data();
    const char* last = token.data() + token.size();
    const auto [end, error] = std::from_chars(first, last, out, std::chars_format::general);
    // "1.5x" stops before the end of the token and fails. from_chars does read "inf" and "nan", so
    // the finite check is what refuses them; an empty token gives an error code.
    return error == std::errc() && end == last && std::isfinite(out);
}

// A positive integer taking the whole token.
bool parse_positive_int(std::string_view token, int& out)
{
    const char* last = token.data() + token.size();
    const auto [end, error] = std::from_chars(token.data(), last, out);
    // Refuses "0", "-3", "12px", "1.5" and values too large for int. A leading '+' isn't stripped
    // here, so "+5" is refused as well.
    return error == std::errc() && end == last && out > 0;
}

// Reads the words of one line, failing with the script's name and the line number.
class LineReader {
public:
    LineReader(std::string_view source, int line, std::string_view text) : source_(source), line_(line), rest_(text) {}

    [[noreturn]] void fail(const std::string& what) const
    {
        throw BadInput(std::string(source_) + ":" + std::to_string(line_) + ": " + what);
    }

    // Next whitespace-separated word, empty at the end of the line.
    std::string_view word()
    {
        // rest_ shrinks from the front with each call, so the order of calls is the order of the
        // words. The returned view points into the script text, not into the reader.
        rest_ = trim(rest_);
        size_t end = 0;
        while (end < rest_.size() && !is_blank(rest_[end])) ++end;
        const std::string_view w = rest_.substr(0, end);
        rest_.remove_prefix(end);
        return w;
    }

    // The rest of the line, trimmed.
    std::string_view rest()
    {
        const std::string_view r = trim(rest_);
        rest_ = {};
        return r;
    }

    // Next word, which must be there.
    std::string_view required(std::string_view what, std::string_view usage)
    {
        const std::string_view w = word();
        if (w.empty()) fail("missing " + std::string(what) + ": expected \"" + std::string(usage) + "\"");
        return w;
    }

    // Next word as a finite number.
    float number(std::string_view what, std::string_view usage)
    {
        std::string_view token;
        return number(what, usage, token);
    }

    // Next word as a number in -1..1.
    float unit_number(std::string_view what, std::string_view usage)
    {
        std::string_view token;
        // The token comes back beside the value so that the message can quote the number as the
        // script spells it.
        const float value = number(what, usage, token);
        if (value < -1.0f || value > 1.0f)
            fail(std::string(what) + " " + std::string(token) + " is outside -1..1");
        return value;
    }

    // Next word as a positive integer.
    int positive_int(std::string_view what, std::string_view usage)
    {
        const std::string_view w = required(what, usage);
        int value = 0;
        if (!parse_positive_int(w, value))
            fail("bad " + std::string(what) + " \"" + std::string(w) + "\": expected a positive integer");
        return value;
    }

    // Fails when anything is left on the line.
    void end(std::string_view usage)
    {
        const std::string_view extra = word();
        if (!extra.empty())
            fail("extra argument \"" + std::string(extra) + "\": expected \"" + std::string(usage) + "\"");
    }

private:
    float number(std::string_view what, std::string_view usage, std::string_view& token)
    {
        token = required(what, usage);
        double value = 0.0;
        // The bound lies just under the largest float, about 3.4e38: a double such as 1e39 is
        // finite but can't be converted to float with a defined result.
        if (!parse_number(token, value) || std::fabs(value) > 3.0e38)
            fail("bad " + std::string(what) + " \"" + std::string(token) + "\": expected a number");
        return static_cast<float>(value);
    }

    // Both string views borrow from parse_text's arguments, so a reader must not outlive them.
    std::string_view source_;
    int line_;
    std::string_view rest_;
};

struct VerbInfo {
    std::string_view word;
    ScriptEvent::Verb verb;
    std::string_view usage;
};

// Words are matched exactly, including case. The usage text is what the error messages quote, so
// it has to change together with read_arguments.
constexpr VerbInfo k_verbs[] = {
    {"move", ScriptEvent::Verb::move, "move X Y"},
    {"press", ScriptEvent::Verb::press, "press"},
    {"release", ScriptEvent::Verb::release, "release"},
    {"tap", ScriptEvent::Verb::tap, "tap X Y"},
    {"stick", ScriptEvent::Verb::stick, "stick H V"},
    {"axis", ScriptEvent::Verb::axis, "axis NAME VALUE"},
    {"button", ScriptEvent::Verb::button, "button NAME down|up"},
    {"click", ScriptEvent::Verb::click, "click OBJECT"},
    {"screen", ScriptEvent::Verb::screen, "screen W H"},
    {"quit", ScriptEvent::Verb::quit, "quit"},
};

// Reads the arguments of `info.verb` into `event`.
void read_arguments(LineReader& reader, const VerbInfo& info, ScriptEvent& event)
{
    using Verb = ScriptEvent::Verb;
    switch (info.verb) {
    case Verb::move:
    case Verb::tap:
        event.x = reader.number("X", info.usage);
        event.y = reader.number("Y", info.usage);
        break;
    case Verb::stick:
        event.x = reader.unit_number("H", info.usage);
        event.y = reader.unit_number("V", info.usage);
        break;
    case Verb::axis:
        // The name is copied into the event, which outlives the script text. It isn't compared
        // with the known axes here.
        event.name = reader.required("NAME", info.usage);
        event.x = reader.number("VALUE", info.usage);
        break;
    case Verb::button: {
        event.name = reader.required("NAME", info.usage);
        const std::string_view state = reader.required("down|up", info.usage);
        if (state == "down") event.down = true;
        else if (state == "up") event.down = false;
        else reader.fail("bad button state \"" + std::string(state) + "\": expected down or up");
        break;
    }
    case Verb::click: {
        const std::string_view object = reader.rest();
        if (object.empty()) reader.fail("missing OBJECT: expected \"click OBJECT\"");
        event.name = object;
        // Returns without the check for extra words, since rest() has taken the whole line. This
        // lets an object name hold spaces: "2 click Start Game # go" gives "Start Game", the
        // comment having been cut off earlier.
        return;
    }
    case Verb::screen:
        event.x = static_cast<float>(reader.positive_int("W", info.usage));
        event.y = static_cast<float>(reader.positive_int("H", info.usage));
        break;
    case Verb::press:
    case Verb::release:
    case Verb::quit:
        break;
    }
    reader.end(info.usage);
}

}  // namespace

InputScript InputScript::parse_file(const std::filesystem::path& path)
{
    // A folder opens as a stream that reads as empty; it must not pass for a script without events.
    std::error_code error;
    // With the error code overload a missing path doesn't throw here; it yields false and is
    // reported by the failed open below.
    if (std::filesystem::is_directory(path, error))
        throw BadInput(path.string() + ": is a folder, not an input script");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw BadInput(path.string() + ": cannot read the input script");
    // Read with a bound: the script may be a pipe or a device that never ends.
    std::string text;
    char chunk[64 * 1024];
    // The last read usually comes up short and sets the fail state, yet its bytes still count,
    // hence the gcount test. A following read delivers 0 bytes and ends the loop.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        text.append(chunk, static_cast<size_t>(in.gcount()));
        // Tested after each chunk, so text never exceeds the limit by more than one chunk of 64
        // KiB.
        if (text.size() > k_max_script_bytes) {
            throw BadInput(path.string() + ": an input script has at most " + std::to_string(k_max_script_bytes >> 20) +
                           " MiB; this one is larger");
        }
    }
    // Separates a real read error from the normal end of the file, which also leaves the stream
    // failed.
    if (in.bad()) throw BadInput(path.string() + ": cannot read the input script");
    return parse_text(text, path.string());
}

InputScript InputScript::parse_text(std::string_view text, std::string_view source_name)
{
    InputScript script;
    script.source_name_ = source_name;
    double previous_time = 0.0;
    std::string_view previous_time_text;

    int line_number = 0;
    size_t start = 0;
    // "<=" gives a last line without a newline its turn and ends the loop once start is size + 1.
    // After a final newline it adds one empty line, which is skipped.
    while (start <= text.size()) {
        size_t stop = text.find('\n', start);
        if (stop == std::string_view::npos) stop = text.size();
        std::string_view line = text.substr(start, stop - start);
        start = stop + 1;
        // Counted before blank and comment lines are skipped, so messages and event.line match the
        // line numbers in an editor.
        ++line_number;

        const size_t hash = line.find('#');
        if (hash != std::string_view::npos) line = line.substr(0, hash);
        if (trim(line).empty()) continue;

        LineReader reader(source_name, line_number, line);
        ScriptEvent event;
        event.line = line_number;

        // TIME
        const std::string_view time_text = reader.word();
        if (!parse_number(time_text, event.time))
            reader.fail("bad time \"" + std::string(time_text) + "\": expected game seconds");
        if (event.time < 0.0) reader.fail("time " + std::string(time_text) + " is negative");
        // Equal times are allowed and keep their script order.
        if (event.time < previous_time)
            reader.fail("time " + std::string(time_text) + " comes before the previous event's time " +
                        std::string(previous_time_text));
        previous_time = event.time;
        previous_time_text = time_text;

        // VERB ARGS
        const std::string_view verb = reader.word();
        if (verb.empty()) reader.fail("missing verb after the time");
        const VerbInfo* info = nullptr;
        for (const VerbInfo& candidate : k_verbs)
            if (candidate.word == verb) info = &candidate;
        if (info == nullptr) reader.fail("unknown verb \"" + std::string(verb) + "\"");
        event.verb = info->verb;
        read_arguments(reader, *info, event);
        script.events_.push_back(std::move(event));
    }
    return script;
}

std::span<const ScriptEvent> InputScript::take_due(double time)
{
    // Since times never decrease, the scan can stop at the first event not yet due. With events at
    // 0.5, 1.0 and 2.0, take_due(1.0) returns the first two, and a second call with 1.0 returns an
    // empty span. An earlier time gives nothing back; only rewind() does. The span points into
    // events_, so it must not be used after the script is destroyed or assigned to.
    const size_t first = next_;
    while (next_ < events_.size() && events_[next_].time <= time + k_time_tolerance) ++next_;
    return std::span<const ScriptEvent>(events_.data() + first, next_ - first);
}

}  // namespace platform

// Animator controllers and the Animator component.
//
// Sections:
//   Controller lookups
//   Controller parsing   JSON to AnimatorController with errors naming the file and JSON path
//   Animator             parameters, cross-fades, advancing, state info and poses

#include "platform/animation.h"

#include "platform/services.h"
#include "platform/time.h"
#include "platform/trace.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>

namespace platform {

// --------------------------------------------------------------------------------- Controller lookups

int AnimatorController::find_parameter(std::string_view name) const {
    // The position found here is the parameter's identity at run time: conditions and variant
    // parameters store it, and Animator uses it to index values_, which is built in the same
    // order.
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

// Matches the short state name only; a full path such as "Base Layer.Idle" is found through the
// hash overload instead. A layer index outside the controller gives -1, the same answer as an
// unknown name.
int AnimatorController::find_state(int layer, std::string_view name) const {
    if (layer < 0 || layer >= static_cast<int>(layers.size())) return -1;
    const auto& states = layers[static_cast<size_t>(layer)].states;
    for (size_t i = 0; i < states.size(); ++i) {
        if (states[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

// Accepts the hash of either the short name or the full path. The first state in file order that
// matches either one wins.
int AnimatorController::find_state(int layer, int hash) const {
    if (layer < 0 || layer >= static_cast<int>(layers.size())) return -1;
    const auto& states = layers[static_cast<size_t>(layer)].states;
    for (size_t i = 0; i < states.size(); ++i) {
        if (states[i].full_path_hash == hash || states[i].name_hash == hash) return static_cast<int>(i);
    }
    return -1;
}

// -------------------------------------------------------------------------------- Controller parsing

namespace {

// Spells the type as it is written in the controller file, so that the mode error in
// parse_condition uses the author's own word.
const char* type_name(AnimatorParameterType t) {
    switch (t) {
    case AnimatorParameterType::float_value: return "float";
    case AnimatorParameterType::int_value: return "int";
    case AnimatorParameterType::bool_value: return "bool";
    case AnimatorParameterType::trigger: return "trigger";
    }
    return "float";
}

// Reads one controller file, collecting every error with its JSON path.
class ControllerParser {
public:
    // Keeps a reference to `errors`, so the LoadErrors must outlive the parser. `file` is only
    // used as the controller's path and as the prefix of messages; nothing is opened here.
    ControllerParser(std::string file, LoadErrors& errors) : file_(std::move(file)), errors_(errors) {}

    // Errors do not stop the parse: each is recorded and reading goes on where it can, so one load
    // reports as many problems as possible. The half-filled controller is dropped at the end if
    // anything failed, so callers get either a complete controller or null.
    std::shared_ptr<AnimatorController> parse(const nlohmann::json& j) {
        auto c = std::make_shared<AnimatorController>();
        c->path = file_;
        if (!j.is_object()) {
            error("expected an object with \"parameters\" and \"layers\"");
            return nullptr;
        }
        check_keys(j, {"parameters", "layers", "comment"});
        // Parameters are read before layers because conditions and variant parameters are resolved
        // to indices while the layers are parsed. Reversing the two blocks would make each such
        // lookup fail.
        if (j.contains("parameters")) {
            Scope s(*this, "parameters");
            const auto& ps = j["parameters"];
            if (!ps.is_array()) {
                error("expected an array of parameters");
            } else {
                for (size_t i = 0; i < ps.size(); ++i) {
                    Scope si(*this, std::to_string(i));
                    parse_parameter(*c, ps[i]);
                }
            }
        }
        {
            // The scope is opened before the key is tested, so a missing "layers" is reported at
            // /layers and not at the root. Unlike parameters, layers are mandatory.
            Scope s(*this, "layers");
            if (!j.contains("layers") || !j["layers"].is_array() || j["layers"].empty()) {
                error("expected a non-empty array of layers");
            } else {
                const auto& ls = j["layers"];
                for (size_t i = 0; i < ls.size(); ++i) {
                    Scope si(*this, std::to_string(i));
                    parse_layer(*c, ls[i], static_cast<int>(i));
                }
            }
        }
        // failed_ covers this parser's errors alone, so messages that the shared LoadErrors held
        // beforehand do not reject this controller.
        if (failed_) return nullptr;
        return c;
    }

private:
    // Adds one segment to the JSON path for as long as it lives. The destructor removes it on
    // every way out, including the many early returns, which keeps path_ in step with the nesting.
    struct Scope {
        Scope(ControllerParser& p, std::string segment) : parser(p) { parser.path_.push_back(std::move(segment)); }
        ~Scope() { parser.path_.pop_back(); }
        ControllerParser& parser;
    };

    // Joins the open scopes into the path, for example "/layers/0/states/2/name", or "/" at the
    // root. It returns void, which lets void methods write `return error(...)` to report and leave
    // in one statement.
    void error(std::string_view what) {
        std::string p;
        for (const std::string& s : path_) p += "/" + s;
        if (p.empty()) p = "/";
        errors_.add(file_ + ": " + p + ": " + std::string(what));
        failed_ = true;
    }

    // Rejects keys outside the list, so a misspelled optional key is reported instead of silently
    // leaving its default. The callers list "comment" to allow notes in the file. A new key has to
    // be added to the matching list as well as being read.
    void check_keys(const nlohmann::json& o, std::initializer_list<const char*> keys) {
        for (auto it = o.begin(); it != o.end(); ++it) {
            bool known = false;
            for (const char* k : keys) known = known || it.key() == k;
            if (!known) {
                Scope s(*this, it.key());
                error("unknown key \"" + it.key() + "\"");
            }
        }
    }

    // Returns true only when `out` was written. On false `out` keeps its earlier value, which is
    // how defaults such as the generated layer name survive. An optional key that is present but
    // empty or not a string is still an error; `required` matters only when the key is absent.
    bool read_string(const nlohmann::json& o, const char* key, std::string& out, bool required) {
        if (!o.contains(key)) {
            if (required) error(std::string("missing \"") + key + "\"");
            return false;
        }
        Scope s(*this, key);
        if (!o[key].is_string() || o[key].get<std::string>().empty()) {
            error("expected a non-empty string");
            return false;
        }
        out = o[key].get<std::string>();
        return true;
    }

    // Reads a number at `key` into `out` when present; `min` bounds it from below (inclusive unless `above`).
    bool read_number(const nlohmann::json& o, const char* key, float& out, float min, bool above) {
        // An absent key is no error: `out` keeps its default and the result is false.
        // parse_transition relies on that result to learn whether an exit time was given.
        if (!o.contains(key)) return false;
        Scope s(*this, key);
        float v = 0.0f;
        if (!json_float(o[key], v)) {
            error(float_error(o[key]));
            return false;
        }
        // With a minimum of 0, "length" is read with `above` set and so refuses 0, while "weight",
        // "speed" and "duration" accept it.
        if (above ? v <= min : v < min) {
            error(std::string("expected a number ") + (above ? "above " : "of at least ") + format(min));
            return false;
        }
        out = v;
        return true;
    }

    void read_bool(const nlohmann::json& o, const char* key, bool& out) {
        if (!o.contains(key)) return;
        Scope s(*this, key);
        if (!o[key].is_boolean()) return error("expected true or false");
        out = o[key].get<bool>();
    }

    // Shortens the six decimals of std::to_string for messages: 0.5 goes from "0.500000" to "0.5".
    // The stripping stops at the decimal point, so 10 goes from "10.000000" to "10." and then to
    // "10", keeping its own zero.
    static std::string format(float v) {
        std::string s = std::to_string(v);
        while (s.size() > 1 && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
        return s;
    }

    void parse_parameter(AnimatorController& c, const nlohmann::json& p) {
        if (!p.is_object()) return error("expected a parameter object");
        check_keys(p, {"name", "type", "default", "comment"});
        AnimatorParameter param;
        if (!read_string(p, "name", param.name, true)) return;
        // Names must be unique because lookups return the first match, which would leave a second
        // declaration unreachable. The scope is reopened so that the message points at the name
        // itself.
        if (c.find_parameter(param.name) >= 0) {
            Scope s(*this, "name");
            return error("parameter \"" + param.name + "\" is declared twice");
        }
        std::string type;
        if (!read_string(p, "type", type, true)) return;
        if (type == "float") {
            param.type = AnimatorParameterType::float_value;
        } else if (type == "int") {
            param.type = AnimatorParameterType::int_value;
        } else if (type == "bool") {
            param.type = AnimatorParameterType::bool_value;
        } else if (type == "trigger") {
            param.type = AnimatorParameterType::trigger;
        } else {
            Scope s(*this, "type");
            return error("unknown parameter type \"" + type + "\" (float, int, bool or trigger)");
        }
        // The type has to be known by now, since it decides which JSON values are accepted and
        // which of the three default fields is filled.
        if (p.contains("default")) {
            Scope s(*this, "default");
            const auto& d = p["default"];
            switch (param.type) {
            case AnimatorParameterType::float_value:
                if (!json_float(d, param.default_float)) return error(float_error(d));
                break;
            case AnimatorParameterType::int_value:
                // Two separate tests give two messages: 1.5 is not a whole number, while an
                // integer too large for the field is out of range.
                if (!d.is_number_integer()) return error("expected a whole number");
                if (!json_int(d, param.default_int)) return error("number out of range");
                break;
            // A trigger may default to true; it then starts out set and stays so until a
            // transition uses it or it is reset.
            case AnimatorParameterType::bool_value:
            case AnimatorParameterType::trigger:
                if (!d.is_boolean()) return error("expected true or false");
                param.default_bool = d.get<bool>();
                break;
            }
        }
        // Reached only by a parameter without errors. One that failed is left out, so later
        // references to it are reported as unknown too.
        c.parameters.push_back(std::move(param));
    }

    void parse_layer(AnimatorController& c, const nlohmann::json& l, int index) {
        if (!l.is_object()) return error("expected a layer object");
        check_keys(l, {"name", "weight", "default_state", "states", "any_state_transitions", "comment"});
        AnimatorLayer layer;
        // The name matters even when it is omitted from the file, because it becomes the first
        // part of each state's full path. The first unnamed layer is "Base Layer", the one at
        // index 2 is "Layer 2".
        layer.name = index == 0 ? "Base Layer" : "Layer " + std::to_string(index);
        read_string(l, "name", layer.name, false);
        for (const AnimatorLayer& other : c.layers) {
            if (other.name == layer.name) {
                Scope s(*this, "name");
                error("layer \"" + layer.name + "\" is declared twice");
            }
        }
        read_number(l, "weight", layer.weight, 0.0f, false);

        // States first, so that transitions can name any of them.
        {
            // Runs in two passes: the first creates all states of the layer, the second reads
            // their transitions, which refer to states by index. A transition from the first state
            // to the last could not be resolved in a single pass.
            Scope ss(*this, "states");
            if (!l.contains("states") || !l["states"].is_array() || l["states"].empty()) {
                error("expected a non-empty array of states");
                return;
            }
            const auto& states = l["states"];
            for (size_t i = 0; i < states.size(); ++i) {
                Scope si(*this, std::to_string(i));
                parse_state(c, layer, states[i]);
            }
            // parse_state adds nothing for a state it rejects. Once the counts differ, index i no
            // longer means the same state in the JSON and in layer.states, so transitions are
            // skipped; the error already recorded fails the load anyway.
            if (layer.states.size() != states.size()) return;
            for (size_t i = 0; i < states.size(); ++i) {
                if (!states[i].contains("transitions")) continue;
                Scope si(*this, std::to_string(i));
                Scope st(*this, "transitions");
                // The output vector belongs to a state inside `layer`, which is also passed for
                // lookups. That works because layer.states does not grow any more during this
                // pass, so the reference stays valid.
                parse_transitions(c, layer, states[i]["transitions"], layer.states[i].transitions);
            }
        }
        // These are tested from whichever state the layer is in, ahead of that state's own
        // transitions.
        if (l.contains("any_state_transitions")) {
            Scope st(*this, "any_state_transitions");
            parse_transitions(c, layer, l["any_state_transitions"], layer.any_state_transitions);
        }
        if (l.contains("default_state")) {
            std::string name;
            if (read_string(l, "default_state", name, false)) {
                // Stored as an index into layer.states. Without the key the layer keeps the
                // default of AnimatorLayer, and reset_runtime starts the layer in that state.
                const int found = find(layer, name);
                if (found < 0) {
                    Scope s(*this, "default_state");
                    error("no state \"" + name + "\" in this layer");
                } else {
                    layer.default_state = found;
                }
            }
        }
        c.layers.push_back(std::move(layer));
    }

    // Searches the layer still being built. AnimatorController::find_state cannot serve here,
    // because the layer is added to the controller only after it has been parsed.
    static int find(const AnimatorLayer& layer, std::string_view name) {
        for (size_t i = 0; i < layer.states.size(); ++i) {
            if (layer.states[i].name == name) return static_cast<int>(i);
        }
        return -1;
    }

    void parse_state(const AnimatorController& c, AnimatorLayer& layer, const nlohmann::json& s) {
        if (!s.is_object()) return error("expected a state object");
        check_keys(s, {"name", "length", "loop", "speed", "pose", "root_motion", "variants", "variant_parameter",
                       "variant_thresholds", "transitions", "comment"});
        AnimatorState state;
        if (!read_string(s, "name", state.name, true)) return;
        // Uniqueness is required within one layer only; two layers may both have an "Idle", told
        // apart by their full paths.
        if (find(layer, state.name) >= 0) {
            Scope sc(*this, "name");
            return error("state \"" + state.name + "\" is declared twice in this layer");
        }
        // A state "Run" in the first, unnamed layer gets the full path "Base Layer.Run". The
        // layer's name must therefore be settled before its states are parsed. Both hashes are
        // computed once here so that lookups by hash compare integers.
        state.full_path = layer.name + "." + state.name;
        state.name_hash = Animator::string_to_hash(state.name);
        state.full_path_hash = Animator::string_to_hash(state.full_path);
        // Zero is refused because advancing divides by the clip length. This must also be read
        // before the variants, which take it as their default length.
        read_number(s, "length", state.length, 0.0f, true);
        read_bool(s, "loop", state.loop);
        read_number(s, "speed", state.speed, 0.0f, false);
        read_string(s, "pose", state.pose, false);
        if (s.contains("root_motion")) {
            Scope sc(*this, "root_motion");
            const auto& v = s["root_motion"];
            Vec3 r;
            if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number()) {
                error("expected an array of 3 numbers");
            } else if (!json_float(v[0], r.x) || !json_float(v[1], r.y) || !json_float(v[2], r.z)) {
                error(float_error(v[0]));
            } else {
                state.root_velocity = r;
            }
        }
        if (s.contains("variants")) {
            Scope sc(*this, "variants");
            const auto& vs = s["variants"];
            if (!vs.is_array() || vs.empty()) {
                error("expected a non-empty array of variants");
            } else {
                for (size_t i = 0; i < vs.size(); ++i) {
                    Scope si(*this, std::to_string(i));
                    if (!vs[i].is_object()) {
                        error("expected a variant object");
                        continue;
                    }
                    check_keys(vs[i], {"pose", "length", "comment"});
                    AnimatorVariant v;
                    // A variant without its own "length" plays for the state's length; one that
                    // gives it overrides the value, again strictly above zero.
                    v.length = state.length;
                    read_string(vs[i], "pose", v.pose, false);
                    read_number(vs[i], "length", v.length, 0.0f, true);
                    state.variants.push_back(std::move(v));
                }
            }
        }
        std::string param;
        // Needs the variants already read, as the check below demands at least one. The parameter
        // is kept as an index into the controller's parameters.
        if (read_string(s, "variant_parameter", param, false)) {
            Scope sc(*this, "variant_parameter");
            state.variant_parameter = c.find_parameter(param);
            if (state.variant_parameter < 0) {
                error("no parameter \"" + param + "\"");
            } else {
                // variant_index turns the value into a number, so only the numeric types can pick
                // a variant.
                const auto t = c.parameters[static_cast<size_t>(state.variant_parameter)].type;
                if (t != AnimatorParameterType::float_value && t != AnimatorParameterType::int_value)
                    error("the variant parameter must be a float or an int");
            }
            if (state.variants.empty()) error("a variant parameter needs \"variants\"");
        }
        // Thresholds split the parameter's range between neighbouring variants, so three variants
        // need two of them. With 0.5 and 1.5, values below 0.5 pick the first variant, values from
        // 0.5 up to but not including 1.5 the second, and the rest the third.
        if (s.contains("variant_thresholds")) {
            Scope sc(*this, "variant_thresholds");
            const auto& ts = s["variant_thresholds"];
            if (!ts.is_array()) {
                error("expected an array of numbers");
            } else {
                for (const auto& t : ts) {
                    float threshold = 0.0f;
                    if (!json_float(t, threshold)) {
                        error(t.is_number() ? float_error(t) : "expected an array of numbers");
                        break;
                    }
                    state.variant_thresholds.push_back(threshold);
                }
                if (!std::is_sorted(state.variant_thresholds.begin(), state.variant_thresholds.end()))
                    error("thresholds must rise");
                if (!state.variants.empty() && state.variant_thresholds.size() + 1 != state.variants.size())
                    error("expected one threshold fewer than there are variants");
            }
        }
        layer.states.push_back(std::move(state));
    }

    void parse_transitions(const AnimatorController& c, const AnimatorLayer& layer, const nlohmann::json& ts,
                           std::vector<AnimatorTransition>& out) {
        if (!ts.is_array()) return error("expected an array of transitions");
        for (size_t i = 0; i < ts.size(); ++i) {
            Scope si(*this, std::to_string(i));
            parse_transition(c, layer, ts[i], out);
        }
    }

    void parse_transition(const AnimatorController& c, const AnimatorLayer& layer, const nlohmann::json& t,
                          std::vector<AnimatorTransition>& out) {
        if (!t.is_object()) return error("expected a transition object");
        check_keys(t, {"to", "duration", "offset", "exit_time", "can_transition_to_self", "conditions", "comment"});
        AnimatorTransition tr;
        std::string to;
        if (!read_string(t, "to", to, true)) return;
        // The destination is looked up in this layer alone, so a transition cannot lead into
        // another layer.
        tr.destination = find(layer, to);
        if (tr.destination < 0) {
            Scope s(*this, "to");
            return error("no state \"" + to + "\" in this layer");
        }
        read_number(t, "duration", tr.duration, 0.0f, false);
        read_number(t, "offset", tr.offset, 0.0f, false);
        // The mere presence of a valid "exit_time" switches the exit test on. An exit time of 0 is
        // therefore different from leaving the key out.
        tr.has_exit_time = read_number(t, "exit_time", tr.exit_time, 0.0f, false);
        read_bool(t, "can_transition_to_self", tr.can_transition_to_self);
        if (t.contains("conditions")) {
            Scope s(*this, "conditions");
            const auto& cs = t["conditions"];
            if (!cs.is_array()) {
                error("expected an array of conditions");
            } else {
                for (size_t i = 0; i < cs.size(); ++i) {
                    Scope si(*this, std::to_string(i));
                    parse_condition(c, cs[i], tr);
                }
            }
        }
        // With neither a condition nor an exit time, conditions_hold would be true at once and the
        // transition would fire as soon as its state was entered.
        if (!tr.has_exit_time && tr.conditions.empty())
            error("a transition needs conditions or an exit time");
        out.push_back(std::move(tr));
    }

    // Resolves the parameter first, since the modes allowed depend on its type. A condition is
    // added only when all its parts are valid, so conditions_hold can use the parameter index
    // unchecked.
    void parse_condition(const AnimatorController& c, const nlohmann::json& j, AnimatorTransition& tr) {
        if (!j.is_object()) return error("expected a condition object");
        check_keys(j, {"parameter", "mode", "threshold", "comment"});
        AnimatorCondition cond;
        std::string name;
        if (!read_string(j, "parameter", name, true)) return;
        cond.parameter = c.find_parameter(name);
        if (cond.parameter < 0) {
            Scope s(*this, "parameter");
            return error("no parameter \"" + name + "\"");
        }
        std::string mode;
        if (!read_string(j, "mode", mode, true)) return;
        const AnimatorParameterType type = c.parameters[static_cast<size_t>(cond.parameter)].type;
        bool numeric = false;
        bool ok = false;
        if (mode == "if") {
            cond.mode = AnimatorConditionMode::if_true;
            // A trigger can be tested for being set, but "if_not" below is reserved for bools.
            ok = type == AnimatorParameterType::bool_value || type == AnimatorParameterType::trigger;
        } else if (mode == "if_not") {
            cond.mode = AnimatorConditionMode::if_false;
            ok = type == AnimatorParameterType::bool_value;
        } else if (mode == "greater" || mode == "less") {
            cond.mode = mode == "greater" ? AnimatorConditionMode::greater : AnimatorConditionMode::less;
            // Ordering works on both numeric types, whereas "equals" and "not_equal" are limited
            // to ints, so floats are not compared for exact equality.
            ok = type == AnimatorParameterType::float_value || type == AnimatorParameterType::int_value;
            numeric = true;
        } else if (mode == "equals" || mode == "not_equal") {
            cond.mode = mode == "equals" ? AnimatorConditionMode::equals : AnimatorConditionMode::not_equal;
            ok = type == AnimatorParameterType::int_value;
            numeric = true;
        } else {
            Scope s(*this, "mode");
            return error("unknown mode \"" + mode + "\" (if, if_not, greater, less, equals, not_equal)");
        }
        if (!ok) {
            Scope s(*this, "mode");
            return error("mode \"" + mode + "\" does not apply to the " + type_name(type) + " parameter \"" + name +
                         "\"");
        }
        // "if" and "if_not" read just the flag and need no threshold. For the numeric modes it is
        // mandatory, so a forgotten one is reported and not taken as a default.
        if (numeric) {
            if (!j.contains("threshold")) return error("missing \"threshold\"");
            Scope s(*this, "threshold");
            if (!json_float(j["threshold"], cond.threshold)) return error(float_error(j["threshold"]));
        }
        tr.conditions.push_back(cond);
    }

    std::string file_;
    LoadErrors& errors_;
    std::vector<std::string> path_;
    bool failed_ = false;
};

}  // namespace

// Parses JSON that is already in memory; `asset_path` only labels the result and its errors.
// Returns null when anything was wrong.
std::shared_ptr<const AnimatorController> parse_animator_controller(const nlohmann::json& json,
                                                                    const std::string& asset_path,
                                                                    LoadErrors& errors) {
    ControllerParser parser(asset_path, errors);
    return parser.parse(json);
}

std::shared_ptr<const void> load_animator_controller(const std::filesystem::path& file, const std::string& asset_path,
                                                     LoadErrors& errors) {
    // `errors` may already hold messages from other assets, so a failed read is recognised by the
    // count having grown, not by the list being non-empty. Parsing is skipped then, to avoid
    // reporting a second error about the same file.
    const size_t before = errors.messages().size();
    const nlohmann::json j = read_json_file(file, asset_path, errors);
    if (errors.messages().size() != before) return nullptr;
    return parse_animator_controller(j, asset_path, errors);
}

void register_animation_asset_kinds(Assets& assets) {
    assets.register_kind<AnimatorController>("animator controller", load_animator_controller, "animators");
}

// ------------------------------------------------------------------------------------------- Animator

bool AnimatorStateInfo::is_name(std::string_view n) const {
    // The empty info returned for a bad layer or a missing next state has no name and so matches
    // nothing. Otherwise either the short name or the full path, compared by hash, is accepted.
    if (name.empty()) return false;
    return n == name || Animator::string_to_hash(n) == full_path_hash;
}

void Animator::describe(TypeBuilder<Animator>& t) {
    t.field("controller", &Animator::controller_);
    t.field("apply_root_motion", &Animator::apply_root_motion);
    t.field("speed", &Animator::speed);
}

// The loader and the lookups must hash identically, because AnimatorController::find_state and
// is_name compare stored hashes with fresh ones.
int Animator::string_to_hash(std::string_view text) {
    // FNV-1a, 32 bits.
    uint32_t h = 2166136261u;
    // Each character goes through uint8_t because plain char may be signed; sign extension would
    // otherwise change the hash of non-ASCII text between platforms. Unsigned arithmetic makes the
    // overflow of the multiplication well defined.
    for (char ch : text) {
        h ^= static_cast<uint8_t>(ch);
        h *= 16777619u;
    }
    // Values above the int range come out negative, so a negative hash is normal and must not be
    // used as a "not found" mark.
    return static_cast<int>(h);
}

// Replacing the controller discards all parameter values and playing states, even when the same
// controller is set again. The old indices would mean nothing in the new one.
void Animator::set_controller(AssetRef<AnimatorController> controller) {
    controller_ = std::move(controller);
    reset_runtime();
}

// Parameter values or cross-fades applied before this point are lost, since everything returns to
// the controller's defaults.
void Animator::awake() { reset_runtime(); }

void Animator::update() { advance(world().time().delta_time()); }

// Builds one Value per parameter and one LayerState per layer, in the controller's order. The rest
// of the class indexes both vectors with the controller's indices, so they must be rebuilt
// whenever the controller changes. Without a controller both stay empty.
void Animator::reset_runtime() {
    values_.clear();
    layers_.clear();
    if (!controller_) return;
    values_.reserve(controller_->parameters.size());
    // Each Value has room for all three kinds, and the parameter's type decides which one is used;
    // bools and triggers share the flag.
    for (const AnimatorParameter& p : controller_->parameters) {
        Value v;
        v.number = p.default_float;
        v.integer = p.default_int;
        v.flag = p.default_bool;
        values_.push_back(v);
    }
    layers_.reserve(controller_->layers.size());
    for (const AnimatorLayer& l : controller_->layers) {
        LayerState ls;
        ls.state = l.default_state;
        layers_.push_back(ls);
    }
}

// --- parameters

int Animator::parameter_index(std::string_view name, AnimatorParameterType type) const {
    if (!controller_) return -1;
    const int i = controller_->find_parameter(name);
    // A parameter of another type counts as missing. Calling set_float on an int parameter is thus
    // ignored and traced as such, with no conversion.
    if (i < 0 || controller_->parameters[static_cast<size_t>(i)].type != type) return -1;
    return i;
}

void Animator::trace_param(std::string_view name, const char* type, const nlohmann::ordered_json& value) const {
    Trace* trace = world().services().trace;
    if (trace == nullptr || !trace->enabled()) return;
    trace->record(k_trace_animator_param,
                  {{"object", object().name()}, {"parameter", std::string(name)}, {"type", type}, {"value", value}});
}

// Records a set call that had no effect because the name is unknown or has another type, so that a
// misspelled parameter shows up in the trace.
void Animator::trace_ignored(std::string_view name, const char* type) const {
    Trace* trace = world().services().trace;
    if (trace == nullptr || !trace->enabled() || !controller_) return;
    trace->record(k_trace_animator_param,
                  {{"object", object().name()}, {"parameter", std::string(name)}, {"type", type}, {"ignored", true}});
}

void Animator::set_float(std::string_view name, float value) {
    if (!controller_) return;
    const int i = parameter_index(name, AnimatorParameterType::float_value);
    if (i < 0) return trace_ignored(name, "float");
    Value& v = values_[static_cast<size_t>(i)];
    // Writing the same value again leaves the layers settled and the trace quiet, so a caller may
    // set a parameter each frame at little cost.
    if (v.number == value) return;
    v.number = value;
    // Must follow a real change: a settled layer tests its transitions again only once changes_
    // has moved on from the mark in its settled_at.
    changed();
    trace_param(name, "float", value);
}

void Animator::set_integer(std::string_view name, int value) {
    if (!controller_) return;
    const int i = parameter_index(name, AnimatorParameterType::int_value);
    if (i < 0) return trace_ignored(name, "int");
    Value& v = values_[static_cast<size_t>(i)];
    if (v.integer == value) return;
    v.integer = value;
    changed();
    trace_param(name, "int", value);
}

void Animator::set_bool(std::string_view name, bool value) {
    if (!controller_) return;
    const int i = parameter_index(name, AnimatorParameterType::bool_value);
    if (i < 0) return trace_ignored(name, "bool");
    Value& v = values_[static_cast<size_t>(i)];
    if (v.flag == value) return;
    v.flag = value;
    changed();
    trace_param(name, "bool", value);
}

void Animator::set_trigger(std::string_view name) {
    if (!controller_) return;
    const int i = parameter_index(name, AnimatorParameterType::trigger);
    if (i < 0) return trace_ignored(name, "trigger");
    // The flag stays up until a transition that tests it fires or reset_trigger clears it. There
    // is no test for an unchanged value here, so each call counts as a change and is traced.
    values_[static_cast<size_t>(i)].flag = true;
    changed();
    trace_param(name, "trigger", true);
}

// Takes back a trigger that no transition has used yet. Unlike the setters, it records nothing in
// the trace, whether the name is known or not.
void Animator::reset_trigger(std::string_view name) {
    const int i = parameter_index(name, AnimatorParameterType::trigger);
    if (i < 0) return;
    values_[static_cast<size_t>(i)].flag = false;
    changed();
}

float Animator::get_float(std::string_view name) const {
    const int i = parameter_index(name, AnimatorParameterType::float_value);
    return i < 0 ? 0.0f : values_[static_cast<size_t>(i)].number;
}

int Animator::get_integer(std::string_view name) const {
    const int i = parameter_index(name, AnimatorParameterType::int_value);
    return i < 0 ? 0 : values_[static_cast<size_t>(i)].integer;
}

bool Animator::get_bool(std::string_view name) const {
    // Falls back to a trigger of that name, so a caller can see whether one is still pending. An
    // unknown name reads as false.
    int i = parameter_index(name, AnimatorParameterType::bool_value);
    if (i < 0) i = parameter_index(name, AnimatorParameterType::trigger);
    return i < 0 ? false : values_[static_cast<size_t>(i)].flag;
}

// --- cross-fades

void Animator::cross_fade(std::string_view state, float normalized_duration, int layer, float normalized_time) {
    if (!controller_) return;
    int found_layer = -1;
    int found_state = -1;
    // A negative layer means "search them all": the lowest layer that has the state is used, and
    // the loop ends at the first hit. A given layer is searched alone, with no fallback to the
    // others.
    if (layer < 0) {
        for (int l = 0; l < layer_count() && found_state < 0; ++l) {
            found_state = controller_->find_state(l, state);
            if (found_state >= 0) found_layer = l;
        }
    } else {
        found_state = controller_->find_state(layer, state);
        found_layer = found_state >= 0 ? layer : -1;
    }
    Trace* trace = world().services().trace;
    // An unknown state changes nothing; the layer plays on and only the trace tells that the
    // request was dropped.
    if (found_state < 0) {
        if (trace != nullptr && trace->enabled())
            trace->record(k_trace_crossfade,
                          {{"object", object().name()}, {"state", std::string(state)}, {"missing", true}});
        return;
    }
    go_to(found_layer, found_state, normalized_duration, normalized_time);
}

void Animator::cross_fade(int state_hash, float normalized_duration, int layer, float normalized_time) {
    if (!controller_) return;
    int found_layer = -1;
    int found_state = -1;
    // Same search as the overload by name, but the hash may also be that of a full path, which can
    // single out a layer when several share a state name.
    if (layer < 0) {
        for (int l = 0; l < layer_count() && found_state < 0; ++l) {
            found_state = controller_->find_state(l, state_hash);
            if (found_state >= 0) found_layer = l;
        }
    } else {
        found_state = controller_->find_state(layer, state_hash);
        found_layer = found_state >= 0 ? layer : -1;
    }
    Trace* trace = world().services().trace;
    if (found_state < 0) {
        if (trace != nullptr && trace->enabled())
            trace->record(k_trace_crossfade, {{"object", object().name()}, {"hash", state_hash}, {"missing", true}});
        return;
    }
    go_to(found_layer, found_state, normalized_duration, normalized_time);
}

// Both cross_fade overloads end here with indices that find_state has confirmed, so neither is
// checked again.
void Animator::go_to(int layer, int state, float normalized_duration, float normalized_time) {
    LayerState& ls = layers_[static_cast<size_t>(layer)];
    // A cross-fade alters the layer without touching a parameter, so it must end the settled mark
    // itself; otherwise the transitions of the new state might not be tested.
    changed();
    // Negative infinity as start time is a marker for "do not restart", not a position.
    const bool keep = std::isinf(normalized_time) && normalized_time < 0.0f;
    if (Trace* trace = world().services().trace; trace != nullptr && trace->enabled()) {
        nlohmann::ordered_json f = {{"object", object().name()},
                                    {"state", state_of(layer, state).name},
                                    {"layer", layer},
                                    {"duration", normalized_duration}};
        if (keep) {
            f["start"] = "keep";
        } else {
            f["start"] = normalized_time;
        }
        trace->record(k_trace_crossfade, std::move(f));
    }
    if (keep) {
        // A state already playing, or already being entered, goes on from where it is.
        if (ls.next == state || (ls.next < 0 && ls.state == state)) return;
        // The state is neither playing nor being entered, so there is no position to keep and it
        // starts from the beginning.
        normalized_time = 0.0f;
    }
    // The duration is a fraction of the clip being left, not of the one being entered: 0.25 out of
    // a 2 second clip fades for 0.5 seconds. Negative durations count as 0.
    const float seconds = std::max(0.0f, normalized_duration) * clip_length(state_of(layer, ls.state));
    // Nothing to blend, so the layer switches at once. Any fade under way is cancelled by clearing
    // `next` and its timing.
    if (seconds <= 0.0f) {
        ls.state = state;
        ls.time = normalized_time;
        ls.next = -1;
        ls.elapsed = 0.0f;
        ls.duration = 0.0f;
        return;
    }
    // ls.state stays the source until advance_layer completes the fade. Calling this during
    // another fade keeps that source, replaces the target and starts the blend again from 0.
    ls.next = state;
    ls.next_time = normalized_time;
    ls.elapsed = 0.0f;
    ls.duration = seconds;
}

// --- advancing

const AnimatorState& Animator::state_of(int layer, int state) const {
    return controller_->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(state)];
}

int Animator::variant_index(const AnimatorState& s) const {
    // Variants without a parameter always play the first one.
    if (s.variants.empty() || s.variant_parameter < 0) return 0;
    const AnimatorParameter& p = controller_->parameters[static_cast<size_t>(s.variant_parameter)];
    const Value& v = values_[static_cast<size_t>(s.variant_parameter)];
    const float value = p.type == AnimatorParameterType::int_value ? static_cast<float>(v.integer) : v.number;
    const int n = static_cast<int>(s.variants.size());
    int index = 0;
    // Counts the thresholds reached, and a value equal to a threshold counts. With 0.5 and 1.5, a
    // value of 1.5 gives index 2.
    if (!s.variant_thresholds.empty()) {
        for (float t : s.variant_thresholds) index += value >= t ? 1 : 0;
    } else {
        // Variants are numbered from 1.
        index = static_cast<int>(std::lround(value)) - 1;
    }
    // Values outside the numbering use the nearest variant. With three variants and no thresholds,
    // 0 becomes index -1 and then 0, while 9 becomes 8 and then 2.
    return std::clamp(index, 0, n - 1);
}

// In seconds at speed 1. With variants it follows the parameter's present value, so a change in
// mid-clip alters the pace from then on while the normalized time carries over.
float Animator::clip_length(const AnimatorState& s) const {
    if (s.variants.empty()) return s.length;
    return s.variants[static_cast<size_t>(variant_index(s))].length;
}

void Animator::advance(float dt) {
    // A zero step, as when time is paused, moves nothing and tests no transitions either;
    // parameters set meanwhile take effect with the next positive step.
    if (!controller_ || dt <= 0.0f) return;
    const float scaled = dt * speed;
    const std::vector<AnimatorLayer>& defs = controller_->layers;
    // Layers run in index order and share the parameters. A trigger used by a transition of layer
    // 0 is already cleared when layer 1 is tested in the same step.
    for (size_t l = 0; l < layers_.size(); ++l) {
        LayerState& ls = layers_[l];
        const AnimatorLayer& def = defs[l];
        const AnimatorState& current = def.states[static_cast<size_t>(ls.state)];
        // A layer in no transition, with none to test and no root motion, only moves on in time: the
        // common case of an idle or looping animator, kept short as it runs for every animator each frame.
        // So is a layer whose transitions were tested with nothing changed since.
        if (ls.next < 0 &&
            (ls.settled_at == changes_ || (def.any_state_transitions.empty() && current.transitions.empty())) &&
            !(apply_root_motion && current.root_velocity != Vec3(0.0f))) {
            // Time is measured in clip lengths: a step of 0.1 seconds at state speed 2 on a 0.5
            // second clip adds 0.4. It is not wrapped for loops, so 2.25 means a quarter into the
            // third pass.
            ls.time += scaled * current.speed / clip_length(current);
            continue;
        }
        advance_layer(static_cast<int>(l), scaled);
    }
}

void Animator::advance_layer(int layer, float dt) {
    LayerState& ls = layers_[static_cast<size_t>(layer)];
    const AnimatorLayer& def = controller_->layers[static_cast<size_t>(layer)];

    // 1. time, and the end of a running transition
    const AnimatorState& current = state_of(layer, ls.state);
    // Step 3 needs the position from before the step. `current` likewise goes on referring to the
    // state that was playing at the start, even if ls.state changes below.
    const float before = ls.time;
    ls.time += dt * current.speed / clip_length(current);
    if (ls.next >= 0) {
        // During a fade both clips advance, each at its own speed and length, while `elapsed`
        // counts seconds scaled by the animator's speed alone.
        const AnimatorState& next = state_of(layer, ls.next);
        ls.next_time += dt * next.speed / clip_length(next);
        ls.elapsed += dt;
        if (ls.elapsed >= ls.duration) {
            // The entered state keeps the time it gathered during the fade, so its motion does not
            // jump when it becomes the current one. As `next` is now clear, its transitions are
            // tested in this same step.
            ls.state = ls.next;
            ls.time = ls.next_time;
            ls.next = -1;
            ls.elapsed = 0.0f;
            ls.duration = 0.0f;
        }
    }

    // 2. transitions: any state first, then the current state's
    if (ls.next < 0) {
        const AnimatorTransition* fire = nullptr;
        // Only a transition waiting on its exit time can fire later with nothing changed.
        bool timed = false;
        for (const AnimatorTransition& t : def.any_state_transitions) {
            // Without this, an any-state transition whose condition stays true would restart its
            // own destination over and over. The skip comes before `timed` is updated, because
            // such a transition cannot fire while the layer stays in this state.
            if (t.destination == ls.state && !t.can_transition_to_self) continue;
            timed = timed || t.has_exit_time;
            if (conditions_hold(t, ls, layer)) {
                fire = &t;
                break;
            }
        }
        // The first transition that holds wins, so the order in the file is the priority, and
        // any-state transitions outrank the state's own.
        if (fire == nullptr) {
            // The state is looked up afresh, not taken from `current`, since a fade that ended in
            // step 1 has just replaced it.
            for (const AnimatorTransition& t : state_of(layer, ls.state).transitions) {
                timed = timed || t.has_exit_time;
                if (conditions_hold(t, ls, layer)) {
                    fire = &t;
                    break;
                }
            }
        }
        if (fire != nullptr) {
            start_transition(layer, *fire);
        } else if (!timed) {
            // Nothing fired and no transition waits for time to pass, so the outcome cannot differ
            // until something changes. From then on advance can skip the tests for this layer. A
            // waiting exit time prevents this, as the clock alone could make it fire.
            ls.settled_at = changes_;
        }
    }

    // 3. root motion of the state that was playing, over the part of the step inside its clip
    if (apply_root_motion && current.root_velocity != Vec3(0.0f)) {
        // A looping clip moves the object for the whole step; one that plays once moves it only
        // until the clip ends.
        float moving = dt;
        if (!current.loop) {
            // Converts the rest of the clip into seconds. With a 2 second clip at speed 1 and
            // `before` at 0.9, 0.2 seconds remain, so a step of 0.5 moves the object for 0.2. The
            // lower bound on speed avoids dividing by zero, as a state's speed may be 0.
            const float per_unit = clip_length(current) / std::max(current.speed, 1e-6f);
            moving = std::clamp((1.0f - before) * per_unit, 0.0f, dt);
        }
        // The velocity is in the object's own axes, so turning the object turns its path as well.
        if (moving > 0.0f) object().translate(current.root_velocity * moving, Space::self);
    }
}

bool Animator::conditions_hold(const AnimatorTransition& t, const LayerState& ls, int /*layer*/) const {
    // The exit time is a minimum, compared with unwrapped time: 0.9 is met at 0.95 and also at 2.3
    // on a looping clip. It is required in addition to the conditions, all of which must hold.
    if (t.has_exit_time && ls.time < t.exit_time) return false;
    for (const AnimatorCondition& c : t.conditions) {
        const Value& v = values_[static_cast<size_t>(c.parameter)];
        const AnimatorParameterType type = controller_->parameters[static_cast<size_t>(c.parameter)].type;
        // Lets "greater" and "less" serve both numeric types. The flag modes ignore this number,
        // and the equality modes compare the integer itself.
        const float number = type == AnimatorParameterType::int_value ? static_cast<float>(v.integer) : v.number;
        bool ok = false;
        switch (c.mode) {
        case AnimatorConditionMode::if_true: ok = v.flag; break;
        case AnimatorConditionMode::if_false: ok = !v.flag; break;
        case AnimatorConditionMode::greater: ok = number > c.threshold; break;
        case AnimatorConditionMode::less: ok = number < c.threshold; break;
        // The threshold is stored as a float, so it is rounded to the nearest integer and compared
        // as an int: 2.6 matches the value 3.
        case AnimatorConditionMode::equals: ok = v.integer == static_cast<int>(std::lround(c.threshold)); break;
        case AnimatorConditionMode::not_equal: ok = v.integer != static_cast<int>(std::lround(c.threshold)); break;
        }
        if (!ok) return false;
    }
    return true;
}

// Clears the triggers this transition tested, so that one set_trigger call starts it once.
// Triggers of transitions that did not fire stay set.
void Animator::consume_triggers(const AnimatorTransition& t) {
    for (const AnimatorCondition& c : t.conditions) {
        if (controller_->parameters[static_cast<size_t>(c.parameter)].type == AnimatorParameterType::trigger) {
            values_[static_cast<size_t>(c.parameter)].flag = false;
            // Clearing a flag is a parameter change like any other, so settled layers have to be
            // tested again.
            changed();
        }
    }
}

void Animator::start_transition(int layer, const AnimatorTransition& t) {
    consume_triggers(t);
    LayerState& ls = layers_[static_cast<size_t>(layer)];
    // As in go_to, the duration is a fraction of the clip being left. The length is read before
    // ls.state is changed below.
    const float seconds = t.duration * clip_length(state_of(layer, ls.state));
    if (seconds <= 0.0f) {
        // An immediate switch. The new state's transitions wait for the next step, so a chain of
        // zero-length transitions advances by one state per step and cannot loop within one.
        ls.state = t.destination;
        ls.time = t.offset;
        return;
    }
    // The source goes on playing in ls.state while the target starts at `offset`, a position in
    // clip lengths. While `next` is set, advance_layer tests no transitions, so only a cross_fade
    // can interrupt the fade.
    ls.next = t.destination;
    ls.next_time = t.offset;
    ls.elapsed = 0.0f;
    ls.duration = seconds;
}

// --- reading

AnimatorStateInfo Animator::info(int layer, int state, float time) const {
    const AnimatorState& s = state_of(layer, state);
    AnimatorStateInfo i;
    i.full_path_hash = s.full_path_hash;
    i.short_name_hash = s.name_hash;
    // Passed on unwrapped: for a looping state the whole part is the number of finished passes and
    // the fraction is the position.
    i.normalized_time = time;
    i.length = clip_length(s);
    i.loop = s.loop;
    i.name = s.name;
    return i;
}

// During a fade this still reports the state being left; the one being entered is reported by
// next_state until the fade ends.
AnimatorStateInfo Animator::current_state(int layer) const {
    if (!controller_ || layer < 0 || layer >= layer_count()) return {};
    const LayerState& ls = layers_[static_cast<size_t>(layer)];
    return info(layer, ls.state, ls.time);
}

AnimatorStateInfo Animator::next_state(int layer) const {
    if (!controller_ || layer < 0 || layer >= layer_count()) return {};
    const LayerState& ls = layers_[static_cast<size_t>(layer)];
    // Outside a fade the result is an empty info, for which is_name is false.
    if (ls.next < 0) return {};
    return info(layer, ls.next, ls.next_time);
}

bool Animator::is_in_transition(int layer) const {
    if (!controller_ || layer < 0 || layer >= layer_count()) return false;
    return layers_[static_cast<size_t>(layer)].next >= 0;
}

AnimatorPoseSample Animator::sample(int layer, int state, float time) const {
    const AnimatorState& s = state_of(layer, state);
    AnimatorPoseSample p;
    // The variant is chosen at the moment of sampling, so a changed parameter shows in the pose at
    // once, without any transition.
    p.pose = s.variants.empty() ? std::string_view(s.pose)
                                : std::string_view(s.variants[static_cast<size_t>(variant_index(s))].pose);
    if (s.loop) {
        // Keeps only the fraction, so 2.25 gives phase 0.25 and exactly 1.0 is again the start of
        // the loop.
        p.phase = time - std::floor(time);
    } else {
        // A clip that does not loop holds its last frame: its time may run on past 1, but the
        // phase stays at 1.
        p.phase = std::clamp(time, 0.0f, 1.0f);
    }
    return p;
}

AnimatorPose Animator::pose(int layer) const {
    if (!controller_ || layer < 0 || layer >= layer_count()) return {};
    const LayerState& ls = layers_[static_cast<size_t>(layer)];
    AnimatorPose p;
    // The weight is handed on as it stands in the controller; it is not multiplied into the blend.
    p.weight = controller_->layers[static_cast<size_t>(layer)].weight;
    p.from = sample(layer, ls.state, ls.time);
    // Outside a fade only `from` is filled, and `to` and `blend` keep their defaults.
    if (ls.next >= 0) {
        p.to = sample(layer, ls.next, ls.next_time);
        // The share of `to` rises linearly with scaled time: 0.1 seconds into a 0.4 second fade
        // gives 0.25.
        p.blend = ls.duration > 0.0f ? std::clamp(ls.elapsed / ls.duration, 0.0f, 1.0f) : 1.0f;
    }
    return p;
}

}  // namespace platform

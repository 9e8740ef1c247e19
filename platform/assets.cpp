// Scene and template building, the asset cache and JSON reading.
//
// Building a file runs in two passes: first every object and component is created (not woken), so that
// references may point forward; then the fields are set, references resolved and errors collected.
// Only a file without errors is woken; otherwise everything built is destroyed again.

#include "platform/assets.h"

#include "platform/services.h"
#include "platform/trace.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

// The keys an object of a scene or template may have, in the order of `ObjectKey`.
constexpr const char* k_object_keys[] = {"name",  "tag",        "layer",    "active",   "position", "rotation",
                                         "scale", "components", "children", "template", "set",      "comment"};
// The order must match `k_object_keys`, since object_key casts a position in that array straight
// to this enum. key_count is both the number of keys and the answer for an unknown key. "comment"
// is accepted, but its value is not read.
enum ObjectKey { key_name, key_tag, key_layer, key_active, key_position, key_rotation, key_scale, key_components,
                 key_children, key_template, key_set, key_comment, key_count };

// The values of an object's keys, found in one walk over the object; null where a key is absent.
struct ObjectKeys {
    // Points into the JSON document being built, so the document must outlive the walk and stay
    // unchanged.
    const nlohmann::json* value[key_count] = {};
    const nlohmann::json* operator[](ObjectKey k) const { return value[k]; }
};

// The key's place in `k_object_keys`, or key_count for a key an object does not have.
ObjectKey object_key(const std::string& key) {
    // For example, "layer" matches at position 2 and gives key_layer. Names are compared exactly,
    // so "Layer" gives key_count.
    for (int k = 0; k < key_count; ++k) {
        if (key == k_object_keys[k]) return static_cast<ObjectKey>(k);
    }
    return key_count;
}

std::string describe_json_type(const nlohmann::json& v) {
    if (v.is_object()) return "an object";
    if (v.is_array()) return "an array";
    if (v.is_string()) return "a string";
    if (v.is_boolean()) return "a boolean";
    if (v.is_number()) return "a number";
    return "null";
}

}  // namespace

// One message per line with no newline at the end; check_scene_file relies on this to split the
// text back into messages.
std::string LoadErrors::joined() const {
    std::string s;
    for (const std::string& m : messages_) {
        if (!s.empty()) s += '\n';
        s += m;
    }
    return s;
}

void LoadErrors::throw_if_any() const {
    if (!messages_.empty()) throw BadInput(joined());
}

// Builds the objects of one file (a scene or a template) and resolves the references inside it.
class FileBuilder : public LoadContext {
public:
    // `depth` is how many objects lie above the root of this file where it is built (a template instance
    // inside another file starts at the instance's depth).
    FileBuilder(Assets& assets, World& world, std::string file, LoadErrors& errors, std::vector<std::string> stack,
                int depth = 0)
        : assets_(assets), world_(world), file_(std::move(file)), errors_(errors), template_stack_(std::move(stack)),
          depth_(depth) {}

    // Adds the file and the current JSON path to the message. The path comes from push and pop, so
    // every push needs its pop on each way out, or later messages name the wrong place.
    void error(std::string_view what) override { errors_.add(file_ + ": " + json_path() + ": " + std::string(what)); }

    // Meant for pass 2. The path map is made once, at the first call, so a call while objects are
    // still being built would miss the later ones for good. An unknown path records an error and
    // gives an empty reference.
    ObjectRef resolve_object(std::string_view path) override {
        if (!paths_known_) register_paths();
        auto it = paths_.find(path);
        if (it == paths_.end()) {
            error("no object \"" + std::string(path) + "\" in this file");
            return {};
        }
        return ObjectRef(&world_, it->second);
    }

    // Collects the asset's own messages apart, so that each can be prefixed with the file and JSON
    // path that refer to the asset. If the load fails without a message, one is added here:
    // callers take an empty result to mean that an error is recorded.
    std::shared_ptr<const void> load_asset(std::type_index kind, std::string_view path) override {
        const size_t before = errors_.messages().size();
        LoadErrors inner;
        auto asset = assets_.load_any(kind, std::string(path), inner);
        for (const std::string& m : inner.messages()) errors_.add(file_ + ": " + json_path() + ": " + m);
        if (!asset && errors_.messages().size() == before) error("cannot load \"" + std::string(path) + "\"");
        return asset;
    }

    // Pass 1 for one object (and its children): creates it under `parent`.
    ObjectRef build(const nlohmann::json& o, ObjectRef parent) {
        // The depth is bounded so that building, and every later walk of the hierarchy, recurses boundedly.
        if (depth_ >= k_max_object_depth) {
            // An object with `depth_` objects above it is allowed up to k_max_object_depth - 1, so
            // a chain of exactly k_max_object_depth objects still builds.
            error("objects nested deeper than " + std::to_string(k_max_object_depth) + " levels");
            return {};
        }
        // `nested_` counts only this builder's own calls, while `depth_` also counts the objects
        // above the file. Only `nested_` can tell a root of this file, because a template instance
        // may start at a depth above zero.
        const bool top = nested_ == 0;
        ++depth_;
        ++nested_;
        // Both counters must be restored whether or not the object was built, so nothing returns
        // between the increments and the decrements.
        ObjectRef obj = build_object(o, parent);
        --nested_;
        --depth_;
        if (obj && top) roots_.push_back(obj.handle());
        return obj;
    }

    // Pass 2: sets every recorded field, resolving references.
    void set_fields() {
        // Fields are set in the order they were recorded, so a later entry for the same component
        // overwrites an earlier one. The JSON documents behind `value` must still be alive here.
        for (Pending& p : pending_) {
            Component* c = world_.component(p.component);
            if (c == nullptr) continue;
            // Puts back the JSON path from pass 1, so that errors found now point at the
            // component's place in the file and not at wherever the walk ended.
            set_path(saved_paths_.data() + p.path_begin, saved_paths_.data() + p.path_end);
            read_fields(c, *p.fields, *p.value, *this, "component ", "type", c->type_name());
        }
        // The two are cleared together, because the entries hold indexes into `saved_paths_`.
        pending_.clear();
        saved_paths_.clear();
    }

    const std::vector<Handle>& created() const { return created_; }

private:
    // Field values waiting for pass 2. The path is kept as a range of indexes because
    // `saved_paths_` may move its storage as it grows. `fields` and `value` are borrowed from the
    // component type and the JSON document.
    struct Pending {
        Handle component;
        const std::vector<FieldInfo>* fields;
        const nlohmann::json* value;
        size_t path_begin;  // the JSON path of the fields, in saved_paths_
        size_t path_end;
    };

    // Creates the object, then applies its common keys, then adds its components and children.
    // Most errors are recorded and the walk goes on, so one load reports many mistakes; an empty
    // result comes only from a value that is not an object or a template that could not be built.
    ObjectRef build_object(const nlohmann::json& o, ObjectRef parent) {
        if (!o.is_object()) {
            error("expected an object, found " + describe_json_type(o));
            return {};
        }
        ObjectKeys keys;
        for (auto it = o.begin(); it != o.end(); ++it) {
            const ObjectKey k = object_key(it.key());
            if (k == key_count) {
                push(it.key());
                error("unknown key \"" + it.key() + "\" of an object");
                pop();
            } else {
                keys.value[k] = &it.value();
            }
        }
        // With a "template" key the object is a copy of another file's root. "components" and
        // "children" may still stand beside it, and are then added to that copy.
        const bool is_instance = keys[key_template] != nullptr;
        ObjectRef obj;
        if (is_instance) {
            obj = build_template_instance(keys, parent);
            if (!obj) return {};
        } else {
            // The name and the active flag are read before creation because creating the object
            // takes them. The values set here stand when the keys are absent.
            std::string name = "GameObject";
            read_key(keys, key_name, name);
            bool active = true;
            read_key(keys, key_active, active);
            obj = world_.create_object_unwoken(name, parent, active);
            // Parents enter this list before their children. The callers destroy in reverse order
            // when a build fails, so children go first.
            created_.push_back(obj.handle());
        }
        apply_common(keys, obj, is_instance);

        if (const nlohmann::json* comps = keys[key_components]) {
            push("components");
            if (!comps->is_array()) {
                error("expected an array of components");
            } else {
                for (size_t i = 0; i < comps->size(); ++i) {
                    push(i);
                    add_component(obj, (*comps)[i]);
                    pop();
                }
            }
            pop();
        }
        if (const nlohmann::json* kids = keys[key_children]) {
            push("children");
            if (!kids->is_array()) {
                error("expected an array of objects");
            } else {
                for (size_t i = 0; i < kids->size(); ++i) {
                    push(i);
                    build((*kids)[i], obj);
                    pop();
                }
            }
            pop();
        }
        return obj;
    }

    // Reads the object's value of `key` into `out` when the key is there; says whether it was.
    template <class F>
    bool read_key(const ObjectKeys& keys, ObjectKey key, F& out) {
        // An absent key leaves `out` untouched, so whatever the caller put there serves as the
        // default.
        const nlohmann::json* v = keys[key];
        if (v == nullptr) return false;
        push(k_object_keys[key]);
        FieldCodec<F>::read(out, *v, *this);
        pop();
        return true;
    }

    void apply_common(const ObjectKeys& keys, ObjectRef obj, bool is_instance) {
        // A plain object got its name and active flag at creation. An instance got them from its
        // template, so they change only when the referring file gives the keys itself.
        if (is_instance) {
            std::string name;
            if (read_key(keys, key_name, name)) obj.set_name(name);
            bool active = true;
            if (read_key(keys, key_active, active)) {
                obj.data()->active_self = active;
                ObjectData* p = obj.parent().data();
                obj.data()->active_in_hierarchy = active && (p == nullptr || p->active_in_hierarchy);
            }
        }
        std::string tag;
        if (read_key(keys, key_tag, tag)) obj.data()->tag = tag;
        int layer = 0;
        if (read_key(keys, key_layer, layer)) {
            // The value is stored even when out of range; the recorded error already makes the
            // callers destroy everything built.
            if (layer < 0 || layer > 31) {
                push("layer");
                error("layer must be 0 to 31");
                pop();
            }
            obj.data()->layer = layer;
        }
        // Starts from the object's current value, which for an instance is the template's own. `v`
        // is loaded again before the scale is read, so the position does not carry over.
        Vec3 v = obj.local_position();
        if (read_key(keys, key_position, v)) obj.set_local_position(v);
        Quat q = obj.local_rotation();
        if (read_key(keys, key_rotation, q)) obj.set_local_rotation(q);
        v = obj.local_scale();
        if (read_key(keys, key_scale, v)) obj.set_local_scale(v);
    }

    // Creates the component at once but leaves its fields for pass 2, when all the objects they
    // may refer to exist. A component with a bad or unknown type is reported and skipped, and the
    // rest of the list is still handled.
    void add_component(ObjectRef obj, const nlohmann::json& c) {
        if (!c.is_object()) return error("expected a component object, found " + describe_json_type(c));
        const auto type_it = c.find("type");
        if (type_it == c.end() || !type_it->is_string()) return error("a component needs a \"type\" string");
        const std::string& type_name = type_it->get_ref<const std::string&>();
        const TypeInfo* type = world_.types().find(type_name);
        if (type == nullptr) {
            push("type");
            error("unknown component type \"" + type_name + "\"");
            pop();
            return;
        }
        Component* comp = world_.add_component_unwoken(obj, *type);
        // Must be taken before save_path appends to `saved_paths_`. With 6 segments saved and a
        // current path of 3, the range becomes 6 to 9.
        const size_t begin = saved_paths_.size();
        pending_.push_back(Pending{comp->handle(), &type->fields, &c, begin, save_path()});
    }

    // Builds the named template under `parent` with a builder of its own, sets the template's
    // fields, then records the overrides in this builder. An empty result means that an error has
    // been recorded.
    ObjectRef build_template_instance(const ObjectKeys& keys, ObjectRef parent) {
        push("template");
        const nlohmann::json& tv = *keys[key_template];
        if (!tv.is_string()) {
            error("expected a template path (a string)");
            pop();
            return {};
        }
        const std::string tpath = tv.get<std::string>();
        // Without this check a cycle would go on building until the depth bound stopped it. If A
        // holds B and B holds A, the stack is {A, B} when A comes up again, and the error names A.
        for (const std::string& s : template_stack_) {
            if (s == tpath) {
                error("template \"" + tpath + "\" contains itself");
                pop();
                return {};
            }
        }
        auto t = std::static_pointer_cast<const Template>(load_asset(typeid(Template), tpath));
        pop();
        if (!t) return {};
        // A copy, so that only the templates around this one count. Two siblings may use the same
        // template without looking like a cycle.
        std::vector<std::string> stack = template_stack_;
        stack.push_back(tpath);
        // The instance's root takes the place of the object being built, at the same depth.
        FileBuilder inner(assets_, world_, tpath, errors_, std::move(stack), depth_ - 1);
        inner.push("object");
        ObjectRef obj = inner.build(t->object, parent);
        inner.pop();
        // The template's fields are set now, while the overrides wait for this builder's own
        // set_fields; that order lets an override win over the template's value. References inside
        // the template are looked up among the template's own objects.
        inner.set_fields();
        // Done even when the root failed to build, so that the caller's cleanup also reaches
        // objects made before the failure.
        for (Handle h : inner.created()) created_.push_back(h);
        if (!obj) return {};
        obj.data()->template_path = tpath;
        if (keys[key_set] != nullptr) apply_overrides(*keys[key_set], obj);
        return obj;
    }

    // "set": { "Type": {...}, "Child/Path:Type": {...} } overrides fields of the instance's components.
    void apply_overrides(const nlohmann::json& set, ObjectRef instance) {
        // Each key names a component type, with an optional child path before the last colon:
        // "Body/Arm:Light" gives the path "Body/Arm" and the type "Light". Splitting at the last
        // colon lets the object names in the path hold colons. A wrong key is reported and the
        // others are still applied.
        push("set");
        if (!set.is_object()) {
            error("expected an object of component overrides");
            pop();
            return;
        }
        for (auto it = set.begin(); it != set.end(); ++it) {
            push(it.key());
            std::string key = it.key();
            ObjectRef target = instance;
            std::string type_name = key;
            if (auto colon = key.rfind(':'); colon != std::string::npos) {
                const std::string child_path = key.substr(0, colon);
                type_name = key.substr(colon + 1);
                target = find_path(instance, child_path);
                if (!target) {
                    error("no object \"" + child_path + "\" in the template instance");
                    pop();
                    continue;
                }
            }
            Ref<Component> comp = target.get_by_type_name(type_name);
            if (!comp) {
                error("the template instance has no component \"" + type_name + "\" there");
            } else {
                // Only recorded here. The values are read in pass 2, against the fields of the
                // component's actual type and with references resolved among this file's objects.
                const size_t begin = saved_paths_.size();
                pending_.push_back(Pending{comp.handle(), &comp->type().fields, &it.value(), begin, save_path()});
            }
            pop();
        }
        pop();
    }

    // Walks down one child name at a time and does not include the name of `from`. For "Body/Arm"
    // the first part ends at the slash at 4, the next starts at 5 and runs to the end. A missing
    // child ends the walk with an empty reference.
    static ObjectRef find_path(ObjectRef from, const std::string& path) {
        ObjectRef at = from;
        size_t start = 0;
        while (at && start <= path.size()) {
            const size_t slash = path.find('/', start);
            const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            at = at.find_child(part);
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        return at;
    }

    // The paths of names of every object this file built, made when a reference first needs them: by
    // then every object is created and named. Where two objects share a path the first in file order (the
    // order of a depth-first walk) keeps it.
    void register_paths() {
        paths_known_ = true;
        std::string path;
        for (Handle h : roots_) {
            path.clear();
            register_subtree(ObjectRef(&world_, h), path);
        }
    }

    // `path` is one shared buffer: each call appends its own name and cuts it back to `length`
    // before returning, so siblings start from the same prefix. A root "Car" with a child "Wheel"
    // gives "Car" and "Car/Wheel". try_emplace leaves an existing entry alone, which is how the
    // first of two equal paths wins.
    void register_subtree(ObjectRef obj, std::string& path) {
        const size_t length = path.size();
        if (length != 0) path += '/';
        path += obj.name();
        paths_.try_emplace(path, obj.handle());
        for (int i = 0; i < obj.child_count(); ++i) register_subtree(obj.child(i), path);
        path.resize(length);
    }

    // Saves the current JSON path for setting fields later; gives the end of the saved segments.
    size_t save_path() {
        for (const Segment& seg : path_segments()) {
            Segment kept = seg;
            if (seg.owned) {
                // A key pushed as a temporary: kept for as long as the builder lives.
                kept.key = *kept_keys_.emplace_back(std::make_unique<std::string>(seg.key));
                // The saved segment now refers to the kept string, so it no longer depends on the
                // temporary that the walk pops.
                kept.owned = false;
            }
            saved_paths_.push_back(kept);
        }
        return saved_paths_.size();
    }

    Assets& assets_;
    World& world_;
    std::string file_;
    LoadErrors& errors_;
    // Templates being built around this point, outermost first, with this file last when it is a
    // template itself. Empty at the top of a scene.
    std::vector<std::string> template_stack_;
    std::map<std::string, Handle, std::less<>> paths_;
    bool paths_known_ = false;
    std::vector<Handle> roots_;  // the objects built at the top of this file
    std::vector<Pending> pending_;
    std::vector<Segment> saved_paths_;
    // Each string has its own allocation so that its address holds while the vector grows; saved
    // segments refer to these strings.
    std::vector<std::unique_ptr<std::string>> kept_keys_;
    std::vector<Handle> created_;
    int depth_ = 0;  // objects above the one being built, counted from the scene's roots
    int nested_ = 0;  // build calls of this builder under way
};

// Registers the template kind itself; its loader only checks the outline of the file, and load_any
// builds the template on trial afterwards. The loader captures `this`, so it is tied to this
// object's address.
Assets::Assets(std::filesystem::path root, const TypeRegistry& types)
    : root_(std::move(root)), types_(types), scratch_(std::make_unique<World>(types)) {
    register_kind<Template>("template", [this](const std::filesystem::path&, const std::string& path,
                                               LoadErrors& errors) -> std::shared_ptr<const void> {
        nlohmann::json j = read_json(path, errors);
        // Null comes from a failed read, which has left its message, or from a file holding just
        // `null`, which has not; load_any then adds a general one.
        if (j.is_null()) return nullptr;
        if (!j.is_object() || !j.contains("object")) {
            errors.add(path + ": /: a template file needs an \"object\"");
            return nullptr;
        }
        auto t = std::make_shared<Template>();
        t->path = path;
        t->object = std::move(j["object"]);
        return t;
    }, "templates");
}

Assets::~Assets() = default;

// Checks the kind of file before anything opens it, since opening a FIFO could block until a
// writer appears. stat follows symbolic links, so a link to a regular file passes. `name` is used
// only in the messages.
bool is_regular_file(const std::filesystem::path& file, const std::string& name, LoadErrors& errors) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        // Copied at once, because building the message may itself change errno.
        const int e = errno;
        errors.add(name + (e == ENOENT || e == ENOTDIR ? ": file not found" : ": cannot read the file: " + std::string(std::strerror(e))));
        return false;
    }
    if (S_ISREG(st.st_mode)) return true;
    if (S_ISDIR(st.st_mode)) {
        errors.add(name + ": is a folder, not a file");
    } else if (S_ISFIFO(st.st_mode)) {
        errors.add(name + ": is a FIFO, not a regular file");
    } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        errors.add(name + ": is a device, not a regular file");
    } else {
        errors.add(name + ": is not a regular file");
    }
    return false;
}

namespace {

// Thrown by the parse callback when the nesting gets too deep; stops the parse at once.
struct TooDeep {};

// The text of a JSON library error without its "[json.exception...] " prefix.
std::string plain_error(const nlohmann::json::exception& e) {
    // Cuts after the first "] ", so "[json.exception.out_of_range.406] number overflow" becomes
    // "number overflow". Text without that mark is kept whole.
    const std::string what = e.what();
    const size_t close = what.find("] ");
    return close == std::string::npos ? what : what.substr(close + 2);
}

}  // namespace

namespace {

// Builds the document as the library's own parse does, but stops at nesting deeper than
// k_max_json_depth (a start event past the bound ends the parse at once).
class DepthBoundDom : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
    using Dom = nlohmann::detail::json_sax_dom_parser<nlohmann::json>;

public:
    // The `true` lets the library throw on bad input, which parse_json catches. The methods below
    // hide the base's rather than override them; they are reached because sax_parse is a template
    // on the handler's type.
    explicit DepthBoundDom(nlohmann::json& result) : Dom(result, true) {}
    // The outermost object or array has depth 1. Past the bound the base is not called and false
    // ends the parse, so the count need not be put back.
    bool start_object(std::size_t n) { return ++depth_ <= k_max_json_depth && Dom::start_object(n); }
    bool end_object() {
        --depth_;
        return Dom::end_object();
    }
    bool start_array(std::size_t n) { return ++depth_ <= k_max_json_depth && Dom::start_array(n); }
    bool end_array() {
        --depth_;
        return Dom::end_array();
    }

private:
    int depth_ = 0;
};

}  // namespace

// Gives the parsed value, or null with an error added. A text of just `null` also gives null but
// adds no error, so a caller that must tell them apart has to look at `errors`.
nlohmann::json parse_json(std::string_view text, const std::string& name, LoadErrors& errors) {
    // The common case, a valid file of sane depth, parses without tracking where the parser is; any
    // failure is parsed again with the tracking, which names what is wrong and where.
    try {
        nlohmann::json result;
        DepthBoundDom dom(result);
        // False means that the depth bound stopped the parse. That case and a thrown error both
        // fall through to the second parse, which writes the message.
        if (nlohmann::json::sax_parse(text, &dom)) return result;
    } catch (const nlohmann::json::exception&) {
    }
    using Event = nlohmann::json::parse_event_t;
    // Where the parser is, for messages: one entry per open array or object.
    struct Open {
        bool array;
        size_t index;
        std::string key;
    };
    std::vector<Open> open;
    // Makes a path from the open containers. `index` counts finished elements, so it names the one
    // being read: in {"a": [10, 1e400]} the 10 has moved it to 1, and the error is placed at
    // "/a/1".
    const auto where = [&open] {
        std::string s;
        for (const Open& o : open) s += "/" + (o.array ? std::to_string(o.index) : o.key);
        return s.empty() ? std::string("/") : s;
    };
    const nlohmann::json::parser_callback_t track = [&open](int depth, Event event, nlohmann::json& parsed) {
        switch (event) {
            case Event::object_start:
            case Event::array_start:
                // `depth` counts the arrays and objects around this one.
                if (depth + 1 > k_max_json_depth) throw TooDeep{};
                open.push_back(Open{event == Event::array_start, 0, {}});
                break;
            case Event::key:
                open.back().key = parsed.get<std::string>();
                break;
            case Event::object_end:
            case Event::array_end:
                open.pop_back();
                // A nested array or object brings no value event when it ends, so the index of the
                // array around it moves on here. The pop has to come first, so that back() is the
                // surrounding container.
                if (!open.empty() && open.back().array) ++open.back().index;
                break;
            case Event::value:
                if (!open.empty() && open.back().array) ++open.back().index;
                break;
        }
        // True keeps the value in the result; the callback only watches.
        return true;
    };
    try {
        return nlohmann::json::parse(text, track);
    } catch (const TooDeep&) {
        errors.add(name + ": arrays and objects nested deeper than " + std::to_string(k_max_json_depth) + " levels");
    } catch (const nlohmann::json::parse_error& e) {
        errors.add(name + ": not valid JSON: " + e.what());
    } catch (const nlohmann::json::out_of_range& e) {
        // A number beyond the range of a double ("1e400").
        errors.add(name + ": " + where() + ": " + plain_error(e));
    } catch (const nlohmann::json::exception& e) {
        errors.add(name + ": not valid JSON: " + e.what());
    }
    return nullptr;
}

nlohmann::json read_json_file(const std::filesystem::path& file, const std::string& name, LoadErrors& errors) {
    if (!is_regular_file(file, name, errors)) return nullptr;
    std::ifstream in(file, std::ios::binary);
    std::string text;
    // Read in blocks, not a character at a time.
    char block[1 << 14];
    while (in && (in.read(block, sizeof block), in.gcount() > 0)) text.append(block, static_cast<size_t>(in.gcount()));
    // Reaching the end sets eof along with the fail state, so failure without eof means that the
    // file did not open or a read broke off. An empty file passes this test and is reported by the
    // parser.
    if (!in && !in.eof()) {
        errors.add(name + ": cannot read the file");
        return nullptr;
    }
    return parse_json(text, name, errors);
}

// Works on the text of the path after folding "." and "..", without looking at the disk.
// "a/../b.json" becomes "b.json" and passes; "a/../../b.json" becomes "../b.json" and is refused.
bool Assets::inside_root(const std::string& path, LoadErrors& errors) const {
    const std::filesystem::path rel(path);
    if (rel.is_absolute() || path.empty()) {
        errors.add(path + ": asset paths are relative to the assets folder");
        return false;
    }
    for (const auto& part : rel.lexically_normal()) {
        if (part == "..") {
            errors.add(path + ": the path leaves the assets folder");
            return false;
        }
    }
    return true;
}

nlohmann::json Assets::read_json(const std::string& path, LoadErrors& errors) const {
    if (!inside_root(path, errors)) return nullptr;
    return read_json_file(root_ / path, path, errors);
}

// Looks in the cache, then among earlier failures, and only then runs the loader registered for
// the kind. The key is the kind and the path as written, so two spellings of one path are loaded
// separately. Null comes with at least one error for a new failure.
std::shared_ptr<const void> Assets::load_any(std::type_index kind, const std::string& path, LoadErrors& errors) {
    auto key = std::make_pair(kind, path);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    // Repeats the stored messages without reading the file again, so each place that refers to a
    // broken asset reports it.
    if (auto it = failed_.find(key); it != failed_.end()) {
        for (const std::string& m : it->second) errors.add(m);
        return nullptr;
    }
    auto k = kinds_.find(kind);
    // Not stored as a failure, so the same asset can load once a loader for its kind is
    // registered.
    if (k == kinds_.end()) {
        errors.add(path + ": no loader for this kind of asset");
        return nullptr;
    }
    // The caller's list may already hold messages, and only those from here on belong to this
    // asset. With 2 on entry and 1 added by the loader, just the third is stored in `failed_`.
    const size_t before = errors.messages().size();
    const auto fail = [&]() -> std::shared_ptr<const void> {
        if (errors.messages().size() == before) errors.add(path + ": cannot load " + k->second.name);
        failed_[key].assign(errors.messages().begin() + static_cast<std::ptrdiff_t>(before), errors.messages().end());
        return nullptr;
    };
    if (!inside_root(path, errors) || !is_regular_file(root_ / path, path, errors)) return fail();
    std::shared_ptr<const void> asset = k->second.loader(root_ / path, path, errors);
    if (!asset) return fail();
    // Must come before the trial build. If A holds B and B holds A, B's trial finds A here instead
    // of loading it again, and the builder's template stack then reports the cycle.
    cache_[key] = asset;
    if (kind == std::type_index(typeid(Template))) {
        // Trial-build the template so that its errors show when it is first referenced.
        const auto t = std::static_pointer_cast<const Template>(asset);
        // Built in the scratch world, so no game object is touched, and not woken. The stack
        // starts with the template's own path, so a direct reference to itself is caught at once.
        FileBuilder trial(*this, *scratch_, path, errors, {path});
        trial.push("object");
        ObjectRef obj = trial.build(t->object, {});
        trial.pop();
        trial.set_fields();
        // Latest first, so children are destroyed before their parents. Nothing from the trial is
        // kept, even when it succeeds.
        for (auto it = trial.created().rbegin(); it != trial.created().rend(); ++it) {
            scratch_->destroy_immediate(ObjectRef(scratch_.get(), *it));
        }
        (void)obj;
        if (errors.messages().size() != before) {
            // The entry was made before the trial; left in place, it would hand out the broken
            // template on the next request.
            cache_.erase(key);
            return fail();
        }
    }
    return asset;
}

// Picks the kind by the first part of the path: "animators/hero.json" goes to the kind whose
// folder is "animators". True says only that a kind claimed the file; whether it loaded shows in
// `errors`.
bool Assets::check_by_folder(const std::string& path, LoadErrors& errors) {
    const std::string first = std::filesystem::path(path).begin()->string();
    for (const auto& [type, kind] : kinds_) {
        if (!kind.folder.empty() && kind.folder == first) {
            load_any(type, path, errors);
            return true;
        }
    }
    return false;
}

// Either the whole scene is built and woken, or BadInput is thrown with every collected message
// and the objects built so far are destroyed. `j` must live until set_fields is done, since the
// recorded fields point into it.
std::vector<ObjectRef> Assets::load_scene_file(World& world, const std::string& path) {
    LoadErrors errors;
    nlohmann::json j = read_json(path, errors);
    errors.throw_if_any();
    if (!j.is_object() || !j.contains("objects") || !j["objects"].is_array()) {
        throw BadInput(path + ": /: a scene file needs an \"objects\" array");
    }
    FileBuilder builder(*this, world, path, errors, {});
    std::vector<ObjectRef> roots;
    builder.push("objects");
    const auto& objs = j["objects"];
    for (size_t i = 0; i < objs.size(); ++i) {
        builder.push(i);
        if (ObjectRef o = builder.build(objs[i], {})) roots.push_back(o);
        builder.pop();
    }
    builder.pop();
    builder.set_fields();
    if (!errors.empty()) {
        const auto& created = builder.created();
        for (auto it = created.rbegin(); it != created.rend(); ++it) world.destroy_immediate(ObjectRef(&world, *it));
        errors.throw_if_any();
    }
    // Waking waits until all roots are built and their fields set, so a component's awake can
    // already use objects that stand later in the file.
    for (ObjectRef r : roots) world.wake_new(r);
    return roots;
}

// Runs the real scene loader in a world of its own, so a scene without errors is also woken there.
// The thrown text is split at newlines to get separate messages back.
void Assets::check_scene_file(const std::string& path, LoadErrors& errors) {
    World scratch(types_);
    try {
        load_scene_file(scratch, path);
    } catch (const BadInput& e) {
        std::istringstream lines(e.what());
        for (std::string line; std::getline(lines, line);) errors.add(line);
    }
}

// Throws BadInput after destroying what it built if the template has errors. Otherwise the new
// object is under `parent`, or is a root when `parent` is empty.
ObjectRef Assets::instantiate(World& world, const Template& t, ObjectRef parent) {
    LoadErrors errors;
    FileBuilder builder(*this, world, t.path, errors, {t.path});
    builder.push("object");
    ObjectRef obj = builder.build(t.object, parent);
    builder.pop();
    builder.set_fields();
    if (!errors.empty()) {
        const auto& created = builder.created();
        for (auto it = created.rbegin(); it != created.rend(); ++it) world.destroy_immediate(ObjectRef(&world, *it));
        errors.throw_if_any();
    }
    // `obj` cannot be empty here: build gives an empty reference only after recording an error,
    // and that has thrown above.
    obj.data()->template_path = t.path;
    // Recorded before waking, so the spawn stands in the trace ahead of anything the new
    // components record in their awake.
    if (Trace* trace = world.services().trace; trace != nullptr && trace->enabled()) {
        trace->record("spawn", {{"object", obj.name()},
                                {"template", t.path},
                                {"parent", parent ? parent.name() : std::string()}});
    }
    world.wake_new(obj);
    return obj;
}

ObjectRef Assets::instantiate(World& world, const Template& t, Vec3 position, Quat rotation) {
    LoadErrors errors;
    FileBuilder builder(*this, world, t.path, errors, {t.path});
    builder.push("object");
    ObjectRef obj = builder.build(t.object, {});
    builder.pop();
    builder.set_fields();
    if (!errors.empty()) {
        const auto& created = builder.created();
        for (auto it = created.rbegin(); it != created.rend(); ++it) world.destroy_immediate(ObjectRef(&world, *it));
        errors.throw_if_any();
    }
    // Set after the build, so they replace the position and rotation of the template's root, and
    // before waking, so awake sees the final place. The template's scale stays.
    obj.set_position(position);
    obj.set_rotation(rotation);
    obj.data()->template_path = t.path;
    if (Trace* trace = world.services().trace; trace != nullptr && trace->enabled()) {
        trace->record("spawn", {{"object", obj.name()}, {"template", t.path}, {"parent", ""}});
    }
    world.wake_new(obj);
    return obj;
}

// Gives an empty reference when the world has no assets service or the template is null. Errors
// inside the template still throw BadInput.
ObjectRef instantiate(World& world, const AssetRef<Template>& t, ObjectRef parent) {
    Assets* assets = world.services().assets;
    if (assets == nullptr || !t) return {};
    return assets->instantiate(world, *t, parent);
}

ObjectRef instantiate(World& world, const AssetRef<Template>& t, Vec3 position, Quat rotation) {
    Assets* assets = world.services().assets;
    if (assets == nullptr || !t) return {};
    return assets->instantiate(world, *t, position, rotation);
}

}  // namespace platform

#pragma once
// How component fields are read from scene and template files: the loading context that reports errors
// with their JSON path, and one codec per supported field type.
//
// Supported: bool, int, float, std::string, enums (as integers), Vec2, Vec3, Quat (Euler degrees), Color,
// Rect, ObjectRef and Ref<T> (a path of object names inside the same file, e.g. "Hero/MagicResp"),
// AssetRef<T> (a path under the assets folder), std::vector of any of these, and settings records
// (types with `static void describe(FieldTable<R>&)`, written as JSON objects).

#include "platform/scene.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace platform {

// What a field codec may ask of the loader while it sets fields.
class LoadContext {
public:
    virtual ~LoadContext() = default;
    // Reports an error at the current JSON path; loading goes on to find more errors.
    virtual void error(std::string_view what) = 0;
    // The object at a path of names inside the file being loaded; a null ref after reporting an error.
    virtual ObjectRef resolve_object(std::string_view path) = 0;
    // The asset of a kind at a path under the assets folder; null after reporting an error.
    virtual std::shared_ptr<const void> load_asset(std::type_index kind, std::string_view path) = 0;
    // Descends into a key or an index of the JSON path for error messages. A key given as a literal or as
    // a `const std::string&` is kept by reference (a JSON key or a literal outlives its push/pop pair); a
    // temporary string is kept by value. The path text is only made when an error is reported.
    void push(const char* key) { path_.push_back(Segment{std::string_view(key), 0, false, false}); }
    void push(const std::string& key) { path_.push_back(Segment{std::string_view(key), 0, false, false}); }
    void push(std::string&& key) {
        owned_.push_back(std::make_unique<std::string>(std::move(key)));
        path_.push_back(Segment{std::string_view(*owned_.back()), 0, false, true});
    }
    void push(size_t index) { path_.push_back(Segment{{}, index, true, false}); }
    void pop() {
        if (path_.back().owned) owned_.pop_back();
        path_.pop_back();
    }
    // The current JSON path, e.g. "/objects/3/components/0/speed".
    std::string json_path() const;

protected:
    // One step of the JSON path: a key, or an index into an array.
    struct Segment {
        std::string_view key;
        size_t index;
        bool is_index;
        bool owned;  // `key` points into `owned_`
    };
    const std::vector<Segment>& path_segments() const { return path_; }
    // Replaces the path by segments saved earlier (the loader sets fields long after it read them); saved
    // segments hold no owned keys.
    void set_path(const Segment* begin, const Segment* end) {
        owned_.clear();
        path_.assign(begin, end);
    }

private:
    std::vector<Segment> path_;
    std::vector<std::unique_ptr<std::string>> owned_;  // keys pushed as temporaries, at fixed addresses
};

inline std::string LoadContext::json_path() const {
    std::string s;
    for (const Segment& seg : path_) {
        s += '/';
        if (seg.is_index) {
            s += std::to_string(seg.index);
        } else {
            s += seg.key;
        }
    }
    return s.empty() ? "/" : s;
}

// A JSON number as a float: false when `v` is not a number or lies beyond the float range, where it
// would become infinite (1e39).
inline bool json_float(const nlohmann::json& v, float& out) {
    if (!v.is_number()) return false;
    const double d = v.get<double>();
    if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max()))) return false;
    out = static_cast<float>(d);
    return true;
}

// A JSON number as an int: false when `v` is not a whole number or lies beyond the int range.
inline bool json_int(const nlohmann::json& v, int& out) {
    if (v.is_number_unsigned()) {
        if (v.get<unsigned long long>() > static_cast<unsigned long long>(INT32_MAX)) return false;
    } else if (!v.is_number_integer()) {
        return false;
    }
    const auto n = v.get<long long>();
    if (n < INT32_MIN || n > INT32_MAX) return false;
    out = static_cast<int>(n);
    return true;
}

// The message for a number that json_float refuses.
inline std::string float_error(const nlohmann::json& v) {
    return v.is_number() ? "number beyond the float range (about -3.4e38 to 3.4e38)" : "expected a number";
}

namespace detail {
inline bool read_float(float& out, const nlohmann::json& v, LoadContext& ctx) {
    if (!json_float(v, out)) {
        ctx.error(float_error(v));
        return false;
    }
    return true;
}
template <size_t N>
inline bool read_floats(float (&out)[N], const nlohmann::json& v, LoadContext& ctx, bool allow_short = false) {
    if (!v.is_array() || v.size() > N || (!allow_short && v.size() != N) || v.size() < 3) {
        ctx.error("expected an array of " + std::to_string(N) + " numbers");
        return false;
    }
    for (size_t i = 0; i < v.size(); ++i) {
        if (!v[i].is_number()) {
            ctx.error("expected an array of " + std::to_string(N) + " numbers");
            return false;
        }
        ctx.push(static_cast<size_t>(i));
        const bool ok = read_float(out[i], v[i], ctx);
        ctx.pop();
        if (!ok) return false;
    }
    return true;
}
}  // namespace detail

template <>
struct FieldCodec<bool> {
    static std::string kind() { return "bool"; }
    static void read(bool& out, const nlohmann::json& v, LoadContext& ctx) {
        if (!v.is_boolean()) return ctx.error("expected true or false");
        out = v.get<bool>();
    }
};

template <>
struct FieldCodec<int> {
    static std::string kind() { return "int"; }
    static void read(int& out, const nlohmann::json& v, LoadContext& ctx) {
        if (!v.is_number_integer()) return ctx.error("expected a whole number");
        if (!json_int(v, out)) return ctx.error("number out of range");
    }
};

// A layer mask in a scene file: a whole number, either unsigned (0 to 4294967295) or signed, where -1
// means every layer.
template <>
struct FieldCodec<uint32_t> {
    static std::string kind() { return "layer_mask"; }
    static void read(uint32_t& out, const nlohmann::json& v, LoadContext& ctx) {
        if (!v.is_number_integer()) return ctx.error("expected a layer mask (a whole number)");
        if (v.is_number_unsigned()) {
            const auto n = v.get<unsigned long long>();
            if (n > UINT32_MAX) return ctx.error("layer mask out of range");
            out = static_cast<uint32_t>(n);
            return;
        }
        const auto n = v.get<long long>();
        if (n < INT32_MIN || n > UINT32_MAX) return ctx.error("layer mask out of range");
        out = static_cast<uint32_t>(n);
    }
};

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static std::string kind() { return "int"; }
    static void read(E& out, const nlohmann::json& v, LoadContext& ctx) {
        int n = 0;
        FieldCodec<int>::read(n, v, ctx);
        out = static_cast<E>(n);
    }
};

template <>
struct FieldCodec<float> {
    static std::string kind() { return "float"; }
    static void read(float& out, const nlohmann::json& v, LoadContext& ctx) { detail::read_float(out, v, ctx); }
};

template <>
struct FieldCodec<std::string> {
    static std::string kind() { return "string"; }
    static void read(std::string& out, const nlohmann::json& v, LoadContext& ctx) {
        if (!v.is_string()) return ctx.error("expected a string");
        out = v.get<std::string>();
    }
};

template <>
struct FieldCodec<Vec2> {
    static std::string kind() { return "vec2"; }
    static void read(Vec2& out, const nlohmann::json& v, LoadContext& ctx) {
        if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
            return ctx.error("expected an array of 2 numbers");
        Vec2 r;
        for (int i = 0; i < 2; ++i) {
            ctx.push(static_cast<size_t>(i));
            const bool ok = detail::read_float(r[i], v[static_cast<size_t>(i)], ctx);
            ctx.pop();
            if (!ok) return;
        }
        out = r;
    }
};

template <>
struct FieldCodec<Vec3> {
    static std::string kind() { return "vec3"; }
    static void read(Vec3& out, const nlohmann::json& v, LoadContext& ctx) {
        float f[3];
        if (detail::read_floats(f, v, ctx)) out = Vec3(f[0], f[1], f[2]);
    }
};

template <>
struct FieldCodec<Quat> {
    static std::string kind() { return "euler"; }
    static void read(Quat& out, const nlohmann::json& v, LoadContext& ctx) {
        float f[3];
        if (detail::read_floats(f, v, ctx)) out = euler_to_quat(Vec3(f[0], f[1], f[2]));
    }
};

template <>
struct FieldCodec<Color> {
    static std::string kind() { return "color"; }
    // [r, g, b] or [r, g, b, a], components 0..1.
    static void read(Color& out, const nlohmann::json& v, LoadContext& ctx) {
        float f[4] = {0, 0, 0, 1};
        if (detail::read_floats(f, v, ctx, true)) out = Color{f[0], f[1], f[2], f[3]};
    }
};

template <>
struct FieldCodec<Rect> {
    static std::string kind() { return "rect"; }
    static void read(Rect& out, const nlohmann::json& v, LoadContext& ctx) {
        float f[4];
        if (detail::read_floats(f, v, ctx)) out = Rect{f[0], f[1], f[2], f[3]};
    }
};

template <>
struct FieldCodec<ObjectRef> {
    static std::string kind() { return "object"; }
    static void read(ObjectRef& out, const nlohmann::json& v, LoadContext& ctx) {
        if (v.is_null()) {
            out = ObjectRef();
            return;
        }
        if (!v.is_string()) return ctx.error("expected an object path (a string) or null");
        out = ctx.resolve_object(v.get<std::string>());
    }
};

template <class T>
struct FieldCodec<Ref<T>> {
    static std::string kind() { return "component"; }
    // The path of an object that carries a component of the field's type.
    static void read(Ref<T>& out, const nlohmann::json& v, LoadContext& ctx) {
        if (v.is_null()) {
            out = Ref<T>();
            return;
        }
        if (!v.is_string()) return ctx.error("expected an object path (a string) or null");
        ObjectRef obj = ctx.resolve_object(v.get<std::string>());
        if (!obj) return;
        out = obj.get<T>();
        if (!out) ctx.error("object \"" + v.get<std::string>() + "\" has no component of the field's type");
    }
};

template <class T>
struct FieldCodec<AssetRef<T>> {
    static std::string kind() { return "asset"; }
    // A path under the assets folder, e.g. "templates/spell01.json".
    static void read(AssetRef<T>& out, const nlohmann::json& v, LoadContext& ctx) {
        if (v.is_null()) {
            out = nullptr;
            return;
        }
        if (!v.is_string()) return ctx.error("expected an asset path (a string) or null");
        out = std::static_pointer_cast<const T>(ctx.load_asset(typeid(T), v.get<std::string>()));
    }
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static std::string kind() { return "list"; }
    static void read(std::vector<T>& out, const nlohmann::json& v, LoadContext& ctx) {
        if (!v.is_array()) return ctx.error("expected an array");
        out.clear();
        out.resize(v.size());
        for (size_t i = 0; i < v.size(); ++i) {
            ctx.push(static_cast<size_t>(i));
            T item{};
            FieldCodec<T>::read(item, v[i], ctx);
            out[i] = std::move(item);
            ctx.pop();
        }
    }
};

template <class R>
concept Record = requires(FieldTable<R>& t) { R::describe(t); };

// Field table of a settings record, built once.
template <Record R>
const std::vector<FieldInfo>& record_fields() {
    static const std::vector<FieldInfo> fields = [] {
        std::vector<FieldInfo> f;
        FieldTable<R> table(f);
        R::describe(table);
        return f;
    }();
    return fields;
}

// Sets the fields named in a JSON object on `target`; an unknown key is an error naming it and the owner
// (`owner` followed by `owner_name`, joined only for the message).
inline void read_fields(void* target, const std::vector<FieldInfo>& fields, const nlohmann::json& v,
                        LoadContext& ctx, std::string_view owner, std::string_view skip_key = {},
                        std::string_view owner_name = {}) {
    if (!v.is_object()) return ctx.error("expected an object");
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (!skip_key.empty() && it.key() == skip_key) continue;
        const FieldInfo* found = nullptr;
        for (const FieldInfo& f : fields) {
            if (f.name == it.key()) {
                found = &f;
                break;
            }
        }
        ctx.push(it.key());
        if (found == nullptr) {
            ctx.error("unknown field \"" + it.key() + "\" of " + std::string(owner) + std::string(owner_name));
        } else {
            found->set(target, it.value(), ctx);
        }
        ctx.pop();
    }
}

template <Record R>
struct FieldCodec<R> {
    static std::string kind() { return "record"; }
    static void read(R& out, const nlohmann::json& v, LoadContext& ctx) {
        read_fields(&out, record_fields<R>(), v, ctx, "this settings record");
    }
};

}  // namespace platform

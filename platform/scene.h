#pragma once
// Scene objects, components, weak handles and the life cycle that calls them.
//
// Sections:
//   Handles        ObjectRef, Ref<T>: weak references with a presence test
//   Component      the base of every component and its hooks
//   Routines       timed waits resumed by the frame loop (C++20 coroutines)
//   Types          the per-type registry: factory, scene-settable fields, messages by name
//   World          the objects of the running scene and the frame order
//
// One World runs at a time. It alone decides the order of wake, enable, start, per-frame, fixed step,
// contacts, GUI passes, disable, destroy and quit; components only fill in hooks. Changes made while the
// world walks its lists (new objects, destruction, scene loads) are queued and applied at frame boundaries.

#include "platform/compat.h"
#include "platform/math.h"
#include "platform/time.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace platform {

class Component;
class World;
class TypeInfo;
struct ObjectData;
struct TriggerContact;
struct CollisionContact;
struct ControllerHit;
template <class T>
class Ref;

// ---------------------------------------------------------------------------------------------- Handles

// Slot index and generation; index starts at one so that zero can represent null.
struct Handle {
    uint32_t index = 0;
    uint32_t generation = 0;
    bool operator==(const Handle&) const = default;
    bool operator<(const Handle& o) const { return index < o.index || (index == o.index && generation < o.generation); }
};

enum class Space { self, world };

// Weak reference to a scene object. Tests false once the object is destroyed.
class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(World* world, Handle handle) : world_(world), handle_(handle) {}

    // True while the object exists.
    explicit operator bool() const { return data() != nullptr; }
    bool operator==(const ObjectRef& o) const { return handle_ == o.handle_ && (handle_.index == 0 || world_ == o.world_); }
    Handle handle() const { return handle_; }
    World* world() const { return world_; }

    // Name, tag and layer.
    const std::string& name() const;
    void set_name(std::string_view name) const;
    const std::string& tag() const;
    void set_tag(std::string_view tag) const;
    bool compare_tag(std::string_view tag) const;
    int layer() const;
    void set_layer(int layer) const;

    // The object's own active flag, and whether it and all its parents are active.
    bool active_self() const;
    bool active_in_hierarchy() const;
    // Activates or deactivates the object; components are enabled or disabled as the hierarchy changes.
    void set_active(bool active) const;

    // Hierarchy. Children are found by name among the direct children, active or not.
    ObjectRef parent() const;
    // Reparents; with `keep_world` the world placement stays, otherwise the local placement stays.
    void set_parent(ObjectRef parent, bool keep_world = true) const;
    int child_count() const;
    ObjectRef child(int index) const;
    ObjectRef find_child(std::string_view name) const;
    // The top of this object's hierarchy.
    ObjectRef root() const;

    // Local placement.
    Vec3 local_position() const;
    void set_local_position(Vec3 p) const;
    Quat local_rotation() const;
    void set_local_rotation(Quat q) const;
    Vec3 local_euler_angles() const;
    void set_local_euler_angles(Vec3 degrees) const;
    Vec3 local_scale() const;
    void set_local_scale(Vec3 s) const;

    // World placement, derived from the parents.
    Vec3 position() const;
    Vec3 position_under_parent(const ObjectData& d) const;
    void set_position(Vec3 p) const;
    Quat rotation() const;
    void set_rotation(Quat q) const;
    Vec3 euler_angles() const;
    void set_euler_angles(Vec3 degrees) const;
    Vec3 lossy_scale() const;
    Mat4 local_to_world() const;
    Mat4 world_to_local() const;

    // Local axes in world space.
    Vec3 forward() const;
    Vec3 right() const;
    Vec3 up() const;

    // Moves by a displacement given in the object's own axes or in world axes.
    void translate(Vec3 delta, Space space = Space::self) const;
    // Rotates by Euler angles (degrees) about the object's own axes or the world axes.
    void rotate(Vec3 euler_degrees, Space space = Space::self) const;
    // Rotates by an angle (degrees) about an axis given in the object's own axes or the world axes.
    void rotate(Vec3 axis, float degrees, Space space = Space::self) const;
    // Turns the object so that its forward points at a world point.
    void look_at(const Vec3& target, const Vec3& world_up = k_vec3_up) const;
    void look_at(ObjectRef target, Vec3 world_up = k_vec3_up) const;
    // Local point or direction to world and back.
    Vec3 transform_point(Vec3 p) const;
    Vec3 transform_direction(Vec3 d) const;
    Vec3 inverse_transform_point(Vec3 p) const;
    Vec3 inverse_transform_direction(Vec3 d) const;

    // Components. `get` finds the first of the type (or a subtype); `add` creates and wakes one.
    template <class T> auto get() const;
    template <class T> auto get_in_children(bool include_inactive = false) const;
    template <class T> auto add() const;
    // First component whose registered type name is `type_name`.
    Ref<Component> get_by_type_name(std::string_view type_name) const;
    // Every component of the object, in order.
    std::span<const Handle> components() const;

    // Calls the method registered as `method` on every component of the object that declares it.
    void send_message(std::string_view method) const;
    // Keeps the object (it must be a root) when another scene loads.
    void dont_destroy_on_load() const;

    ObjectData* data() const;

private:
    void change_tag(ObjectData& d, std::string_view tag) const;
    void translate_under_parent(ObjectData& d, Vec3 delta, Space space) const;
    void look_at_general(ObjectData& d, Vec3 target, Vec3 world_up) const;

    World* world_ = nullptr;
    Handle handle_;
};

// Weak reference to a component of type T. Tests false once the component is destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(World* world, Handle handle) : world_(world), handle_(handle) {}
    template <class U>
        requires std::is_base_of_v<T, U>
    Ref(const Ref<U>& o) : world_(o.world()), handle_(o.handle()) {}

    // The component, or nullptr when it no longer exists.
    T* get() const;
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return handle_ == o.handle_; }
    Handle handle() const { return handle_; }
    World* world() const { return world_; }

private:
    World* world_ = nullptr;
    Handle handle_;
};

// Holds a handle to any asset kind; assets live for the whole run in the asset cache.
template <class T>
using AssetRef = std::shared_ptr<const T>;

// -------------------------------------------------------------------------------------------- Routines

// A routine: a coroutine that a component starts and the frame loop resumes after each timed wait.
// `co_await wait_seconds(s)` suspends until `s` game seconds have passed (checked after the per-frame calls).
class Routine {
public:
    struct promise_type {
        double wake_time = 0.0;
        World* world = nullptr;
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { throw; }
    };
    Routine() = default;
    explicit Routine(std::coroutine_handle<promise_type> h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();
    std::coroutine_handle<promise_type> release() { return std::exchange(handle_, {}); }

private:
    std::coroutine_handle<promise_type> handle_;
};

// Awaitable of a timed wait in game seconds.
struct WaitSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const noexcept;
    void await_resume() const noexcept {}
};
inline WaitSeconds wait_seconds(float seconds) { return WaitSeconds{seconds}; }

// ------------------------------------------------------------------------------------------- Component

// Components taken from the slabs so far (the general heap counts the rest); allocation checks add it to
// the heap's count.
uint64_t component_blocks_taken();

// Base of every component. The engine calls the hooks at fixed moments; game code overrides what it needs.
class Component {
public:
    virtual ~Component() = default;

    // Components come from slabs of their size (component_memory.cpp), so that the many small components
    // a frame walks lie together in memory rather than among the scene's strings and lists.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
    static void* operator new(std::size_t size, std::align_val_t align) { return ::operator new(size, align); }
    static void operator delete(void* p, std::size_t /*size*/, std::align_val_t align) noexcept {
        ::operator delete(p, align);  // the unsized form: not every compiler declares the sized one
    }

    // Called once when the object first becomes active in the hierarchy (or at once if it is).
    virtual void awake() {}
    // Called each time the component becomes enabled on an active object.
    virtual void on_enable() {}
    // Called once before the component's first fixed step or frame.
    virtual void start() {}
    // Called every frame while enabled on an active object.
    virtual void update() {}
    // Called every fixed step (0.02 s) while enabled on an active object.
    virtual void fixed_update() {}
    // Trigger contact begins (this or the other collider is a trigger).
    virtual void on_trigger_enter(const TriggerContact&) {}
    // Contact report of a rigid body, after each physics step while it touches something.
    virtual void on_collision_stay(const CollisionContact&) {}
    // The character mover hit something during a move, reported inside the move.
    virtual void on_controller_collider_hit(const ControllerHit&) {}
    // Called on every immediate-mode GUI pass while enabled on an active object.
    virtual void on_gui() {}
    // Called when the component stops being enabled on an active object (also before destruction).
    virtual void on_disable() {}
    // Called when the component is destroyed, if it was woken.
    virtual void on_destroy() {}
    // Called when the application quits.
    virtual void on_application_quit() {}

    // The object this component belongs to.
    ObjectRef object() const { return ObjectRef(world_, object_); }
    // The world that owns it.
    World& world() const { return *world_; }
    Handle handle() const { return handle_; }
    // The registered type name ("PlayerController" ...).
    const std::string& type_name() const;
    const TypeInfo& type() const { return *type_; }

    // Behaviour components do per-frame or GUI work and are switched on and off by game code; types that
    // only hand their data to an engine service (colliders, the mover, rigid bodies, renderers) are not,
    // and say so by hiding this constant with `static constexpr bool behaviour = false;`.
    static constexpr bool behaviour = true;
    bool is_behaviour() const;

    // The enabled flag; enabling or disabling calls on_enable / on_disable when the object is active.
    bool enabled() const { return enabled_; }
    void set_enabled(bool enabled);
    bool is_active_and_enabled() const;

    // A weak reference to this component.
    template <class T> Ref<T> self() const { return Ref<T>(world_, handle_); }

    // Starts a routine owned by this component; it runs at once up to its first wait.
    void start_routine(Routine routine);
    // Stops every routine of this component.
    void stop_all_routines();

    // Scene services, for readable game code.
    ObjectRef find(std::string_view name) const;
    float delta_time() const;
    float time() const;

private:
    friend class World;
    World* world_ = nullptr;
    const TypeInfo* type_ = nullptr;
    Handle handle_;
    Handle object_;
    uint64_t sequence_ = 0;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool live_ = false;  // currently enabled on an active object (on_enable called, on_disable not yet)
};

// ----------------------------------------------------------------------------------------------- Types

class LoadContext;

// One scene-settable field of a component type (or of a settings record inside it).
struct FieldInfo {
    std::string name;
    std::string kind;  // "bool", "int", "float", "string", "vec3", "color", "object", "component", "asset", "list", "record" ...
    // Sets the field of the component at `target` from a JSON value; reports errors through the context.
    std::function<void(void* target, const nlohmann::json& value, LoadContext& ctx)> set;
};

// How each field type is read from a scene file. Specialised for every supported field type.
template <class F, class Enable = void>
struct FieldCodec;

// A registered component type: name, factory, scene fields and methods callable by name.
class TypeInfo {
public:
    std::string name;
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<Component>()> create;
    std::vector<FieldInfo> fields;
    std::unordered_map<std::string, std::function<void(Component&)>> methods;
    // Types this one derives from, for `get<Base>()` lookups.
    std::vector<std::type_index> bases;
    // A behaviour component (Component::behaviour of the type).
    bool behaviour = true;
    // Whether the type has per-frame or fixed-step work of its own; types without it are left out of
    // the frame's call lists.
    bool has_update = true;
    bool has_fixed_update = true;

    const FieldInfo* find_field(std::string_view field) const;
    const std::function<void(Component&)>* find_method(std::string_view method) const;
};

// Builds the field table of a component type or a settings record R.
template <class R>
class FieldTable {
public:
    explicit FieldTable(std::vector<FieldInfo>& fields) : fields_(fields) {}
    // Declares a scene-settable field by its scene name.
    template <class F>
    FieldTable& field(std::string name, F R::*member) {
        fields_.push_back(FieldInfo{std::move(name), FieldCodec<F>::kind(),
                                    [member](void* target, const nlohmann::json& value, LoadContext& ctx) {
                                        FieldCodec<F>::read(static_cast<R*>(target)->*member, value, ctx);
                                    }});
        return *this;
    }

protected:
    std::vector<FieldInfo>& fields_;
};

// Builds the description of component type T: fields, methods by name, base types.
template <class T>
class TypeBuilder : public FieldTable<T> {
public:
    explicit TypeBuilder(TypeInfo& info) : FieldTable<T>(info.fields), info_(info) {}
    // Registers a method callable by name (messages, retained-UI button handlers).
    TypeBuilder& method(std::string name, void (T::*m)()) {
        info_.methods[std::move(name)] = [m](Component& c) { (static_cast<T&>(c).*m)(); };
        return *this;
    }
    template <class F>
    TypeBuilder& field(std::string name, F T::*member) {
        FieldTable<T>::field(std::move(name), member);
        return *this;
    }
    // Declares that T derives from the registered component type B.
    template <class B>
    TypeBuilder& base() {
        info_.bases.push_back(typeid(B));
        return *this;
    }

private:
    TypeInfo& info_;
};

// The registry of component types. Each type is added once by the app with its name.
class TypeRegistry {
public:
    // Adds T under `name`; T::describe(TypeBuilder<T>&) declares its fields and methods when present.
    template <class T>
    TypeInfo& add(std::string name);
    // The type of that name, or nullptr.
    const TypeInfo* find(std::string_view name) const;
    const TypeInfo* find(std::type_index type) const;
    // Every registered type, in order of registration.
    std::vector<const TypeInfo*> all() const;

private:
    std::vector<std::unique_ptr<TypeInfo>> types_;
};

// ------------------------------------------------------------------------------------------------ World

// An engine service that takes part in the frame (physics, GUI, audio, render ...).
class Service {
public:
    virtual ~Service() = default;
    // Before the fixed-step callbacks of one step.
    virtual void before_fixed_step(World&) {}
    // After the fixed-step callbacks of one step: the physics step and its reports.
    virtual void after_fixed_step(World&, float /*step*/) {}
    // After the routines and destructions of a frame: GUI passes.
    virtual void gui_passes(World&) {}
    // A component is about to be destroyed.
    virtual void on_component_destroyed(World&, Component&) {}
    // The objects of a scene are being unloaded.
    virtual void on_scene_unload(World&) {}
};

struct Services;

// The components that take part in one hook of the frame (per-frame or fixed step): live, started and of
// a type with work there, in sequence order. A walk may change the list: a removed entry is cleared and
// skipped, an entry added after the one being called is called in the same walk, one added before it is
// not; cleared entries are dropped by compact() at frame boundaries.
class CallList {
public:
    void insert(Component& c, uint64_t sequence);
    void remove(uint64_t sequence);
    void compact();
    void reserve(size_t n) {
        components_.reserve(n);
        sequences_.reserve(n);
        late_.reserve(16);
    }
    template <class Fn> void walk(Fn&& fn);

private:
    struct Entry {
        uint64_t sequence;
        Component* component;
    };
    // The place of `sequence` in the list, or of the first entry after it.
    size_t find(uint64_t sequence) const;
    void insert_at(size_t at, const Entry& e);
    // Puts the entries added during the call of entry `current` in their places; returns where that
    // entry is now.
    size_t merge_late(size_t current);

    // Side by side: the walk reads only the components, a dense run of pointers.
    std::vector<Component*> components_;  // nullptr: removed, dropped at the next compact()
    std::vector<uint64_t> sequences_;     // ascending
    std::vector<Entry> late_;             // added during a walk, in the order added
    bool walking_ = false;
    bool holes_ = false;
};

// Internal record of a scene object. The fields read on every placement and lookup come first, so that
// they lie close together.
struct ObjectData {
    uint32_t generation = 0;
    bool used = false;
    bool active_self = true;
    bool active_in_hierarchy = true;
    bool awoken = false;
    Handle parent;
    Vec3 local_position{0.0f};
    Quat local_rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 local_scale{1.0f};
    std::string tag = "Untagged";
    std::string name;
    int layer = 0;
    bool keep_on_load = false;
    bool destroying = false;
    std::vector<Handle> children;
    std::vector<Handle> components;
    uint64_t sequence = 0;
    uint32_t name_slot = 0;  // its place among the objects of its name in the world's name index
    std::string template_path;  // the template it was made from, if any
};

// The objects of the running scene, their components and the frame order.
class World {
public:
    explicit World(const TypeRegistry& types);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    const TypeRegistry& types() const { return types_; }

    // Engine services the game reaches through its world. Set by the app before the first frame.
    Services& services() { return *services_; }
    const Services& services() const { return *services_; }
    // Services that take part in the frame, called in the order added.
    void add_service(Service* service);

    // --- objects
    // Creates an empty object at the root (or under `parent`), active; it wakes at once when active.
    ObjectRef create_object(std::string_view name, ObjectRef parent = {});
    // Creates an object that is not yet woken: the loader fills it and calls wake_new().
    ObjectRef create_object_unwoken(std::string_view name, ObjectRef parent, bool active);
    // Adds a component of a registered type without waking it (the loader sets fields first).
    Component* add_component_unwoken(ObjectRef object, const TypeInfo& type);
    // Wakes an object tree made with the unwoken calls: wake then enable per component, in tree order.
    void wake_new(ObjectRef root);
    // Adds a component of type T and wakes it when the object is active.
    template <class T> Ref<T> add_component(ObjectRef object);
    // Adds a component by registered type name (nullptr handle when unknown).
    Ref<Component> add_component(ObjectRef object, const TypeInfo& type);

    // First active object of that name, in scene order.
    ObjectRef find(std::string_view name) const;
    // Every active object with that tag, in scene order.
    std::vector<ObjectRef> find_with_tag(std::string_view tag) const;
    // The same into a caller's vector (cleared first), so per-frame searches need not allocate.
    void find_with_tag(std::string_view tag, std::vector<ObjectRef>& out) const;
    // Root objects in scene order.
    std::vector<ObjectRef> roots() const;
    // Every live object in creation order.
    std::vector<ObjectRef> all_objects() const;

    // Destroys an object with its children, or a component, at the end of the frame in which `delay`
    // game seconds have passed (0: this frame). Until then it still exists.
    void destroy(ObjectRef object, float delay = 0.0f);
    void destroy(const Component& component, float delay = 0.0f);
    // Destroys at once (used by scene unload and tests).
    void destroy_immediate(ObjectRef object);

    // --- components
    Component* component(Handle h) const;
    template <class T> T* component_as(Handle h) const;

    // --- time and frame
    const Time& time() const { return *time_; }
    // Runs one frame of `wall_dt` seconds (clamped to 1/3 s): input is already fed by the caller.
    void frame(double wall_dt);
    // Quit: every component's quit callback, then disables them.
    void quit();
    bool quit_requested() const { return quit_requested_; }
    void request_quit() { quit_requested_ = true; }
    int frame_number() const;

    // Called by the scene manager when a load request takes effect: every object not kept is destroyed.
    void unload_scene();
    // Starts a routine for a component (used by Component::start_routine).
    void start_routine(Component& owner, Routine routine);
    void stop_routines(const Component& owner);
    void step_fixed_for_tests(int steps);

    // Hook called at step 9 of the frame: the scene manager loads a requested scene.
    std::function<void(World&)> end_of_frame;
    // Hook called at the start of each frame after input (retained-UI pointer events).
    std::function<void(World&)> before_frame;

    // Calls `fn` for each live component that is enabled on an active object, in sequence order.
    template <class Fn> void for_each_live(Fn&& fn);

    // Internal: object slot lookup.
    ObjectData* object_data(Handle h) const;
    void refresh_active(Handle h);
    void mark_hierarchy_changed() { ++hierarchy_version_; }

private:
    friend class ObjectRef;
    friend class Component;
    struct RoutineEntry {
        Handle owner;
        std::coroutine_handle<Routine::promise_type> handle;
    };
    struct PendingDestroy {
        Handle object;     // either an object ...
        Handle component;  // ... or a component
        double due;
    };

    Handle new_object_slot();
    Handle new_component_slot(std::unique_ptr<Component> c);
    void wake_object(Handle h);
    void set_live(Component& c, bool live);
    void index_name(Handle h);
    void unindex_name(Handle h);
    bool visible(const ObjectData& d) const;
    void rank_scene_order() const;
    void join_call_lists(Component& c);
    void leave_call_lists(const Component& c);
    void propagate_active(Handle h, bool parent_active);
    void destroy_object_now(Handle h);
    void destroy_component_now(Handle h);
    void run_starts();
    void run_fixed_steps(int steps);
    void run_updates();
    void run_routines();
    void run_destructions();
    void compact_live();
    void resume(RoutineEntry& r);

    const TypeRegistry& types_;
    std::unique_ptr<Services> services_;
    std::vector<Service*> frame_services_;
    std::vector<ObjectData> objects_;       // slot 0 unused
    std::vector<uint32_t> free_objects_;
    std::vector<std::unique_ptr<Component>> components_;  // slot 0 unused
    std::vector<uint32_t> component_generations_;
    std::vector<uint32_t> free_components_;
    std::vector<Handle> roots_;
    std::vector<Component*> ordered_;       // every component in sequence order (nulls removed at frame end)
    CallList updates_;                      // per-frame work
    CallList fixed_updates_;                // fixed-step work
    std::vector<Handle> pending_starts_;   // became live before their start ran
    std::vector<Handle> starting_;         // the batch being started this frame
    std::vector<RoutineEntry> routines_;
    std::vector<RoutineEntry> new_routines_;
    std::vector<PendingDestroy> pending_destroy_;
    std::vector<Handle> due_objects_;
    std::vector<Handle> due_components_;
    uint64_t next_sequence_ = 1;
    uint64_t hierarchy_version_ = 0;
    // Every object by name, active or not, so that find() need not walk the scene; and each slot's rank
    // in scene order, worked out again when the hierarchy has changed and a name has several objects.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::vector<Handle>, TextHash, std::equal_to<>> by_name_;
    mutable std::vector<uint32_t> scene_ranks_;
    mutable std::vector<Handle> rank_stack_;
    mutable uint64_t ranks_version_ = ~uint64_t{0};
    bool ordered_dirty_ = false;
    bool quit_requested_ = false;
    bool in_routines_ = false;
    std::unique_ptr<Clock> clock_;
    std::unique_ptr<Time> time_;
};

// ---------------------------------------------------------------------------------------- Definitions

// Inlined: it sits on every path from a handle to its object.
// A slot's generation is odd while it holds an object and even once freed (making and freeing each count
// it up), so the generation of a handle, which the world made for a live object, matches only that object.
// The bound is tested in bytes: the offset of the slot is needed anyway, and the count of records would
// cost a division by the record's size.
[[gnu::always_inline]] inline ObjectData* World::object_data(Handle h) const {
    const size_t offset = static_cast<size_t>(h.index) * sizeof(ObjectData);
    const size_t bytes = static_cast<size_t>(reinterpret_cast<const char*>(objects_.data() + objects_.size()) -
                                             reinterpret_cast<const char*>(objects_.data()));
    if (h.index == 0 || offset >= bytes) return nullptr;
    ObjectData& d = const_cast<ObjectData&>(objects_[h.index]);
    return d.generation == h.generation ? &d : nullptr;
}

inline Component* World::component(Handle h) const {
    if (h.index == 0 || h.index >= components_.size()) return nullptr;
    if (component_generations_[h.index] != h.generation) return nullptr;
    return components_[h.index].get();
}

inline float Component::delta_time() const { return world_->time().delta_time(); }
inline float Component::time() const { return static_cast<float>(world_->time().time()); }

[[gnu::always_inline]] inline ObjectData* ObjectRef::data() const { return world_ != nullptr ? world_->object_data(handle_) : nullptr; }

// Equality of two short texts (tags are set and compared every frame) without a library call.
inline bool same_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// Tags are set every frame, nearly always to the tag they have: that test is inline, the change is not.
inline void ObjectRef::set_tag(std::string_view tag) const {
    ObjectData* d = data();
    if (d != nullptr && !same_text(d->tag, tag)) change_tag(*d, tag);
}

// A root's position is its local one; that case, the common one, is kept inline.
inline Vec3 ObjectRef::position() const {
    const ObjectData* d = data();
    if (d == nullptr) return k_vec3_zero;
    return d->parent.index == 0 ? d->local_position : position_under_parent(*d);
}

// A root moves in its own space, the common case of a running character, kept inline so that the caller's
// rotation and position stay in registers.
inline void ObjectRef::translate(Vec3 delta, Space space) const {
    ObjectData* d = data();
    if (d == nullptr) return;
    if (d->parent.index != 0) {
        translate_under_parent(*d, delta, space);
        return;
    }
    d->local_position = d->local_position + (space == Space::self ? rotate_vector(d->local_rotation, delta) : delta);
}

// A root looking at a point with the world's up, inline for the same reason; the direction is built
// component by component (as one vector it went through the stack in halves that a whole read waited for).
inline void ObjectRef::look_at(const Vec3& target, const Vec3& world_up) const {
    ObjectData* d = data();
    if (d == nullptr) return;
    if (d->parent.index != 0 || !(world_up == k_vec3_up)) {
        look_at_general(*d, target, world_up);
        return;
    }
    const float x = target.x - d->local_position.x;
    const float y = target.y - d->local_position.y;
    const float z = target.z - d->local_position.z;
    if (x * x + y * y + z * z < 1e-12f) return;
    // A unit rotation, which a root takes as it is.
    d->local_rotation = look_rotation_world_up(x, y, z);
}

template <class Fn>
void CallList::walk(Fn&& fn) {
    walking_ = true;
    Component* const* components = components_.data();
    size_t n = components_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = components[i];
        if (c == nullptr) continue;
        fn(*c);
        if (!late_.empty()) [[unlikely]] {
            i = merge_late(i);
            components = components_.data();
            n = components_.size();
        }
    }
    walking_ = false;
}

template <class T>
T* Ref<T>::get() const {
    if (world_ == nullptr || handle_.index == 0) return nullptr;
    Component* c = world_->component(handle_);
    return c ? dynamic_cast<T*>(c) : nullptr;
}

template <class T>
T* World::component_as(Handle h) const {
    Component* c = component(h);
    return c ? dynamic_cast<T*>(c) : nullptr;
}

template <class T>
auto ObjectRef::get() const {
    ObjectData* d = data();
    if (d != nullptr) {
        for (Handle h : d->components) {
            if (T* c = world_->component_as<T>(h)) return Ref<T>(world_, h);
        }
    }
    return Ref<T>();
}

template <class T>
auto ObjectRef::get_in_children(bool include_inactive) const {
    ObjectData* d = data();
    if (d == nullptr || (!include_inactive && !d->active_in_hierarchy)) return Ref<T>();
    if (auto own = get<T>()) return own;
    for (Handle child : d->children) {
        if (auto found = ObjectRef(world_, child).get_in_children<T>(include_inactive)) return found;
    }
    return Ref<T>();
}

template <class T>
auto ObjectRef::add() const {
    return world_->add_component<T>(*this);
}

template <class T>
Ref<T> World::add_component(ObjectRef object) {
    const TypeInfo* info = types_.find(std::type_index(typeid(T)));
    if (info == nullptr) return Ref<T>();
    Ref<Component> c = add_component(object, *info);
    return Ref<T>(this, c.handle());
}

template <class Fn>
void World::for_each_live(Fn&& fn) {
    const size_t n = ordered_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = ordered_[i];
        if (c != nullptr && c->live_ && c->started_) fn(*c);
    }
}

template <class T>
concept Describable = requires(TypeBuilder<T>& b) { T::describe(b); };

template <class T>
TypeInfo& TypeRegistry::add(std::string name) {
    auto info = std::make_unique<TypeInfo>();
    info->name = std::move(name);
    info->type = typeid(T);
    info->create = [] { return std::make_unique<T>(); };
    info->behaviour = T::behaviour;
    // A type that declares no hook of its own names the base's member here.
    if constexpr (requires { &T::update; }) {
        info->has_update = !std::is_same_v<decltype(&T::update), void (Component::*)()>;
    }
    if constexpr (requires { &T::fixed_update; }) {
        info->has_fixed_update = !std::is_same_v<decltype(&T::fixed_update), void (Component::*)()>;
    }
    if constexpr (Describable<T>) {
        TypeBuilder<T> builder(*info);
        T::describe(builder);
    }
    types_.push_back(std::move(info));
    return *types_.back();
}

}  // namespace platform

#include "platform/fields.h"

// Scene objects, components and the frame order.
//
// Sections: handles and hierarchy, placement, components and messages, routines, the world's slots,
// waking and enabling, destruction, the frame, quit and unload.

#include "platform/scene.h"

#include "platform/services.h"
#include "platform/time.h"
#include "platform/trace.h"

#include <algorithm>
#include <cassert>

namespace platform {

namespace {
// Shared empty string that the name, tag and type name getters return by reference when there is
// no record to read from, so they never hand out a reference to a temporary.
const std::string k_empty;

// Does nothing without an enabled trace. By then the caller has already built the JSON fields, so
// most callers test tracing() first and pay for them only when they will be recorded.
void trace_event(World& world, std::string_view event, nlohmann::ordered_json fields) {
    Trace* trace = world.services().trace;
    if (trace != nullptr && trace->enabled()) trace->record(event, std::move(fields));
}

bool tracing(const World& world) {
    const Trace* trace = world.services().trace;
    return trace != nullptr && trace->enabled();
}
}  // namespace

// ------------------------------------------------------------------------------- handles and hierarchy

const std::string& ObjectRef::name() const {
    // Every accessor here resolves the record anew and falls back to a neutral value when there is
    // none: an empty name, layer 0, identity rotation, scale one. Setters then do nothing.
    ObjectData* d = data();
    return d ? d->name : k_empty;
}

// The order matters: unindex_name finds the object's list through d->name, so it has to run while
// the old name is still stored, and index_name only after the new one is. An unchanged name
// returns early and leaves the index alone.
void ObjectRef::set_name(std::string_view name) const {
    ObjectData* d = data();
    if (d == nullptr || d->name == name) return;
    world_->unindex_name(handle_);
    d->name = std::string(name);
    world_->index_name(handle_);
}

const std::string& ObjectRef::tag() const {
    ObjectData* d = data();
    return d ? d->tag : k_empty;
}

// The change of a tag, apart from the test whether it changes at all (which runs every frame).
void ObjectRef::change_tag(ObjectData& d, std::string_view tag) const {
    d.tag = std::string(tag);
    if (tracing(*world_)) trace_event(*world_, "tag", {{"object", d.name}, {"tag", d.tag}});
}

bool ObjectRef::compare_tag(std::string_view tag) const {
    ObjectData* d = data();
    return d != nullptr && same_text(d->tag, tag);
}

int ObjectRef::layer() const {
    ObjectData* d = data();
    return d ? d->layer : 0;
}

void ObjectRef::set_layer(int layer) const {
    // Layers are held to 0..31: 40 is stored as 31 and -1 as 0.
    if (ObjectData* d = data()) d->layer = std::clamp(layer, 0, 31);
}

bool ObjectRef::active_self() const {
    ObjectData* d = data();
    return d != nullptr && d->active_self;
}

bool ObjectRef::active_in_hierarchy() const {
    ObjectData* d = data();
    return d != nullptr && d->active_in_hierarchy;
}

// Changes only the object's own flag; refresh_active then works out the effective state for it and
// its descendants and makes the callbacks. Under an inactive parent the flag is stored but the
// object stays inactive until the parent comes back.
void ObjectRef::set_active(bool active) const {
    ObjectData* d = data();
    if (d == nullptr || d->active_self == active) return;
    d->active_self = active;
    if (tracing(*world_)) trace_event(*world_, "active", {{"object", d->name}, {"active", active}});
    world_->refresh_active(handle_);
}

ObjectRef ObjectRef::parent() const {
    ObjectData* d = data();
    return d ? ObjectRef(world_, d->parent) : ObjectRef();
}

int ObjectRef::child_count() const {
    ObjectData* d = data();
    return d ? static_cast<int>(d->children.size()) : 0;
}

ObjectRef ObjectRef::child(int index) const {
    ObjectData* d = data();
    if (d == nullptr || index < 0 || index >= static_cast<int>(d->children.size())) return {};
    return ObjectRef(world_, d->children[static_cast<size_t>(index)]);
}

// Looks at direct children only, in child order, and returns the first match whether it is active
// or not.
ObjectRef ObjectRef::find_child(std::string_view name) const {
    ObjectData* d = data();
    if (d == nullptr) return {};
    for (Handle c : d->children) {
        ObjectData* cd = world_->object_data(c);
        if (cd != nullptr && cd->name == name) return ObjectRef(world_, c);
    }
    return {};
}

ObjectRef ObjectRef::root() const {
    ObjectRef r = *this;
    while (r.parent()) r = r.parent();
    return r;
}

// Moves the object to the end of the new parent's children, or of the roots when the parent is
// empty. Setting the parent it already has therefore still makes it the last sibling. Without
// keep_world the local values stay as they are, so the object may jump in the world.
void ObjectRef::set_parent(ObjectRef parent, bool keep_world) const {
    ObjectData* d = data();
    if (d == nullptr) return;
    // Refuse cycles: the new parent must not be this object or one of its descendants.
    for (ObjectRef p = parent; p; p = p.parent()) {
        if (p == *this) return;
    }
    // Read before the link changes, because all three are computed through the current chain of
    // parents.
    const Vec3 world_pos = position();
    const Quat world_rot = rotation();
    const Vec3 world_scale = lossy_scale();
    if (ObjectData* old = world_->object_data(d->parent)) {
        std::erase(old->children, handle_);
    } else {
        std::erase(world_->roots_, handle_);
    }
    // From here on set_position and set_rotation below convert against the new parent, which is
    // why they come after the relinking.
    d->parent = parent ? parent.handle() : Handle{};
    if (ObjectData* np = parent.data()) {
        np->children.push_back(handle_);
    } else {
        world_->roots_.push_back(handle_);
    }
    if (keep_world) {
        set_position(world_pos);
        set_rotation(world_rot);
        // The local scale is the world scale divided by the parent's, axis by axis: world 6 under
        // a parent of 2 gives 3. An axis where the parent's scale is 0 cannot be divided, so it
        // takes the world value.
        const Vec3 ps = parent ? parent.lossy_scale() : k_vec3_one;
        d->local_scale = Vec3(ps.x != 0 ? world_scale.x / ps.x : world_scale.x,
                              ps.y != 0 ? world_scale.y / ps.y : world_scale.y,
                              ps.z != 0 ? world_scale.z / ps.z : world_scale.z);
    }
    // Sibling order and depth changed, so the cached scene ranks used by World::find no longer
    // hold.
    world_->mark_hierarchy_changed();
    // Last, because it can run awake, on_enable and on_disable handlers, which should see the
    // object fully linked and placed.
    world_->refresh_active(handle_);
}

// ------------------------------------------------------------------------------------------- placement
//
// The world placement helpers take the object's record, resolved once per call, and walk the parents'
// records directly.

namespace {

// Walks from the object up to its root, multiplying each parent's rotation on the left, so the
// object's own rotation is applied first and the root's last.
[[gnu::always_inline]] inline Quat world_rotation(const World& w, const ObjectData& d) {
    Quat q = d.local_rotation;
    for (const ObjectData* p = w.object_data(d.parent); p != nullptr; p = w.object_data(p->parent)) {
        q = p->local_rotation * q;
    }
    return q;
}

// A point given in the space of `d` (nullptr: the world) in world space.
[[gnu::always_inline]] inline Vec3 point_to_world(const World& w, const ObjectData* d, Vec3 p) {
    // One level applies scale, then rotation, then position. For a parent at x = 10 with scale 2
    // and no rotation, local x = 2 becomes 10 + 2 * 2 = 14.
    for (; d != nullptr; d = w.object_data(d->parent)) p = d->local_position + d->local_rotation * (d->local_scale * p);
    return p;
}

// A world point in the space of `d`; the parents' spaces are undone first.
Vec3 point_to_local(const World& w, const ObjectData& d, Vec3 p) {
    // The recursion goes up to the root before anything is undone, so the outermost space is
    // removed first, the reverse of point_to_world.
    if (const ObjectData* parent = w.object_data(d.parent)) p = point_to_local(w, *parent, p);
    // Undoes one level in the opposite order: position, rotation, then scale. With a parent at x =
    // 10 and scale 2, world x = 14 gives (14 - 10) / 2 = 2.
    const Vec3 unrotated = glm::inverse(d.local_rotation) * (p - d.local_position);
    const Vec3 s = d.local_scale;
    // An axis with scale 0 has no inverse; it yields 0 instead of an infinity or NaN.
    return Vec3(s.x != 0 ? unrotated.x / s.x : 0, s.y != 0 ? unrotated.y / s.y : 0, s.z != 0 ? unrotated.z / s.z : 0);
}

// The object's own rotation and scale play no part in where it is, so the walk starts at the
// parent with local_position as the point.
[[gnu::always_inline]] inline Vec3 world_position(const World& w, const ObjectData& d) {
    const ObjectData* parent = w.object_data(d.parent);
    return parent != nullptr ? point_to_world(w, parent, d.local_position) : d.local_position;
}

// The stored position is relative to the parent, so the target is brought into the parent's space,
// not into that of the object itself. A root stores it unchanged.
[[gnu::always_inline]] inline void set_world_position(const World& w, ObjectData& d, Vec3 pos) {
    const ObjectData* parent = w.object_data(d.parent);
    d.local_position = parent != nullptr ? point_to_local(w, *parent, pos) : pos;
}

// Solves parent * local = q for local. With a parent turned 90 degrees about an axis and a wanted
// 120 about the same axis, the local rotation is 30. Normalising keeps rounding errors from
// building up over repeated calls.
void set_world_rotation(const World& w, ObjectData& d, Quat q) {
    const ObjectData* parent = w.object_data(d.parent);
    d.local_rotation = glm::normalize(parent != nullptr ? glm::inverse(world_rotation(w, *parent)) * q : q);
}

// The same for a unit rotation, which a root takes as it is.
[[gnu::always_inline]] inline void set_world_rotation_unit(const World& w, ObjectData& d, Quat q) {
    const ObjectData* parent = w.object_data(d.parent);
    // Under a parent the product is still normalised, since multiplying several rotations adds
    // rounding error; only a root skips it, so the caller must pass a unit quaternion.
    d.local_rotation = parent != nullptr ? glm::normalize(glm::inverse(world_rotation(w, *parent)) * q) : q;
}

}  // namespace

Vec3 ObjectRef::local_position() const {
    ObjectData* d = data();
    return d ? d->local_position : k_vec3_zero;
}
void ObjectRef::set_local_position(Vec3 p) const {
    if (ObjectData* d = data()) d->local_position = p;
}
Quat ObjectRef::local_rotation() const {
    ObjectData* d = data();
    return d ? d->local_rotation : k_quat_identity;
}
void ObjectRef::set_local_rotation(Quat q) const {
    // Normalised on the way in, because the placement helpers use the stored value as a pure
    // rotation.
    if (ObjectData* d = data()) d->local_rotation = glm::normalize(q);
}
Vec3 ObjectRef::local_euler_angles() const { return quat_to_euler(local_rotation()); }
void ObjectRef::set_local_euler_angles(Vec3 degrees) const { set_local_rotation(euler_to_quat(degrees)); }
Vec3 ObjectRef::local_scale() const {
    ObjectData* d = data();
    return d ? d->local_scale : k_vec3_one;
}
void ObjectRef::set_local_scale(Vec3 s) const {
    if (ObjectData* d = data()) d->local_scale = s;
}

Vec3 ObjectRef::position_under_parent(const ObjectData& d) const { return world_position(*world_, d); }

void ObjectRef::set_position(Vec3 pos) const {
    if (ObjectData* d = data()) set_world_position(*world_, *d, pos);
}

Quat ObjectRef::rotation() const {
    const ObjectData* d = data();
    return d ? world_rotation(*world_, *d) : k_quat_identity;
}

void ObjectRef::set_rotation(Quat q) const {
    if (ObjectData* d = data()) set_world_rotation(*world_, *d, q);
}

Vec3 ObjectRef::euler_angles() const { return quat_to_euler(rotation()); }
void ObjectRef::set_euler_angles(Vec3 degrees) const { set_rotation(euler_to_quat(degrees)); }

// Multiplies the scales up the chain axis by axis and ignores the rotations between them: a child
// of (3, 1, 1) under a parent of (2, 1, 1) gives (6, 1, 1) however either is turned.
Vec3 ObjectRef::lossy_scale() const {
    ObjectData* d = data();
    if (d == nullptr) return k_vec3_one;
    Vec3 s = d->local_scale;
    for (ObjectData* p = world_->object_data(d->parent); p != nullptr; p = world_->object_data(p->parent)) {
        s *= p->local_scale;
    }
    return s;
}

Mat4 ObjectRef::local_to_world() const {
    ObjectData* d = data();
    if (d == nullptr) return Mat4(1.0f);
    // Scale is applied first, then rotation, then translation, the same order as in
    // point_to_world, so the matrix and the point helpers agree.
    Mat4 m = glm::translate(Mat4(1.0f), d->local_position) * glm::mat4_cast(d->local_rotation) *
             glm::scale(Mat4(1.0f), d->local_scale);
    ObjectRef p(world_, d->parent);
    // The parent's matrix goes on the left, and the recursion ends at a root, whose parent
    // reference is empty.
    return p ? p.local_to_world() * m : m;
}

Mat4 ObjectRef::world_to_local() const { return glm::inverse(local_to_world()); }

Vec3 ObjectRef::forward() const { return rotation() * k_vec3_forward; }
Vec3 ObjectRef::right() const { return rotation() * k_vec3_right; }
Vec3 ObjectRef::up() const { return rotation() * k_vec3_up; }

void ObjectRef::translate_under_parent(ObjectData& d, Vec3 delta, Space space) const {
    // A delta in self space is turned by the object's world rotation but not scaled, so moving by
    // 1 along its own axis covers one world unit even under a scaled parent.
    const Vec3 world_delta = space == Space::self ? rotate_vector(world_rotation(*world_, d), delta) : delta;
    set_world_position(*world_, d, world_position(*world_, d) + world_delta);
}

void ObjectRef::rotate(Vec3 euler_degrees, Space space) const {
    ObjectData* d = data();
    if (d == nullptr) return;
    const Quat r = euler_to_quat(euler_degrees);
    if (space == Space::self) {
        // Multiplying on the right turns about the object's own axes, so the local rotation is
        // enough and no parent needs to be read.
        d->local_rotation = glm::normalize(d->local_rotation * r);
    } else {
        // Multiplying on the left turns about the world axes; this needs the full world rotation,
        // which is then converted back to the parent's space.
        set_world_rotation(*world_, *d, r * world_rotation(*world_, *d));
    }
}

void ObjectRef::rotate(Vec3 axis, float degrees, Space space) const {
    ObjectData* d = data();
    if (d == nullptr) return;
    const Quat r = angle_axis(degrees, axis);
    if (space == Space::self) {
        d->local_rotation = glm::normalize(d->local_rotation * r);
    } else {
        set_world_rotation(*world_, *d, r * world_rotation(*world_, *d));
    }
}

void ObjectRef::look_at_general(ObjectData& d, Vec3 target, Vec3 world_up) const {
    const Vec3 dir = target - world_position(*world_, d);
    // The limit is on the squared length, so a target closer than about 1e-6 units gives no usable
    // direction and the rotation stays as it was.
    if (sqr_magnitude(dir) < 1e-12f) return;
    // look_rotation gives a unit rotation: no second normalisation at a root.
    set_world_rotation_unit(*world_, d, look_rotation(dir, world_up));
}

void ObjectRef::look_at(ObjectRef target, Vec3 world_up) const {
    if (target) look_at(target.position(), world_up);
}

Vec3 ObjectRef::transform_point(Vec3 p) const {
    const ObjectData* d = data();
    return d ? point_to_world(*world_, d, p) : p;
}

// Only the rotation is applied, so unlike transform_point the result keeps the vector's length and
// ignores position and scale.
Vec3 ObjectRef::transform_direction(Vec3 dir) const { return rotation() * dir; }

Vec3 ObjectRef::inverse_transform_point(Vec3 p) const {
    const ObjectData* d = data();
    return d ? point_to_local(*world_, *d, p) : p;
}

Vec3 ObjectRef::inverse_transform_direction(Vec3 dir) const { return glm::inverse(rotation()) * dir; }

// -------------------------------------------------------------------------- components and messages

Ref<Component> ObjectRef::get_by_type_name(std::string_view type_name) const {
    ObjectData* d = data();
    if (d == nullptr) return {};
    for (Handle h : d->components) {
        Component* c = world_->component(h);
        if (c != nullptr && c->type_name() == type_name) return Ref<Component>(world_, h);
    }
    return {};
}

// The span looks straight into the object's component list; adding or removing a component can
// invalidate it, so don't hold it across calls that may do so.
std::span<const Handle> ObjectRef::components() const {
    ObjectData* d = data();
    if (d == nullptr) return {};
    return d->components;
}

// Calls the named method on every component that registers it, without looking at whether the
// component is enabled or its object active. Components without such a method are passed over.
void ObjectRef::send_message(std::string_view method) const {
    ObjectData* d = data();
    if (d == nullptr) return;
    if (tracing(*world_)) trace_event(*world_, "message", {{"object", d->name}, {"method", std::string(method)}});
    // Index loop: a handler may add components to the object.
    for (size_t i = 0; i < d->components.size(); ++i) {
        const Handle h = d->components[i];
        Component* c = world_->component(h);
        if (c == nullptr) continue;
        if (const auto* fn = c->type().find_method(method)) (*fn)(*c);
        // The handler may have destroyed this object, so the record is looked up again before the
        // loop reads its component list.
        d = data();
        if (d == nullptr) return;
    }
}

// Marks the root, not this object, because unload_scene looks at the flag on roots only. The whole
// tree that contains this object is therefore kept.
void ObjectRef::dont_destroy_on_load() const {
    ObjectRef r = root();
    if (ObjectData* d = r.data()) d->keep_on_load = true;
}

// type_ is filled in by World::add_component_unwoken; before that, in a constructor for instance,
// the name is empty.
const std::string& Component::type_name() const { return type_ ? type_->name : k_empty; }

bool Component::is_behaviour() const { return type_ != nullptr && type_->behaviour; }

void Component::set_enabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (tracing(*world_)) {
        trace_event(*world_, "enabled", {{"object", object().name()}, {"component", type_name()}, {"enabled", enabled}});
    }
    ObjectData* d = world_->object_data(object_);
    // Before the object has woken only the flag is stored, and wake_object reads it later.
    // Afterwards the component goes live only when its object is active too, so enabling it on an
    // inactive object calls nothing yet.
    if (d != nullptr && d->awoken) world_->set_live(*this, enabled_ && d->active_in_hierarchy);
}

// live_ is the combined state that set_live maintains, so this needs no walk up the hierarchy.
bool Component::is_active_and_enabled() const { return live_; }

void Component::start_routine(Routine routine) { world_->start_routine(*this, std::move(routine)); }
void Component::stop_all_routines() { world_->stop_routines(*this); }
ObjectRef Component::find(std::string_view name) const { return world_->find(name); }

const FieldInfo* TypeInfo::find_field(std::string_view field) const {
    for (const FieldInfo& f : fields) {
        if (f.name == field) return &f;
    }
    return nullptr;
}

// Returns null for an unknown method, which send_message takes as nothing to call. The pointer
// refers to the entry inside the type's own map.
const std::function<void(Component&)>* TypeInfo::find_method(std::string_view method) const {
    auto it = methods.find(std::string(method));
    return it == methods.end() ? nullptr : &it->second;
}

const TypeInfo* TypeRegistry::find(std::string_view name) const {
    for (const auto& t : types_) {
        if (t->name == name) return t.get();
    }
    return nullptr;
}

const TypeInfo* TypeRegistry::find(std::type_index type) const {
    for (const auto& t : types_) {
        if (t->type == type) return t.get();
    }
    return nullptr;
}

std::vector<const TypeInfo*> TypeRegistry::all() const {
    std::vector<const TypeInfo*> out;
    for (const auto& t : types_) out.push_back(t.get());
    return out;
}

// -------------------------------------------------------------------------------------------- routines

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (handle_) handle_.destroy();
        handle_ = std::exchange(o.handle_, {});
    }
    return *this;
}

Routine::~Routine() {
    if (handle_) handle_.destroy();
}

void WaitSeconds::await_suspend(std::coroutine_handle<Routine::promise_type> h) const noexcept {
    auto& p = h.promise();
    // Stores an absolute time, so run_routines needs just one comparison: a wait of 0.5 begun at
    // time 2.0 wakes in the first run at or after 2.5. Without a world the clock counts as 0.
    p.wake_time = (p.world != nullptr ? p.world->time().time() : 0.0) + static_cast<double>(seconds);
}

// Takes the frame out of the Routine, so from here on the world has to destroy it: at once if it
// finishes before its first wait, otherwise through the routine lists.
void World::start_routine(Component& owner, Routine routine) {
    auto h = routine.release();
    if (!h) return;
    // Set before the first resume, because a WaitSeconds reached during it reads the world's clock
    // through the promise.
    h.promise().world = this;
    h.resume();  // runs at once up to its first wait
    if (h.done()) {
        h.destroy();
        return;
    }
    RoutineEntry entry{owner.handle(), h};
    // A routine started from inside another one goes to a second list. Appending to routines_
    // could move its entries while run_routines is still using a reference to one; the new routine
    // is first considered in the next run.
    if (in_routines_) {
        new_routines_.push_back(entry);
    } else {
        routines_.push_back(entry);
    }
}

// Destroys the owner's frames but leaves empty entries behind, so the indices used by run_routines
// stay valid. That method drops the empty entries at its end.
void World::stop_routines(const Component& owner) {
    auto stop = [&](std::vector<RoutineEntry>& list) {
        for (RoutineEntry& r : list) {
            if (r.handle && r.owner == owner.handle()) {
                r.handle.destroy();
                r.handle = {};
            }
        }
    };
    stop(routines_);
    stop(new_routines_);
}

void World::run_routines() {
    if (routines_.empty()) return;  // nothing to resume, and so nothing to start from a resume
    in_routines_ = true;
    // Read once, so all routines of this run are measured against the same time.
    const double now = time_->time();
    for (size_t i = 0; i < routines_.size(); ++i) {
        RoutineEntry& r = routines_[i];
        if (!r.handle) continue;
        Component* owner = component(r.owner);
        ObjectData* od = owner ? object_data(owner->object_) : nullptr;
        // A routine ends with its component or when its object leaves the active hierarchy.
        if (owner == nullptr || od == nullptr || !od->active_in_hierarchy) {
            r.handle.destroy();
            r.handle = {};
            continue;
        }
        if (r.handle.promise().wake_time > now) continue;
        auto h = r.handle;
        h.resume();
        if (h.done()) {
            // The entry may have been cleared by stop_routines during the resume.
            if (routines_[i].handle) routines_[i].handle.destroy();
            routines_[i].handle = {};
        }
    }
    in_routines_ = false;
    // Only now, with no index in use, is the list packed; the routines started meanwhile are then
    // appended in the order they were started.
    std::erase_if(routines_, [](const RoutineEntry& r) { return !r.handle; });
    for (const RoutineEntry& r : new_routines_) {
        if (r.handle) routines_.push_back(r);
    }
    new_routines_.clear();
}

// ---------------------------------------------------------------------------------------- world slots

World::World(const TypeRegistry& types)
    : types_(types), services_(std::make_unique<Services>()), clock_(std::make_unique<Clock>()),
      time_(std::make_unique<Time>()) {
    // Slot 0 of both tables is a placeholder that is never given out, so a handle with index 0 can
    // mean none. World::find and run_destructions test for exactly that.
    objects_.emplace_back();
    components_.emplace_back();
    component_generations_.push_back(0);
    ordered_.reserve(1024);
    updates_.reserve(1024);
    fixed_updates_.reserve(256);
    pending_starts_.reserve(256);
    starting_.reserve(256);
    routines_.reserve(64);
    new_routines_.reserve(64);
    pending_destroy_.reserve(256);
}

// Destroys the coroutine frames that are still waiting. An entry sits in only one of the two
// lists, so none is destroyed twice. No on_disable or on_destroy is called here.
World::~World() {
    for (RoutineEntry& r : routines_) {
        if (r.handle) r.handle.destroy();
    }
    for (RoutineEntry& r : new_routines_) {
        if (r.handle) r.handle.destroy();
    }
}

// Services are kept as plain pointers, which the world does not delete, and are called in the
// order they were added.
void World::add_service(Service* service) { frame_services_.push_back(service); }

int World::frame_number() const { return time_->frame_count(); }

Handle World::new_object_slot() {
    uint32_t index;
    if (!free_objects_.empty()) {
        index = free_objects_.back();
        free_objects_.pop_back();
    } else {
        index = static_cast<uint32_t>(objects_.size());
        objects_.emplace_back();
    }
    ObjectData& d = objects_[index];
    // The generation is saved across the reset of the record and raised by one, so a handle to the
    // slot's previous object no longer matches.
    const uint32_t gen = d.generation + 1;
    d = ObjectData();
    d.generation = gen;
    d.used = true;
    // Objects and components draw from one counter, so sequence numbers give the creation order
    // across slots, which are themselves reused in any order.
    d.sequence = next_sequence_++;
    return Handle{index, gen};
}

Handle World::new_component_slot(std::unique_ptr<Component> c) {
    uint32_t index;
    if (!free_components_.empty()) {
        index = free_components_.back();
        free_components_.pop_back();
    } else {
        index = static_cast<uint32_t>(components_.size());
        components_.emplace_back();
        component_generations_.push_back(0);
    }
    components_[index] = std::move(c);
    // Raised here and again on destruction: the first component in a slot gets generation 1, its
    // removal leaves 2, and the next one gets 3. A handle with 1 or 2 then matches nothing live.
    return Handle{index, ++component_generations_[index]};
}

// Links and names the object but makes no callbacks, so components and children can be added
// before wake_new sends awake to the whole tree.
ObjectRef World::create_object_unwoken(std::string_view name, ObjectRef parent, bool active) {
    const Handle h = new_object_slot();
    ObjectData& d = objects_[h.index];
    d.name = std::string(name);
    index_name(h);
    d.active_self = active;
    ObjectData* pd = parent.data();
    if (pd != nullptr) {
        d.parent = parent.handle();
        pd->children.push_back(h);
        // Set directly rather than through refresh_active, which would wake the object at this
        // point.
        d.active_in_hierarchy = active && pd->active_in_hierarchy;
    } else {
        roots_.push_back(h);
        d.active_in_hierarchy = active;
    }
    mark_hierarchy_changed();
    return ObjectRef(this, h);
}

ObjectRef World::create_object(std::string_view name, ObjectRef parent) {
    ObjectRef obj = create_object_unwoken(name, parent, true);
    wake_new(obj);
    return obj;
}

// Fills in the component's links and lists it in creation order without calling awake. The world
// owns it through its slot; ordered_ holds a plain pointer that destroy_component_now has to
// clear.
Component* World::add_component_unwoken(ObjectRef object, const TypeInfo& type) {
    ObjectData* d = object.data();
    if (d == nullptr) return nullptr;
    std::unique_ptr<Component> c = type.create();
    Component* raw = c.get();
    raw->world_ = this;
    raw->type_ = &type;
    raw->object_ = object.handle();
    raw->sequence_ = next_sequence_++;
    raw->handle_ = new_component_slot(std::move(c));
    d = object.data();
    d->components.push_back(raw->handle_);
    ordered_.push_back(raw);
    return raw;
}

// On an object that is already awake and active, awake and on_enable run before this returns.
// Otherwise the component sleeps until wake_object reaches it. The reference returned may already
// be dead if awake destroyed the component.
Ref<Component> World::add_component(ObjectRef object, const TypeInfo& type) {
    Component* c = add_component_unwoken(object, type);
    if (c == nullptr) return {};
    const Handle h = c->handle_;
    ObjectData* d = object.data();
    if (d->awoken && d->active_in_hierarchy) {
        c->awoken_ = true;
        c->awake();
        // Looked up again by handle, because awake may have destroyed or disabled the component,
        // or switched off its object.
        if (Component* again = component(h); again != nullptr && again->enabled_) {
            ObjectData* od = object_data(again->object_);
            if (od != nullptr && od->active_in_hierarchy) set_live(*again, true);
        }
    }
    return Ref<Component>(this, h);
}

ObjectRef World::find(std::string_view name) const {
    auto it = by_name_.find(name);
    if (it == by_name_.end()) return {};
    // The first active object of the name in scene order (depth first over the roots); with one active
    // object of that name no order is needed.
    Handle best;
    // A second visible match is what makes the order matter, so the ranking, which may walk the
    // whole scene, is put off until one turns up.
    bool several = false;
    for (Handle h : it->second) {
        const ObjectData* d = object_data(h);
        if (d == nullptr || !visible(*d)) continue;
        if (best.index != 0) {
            several = true;
            break;
        }
        best = h;
    }
    if (several) {
        rank_scene_order();
        best = {};
        // The list for a name is in no useful order, since unindex_name fills gaps from its end;
        // the lowest rank decides instead.
        for (Handle h : it->second) {
            const ObjectData* d = object_data(h);
            if (d == nullptr || !visible(*d)) continue;
            if (best.index == 0 || scene_ranks_[h.index] < scene_ranks_[best.index]) best = h;
        }
    }
    return best.index != 0 ? ObjectRef(const_cast<World*>(this), best) : ObjectRef();
}

// Active in the hierarchy, by its own flag and each parent's.
bool World::visible(const ObjectData& d) const {
    // The parents are tested as well because propagate_active updates them before their children.
    // A callback in the middle of that could otherwise find a child still marked active under a
    // parent that is not.
    for (const ObjectData* p = &d; p != nullptr; p = object_data(p->parent)) {
        if (!p->active_in_hierarchy) return false;
    }
    return true;
}

void World::index_name(Handle h) {
    ObjectData* d = object_data(h);
    if (d == nullptr) return;
    auto it = by_name_.find(std::string_view(d->name));
    if (it == by_name_.end()) it = by_name_.emplace(d->name, std::vector<Handle>()).first;
    // Remembers the position in the list, so unindex_name can remove the object without searching.
    d->name_slot = static_cast<uint32_t>(it->second.size());
    it->second.push_back(h);
}

void World::unindex_name(Handle h) {
    ObjectData* d = object_data(h);
    if (d == nullptr) return;
    auto it = by_name_.find(std::string_view(d->name));
    if (it == by_name_.end()) return;
    std::vector<Handle>& list = it->second;
    // Removal swaps with the end: taking A out of A, B, C leaves C, B, and C's name_slot becomes
    // 0. For the last entry the swap is with itself and only the pop counts.
    const uint32_t slot = d->name_slot;
    if (slot >= list.size() || !(list[slot] == h)) return;
    // The last one takes its place.
    list[slot] = list.back();
    if (ObjectData* moved = object_data(list[slot])) moved->name_slot = slot;
    list.pop_back();
    // Empty lists are dropped, so names that come and go do not pile up in the index.
    if (list.empty()) by_name_.erase(it);
}

void World::rank_scene_order() const {
    // The ranks are reused until the hierarchy version differs, so any code that changes children
    // or roots must call mark_hierarchy_changed, or find would compare stale ranks.
    if (ranks_version_ == hierarchy_version_) return;
    ranks_version_ = hierarchy_version_;
    scene_ranks_.assign(objects_.size(), 0);
    uint32_t rank = 0;
    rank_stack_.clear();
    // Pre-order over the roots: a stack of the objects still to visit, children pushed in reverse.
    for (auto r = roots_.rbegin(); r != roots_.rend(); ++r) rank_stack_.push_back(*r);
    while (!rank_stack_.empty()) {
        const Handle h = rank_stack_.back();
        rank_stack_.pop_back();
        const ObjectData* d = object_data(h);
        if (d == nullptr) continue;
        // With roots A and B, and C and D under A, the ranks are A 0, C 1, D 2, B 3.
        scene_ranks_[h.index] = rank++;
        for (auto c = d->children.rbegin(); c != d->children.rend(); ++c) rank_stack_.push_back(*c);
    }
}

void World::find_with_tag(std::string_view tag, std::vector<ObjectRef>& out) const {
    out.clear();
    // Recursive walk without a heap stack: hierarchies are shallow.
    auto visit = [&](auto& self, Handle h) -> void {
        ObjectData* d = object_data(h);
        // Stopping at an inactive object skips everything below it too. Matches come out in scene
        // order.
        if (d == nullptr || !d->active_in_hierarchy) return;
        if (d->tag == tag) out.emplace_back(const_cast<World*>(this), h);
        for (Handle c : d->children) self(self, c);
    };
    for (Handle r : roots_) visit(visit, r);
}

std::vector<ObjectRef> World::find_with_tag(std::string_view tag) const {
    std::vector<ObjectRef> out;
    find_with_tag(tag, out);
    return out;
}

std::vector<ObjectRef> World::roots() const {
    std::vector<ObjectRef> out;
    for (Handle h : roots_) out.emplace_back(const_cast<World*>(this), h);
    return out;
}

// Includes inactive objects. The result is sorted by sequence because a reused slot can put a
// newer object at a lower index than an older one.
std::vector<ObjectRef> World::all_objects() const {
    std::vector<std::pair<uint64_t, Handle>> seq;
    for (uint32_t i = 1; i < objects_.size(); ++i) {
        if (objects_[i].used) seq.emplace_back(objects_[i].sequence, Handle{i, objects_[i].generation});
    }
    std::sort(seq.begin(), seq.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ObjectRef> out;
    for (const auto& s : seq) out.emplace_back(const_cast<World*>(this), s.second);
    return out;
}

// ------------------------------------------------------------------------------- waking and enabling

void World::set_live(Component& c, bool live) {
    if (c.live_ == live) return;
    // Stored before the callback, so a handler that asks for its own state, or changes it again,
    // works from the new value.
    c.live_ = live;
    if (live) {
        if (c.started_) {
            join_call_lists(c);
        } else {
            // Enabling, disabling and enabling again before the first start queues the handle
            // twice; run_starts skips the second through started_.
            pending_starts_.push_back(c.handle_);
        }
        c.on_enable();
    } else {
        // The call lists hold plain pointers, so a component must be taken out before it is
        // destroyed; destroy_component_now does this by making it not live first.
        if (c.started_) leave_call_lists(c);
        c.on_disable();
    }
}

// A component takes part in the per-frame and fixed-step walks while it is live and started.
void World::join_call_lists(Component& c) {
    // Ordered by the component's sequence, so a component switched off and on again returns to its
    // old place among the others.
    if (c.type_->has_update) updates_.insert(c, c.sequence_);
    if (c.type_->has_fixed_update) fixed_updates_.insert(c, c.sequence_);
}

void World::leave_call_lists(const Component& c) {
    if (c.type_->has_update) updates_.remove(c.sequence_);
    if (c.type_->has_fixed_update) fixed_updates_.remove(c.sequence_);
}

// Binary search: gives the position of the sequence, or the one where it belongs when absent. It
// relies on sequences_ being sorted, which is why cleared entries keep their number.
size_t CallList::find(uint64_t sequence) const {
    return static_cast<size_t>(std::lower_bound(sequences_.begin(), sequences_.end(), sequence) - sequences_.begin());
}

void CallList::insert_at(size_t at, const Entry& e) {
    const auto offset = static_cast<std::ptrdiff_t>(at);
    sequences_.insert(sequences_.begin() + offset, e.sequence);
    components_.insert(components_.begin() + offset, e.component);
}

void CallList::insert(Component& c, uint64_t sequence) {
    const size_t at = find(sequence);
    if (at < sequences_.size() && sequences_[at] == sequence) {
        components_[at] = &c;  // back in its cleared place
        return;
    }
    if (!walking_) {
        insert_at(at, Entry{sequence, &c});
        return;
    }
    // During a walk the list keeps its shape until the current call returns.
    for (Entry& e : late_) {
        if (e.sequence == sequence) {
            e.component = &c;
            return;
        }
    }
    late_.push_back(Entry{sequence, &c});
}

void CallList::remove(uint64_t sequence) {
    const size_t at = find(sequence);
    if (at < sequences_.size() && sequences_[at] == sequence) {
        // Only the pointer is cleared, so nothing shifts while a walk is under way. The hole stays
        // until compact, or until insert puts the same component back.
        components_[at] = nullptr;
        holes_ = true;
        return;
    }
    for (Entry& e : late_) {
        if (e.sequence == sequence) e.component = nullptr;
    }
}

// Takes the index of the current entry and returns where that entry now is. With sequences 3, 7, 9
// and current 1, a late 5 goes in at 1 and 7 moves to 2, so 2 is returned; a late 8 would go in
// after 7 and leave current at 1.
size_t CallList::merge_late(size_t current) {
    for (const Entry& e : late_) {
        if (e.component == nullptr) continue;
        const size_t at = find(e.sequence);
        // An entry before the current one waits for the next walk; the current one moves on by one.
        if (at <= current) ++current;
        insert_at(at, e);
    }
    late_.clear();
    return current;
}

void CallList::compact() {
    // Packing moves entries, so it is put off while a walk is using their positions.
    if (!holes_ || walking_) return;
    size_t kept = 0;
    for (size_t i = 0; i < components_.size(); ++i) {
        if (components_[i] == nullptr) continue;
        components_[kept] = components_[i];
        sequences_[kept] = sequences_[i];
        ++kept;
    }
    components_.resize(kept);
    sequences_.resize(kept);
    holes_ = false;
}

void World::wake_object(Handle h) {
    ObjectData* d = object_data(h);
    if (d == nullptr || d->awoken || !d->active_in_hierarchy) return;
    // Set before the loop, so a component that an awake handler adds to this object is woken by
    // add_component itself; the test of awoken_ below then passes over it.
    d->awoken = true;
    // Index loop: awake may add components or destroy things.
    for (size_t i = 0;; ++i) {
        d = object_data(h);
        if (d == nullptr || i >= d->components.size()) break;
        Component* c = component(d->components[i]);
        if (c == nullptr || c->awoken_) continue;
        c->awoken_ = true;
        const Handle ch = c->handle_;
        c->awake();
        // Both lookups are repeated because awake may have destroyed either one. A component that
        // switched itself off in awake gets no on_enable.
        c = component(ch);
        d = object_data(h);
        if (c != nullptr && d != nullptr && c->enabled_ && d->active_in_hierarchy) set_live(*c, true);
    }
}

// Wakes a freshly built tree from the top down, each object with its components before its
// children. Inactive objects are left unwoken; propagate_active wakes them when they first become
// active.
void World::wake_new(ObjectRef root) {
    const Handle h = root.handle();
    wake_object(h);
    ObjectData* d = object_data(h);
    if (d == nullptr) return;
    for (size_t i = 0; i < d->children.size(); ++i) {
        wake_new(ObjectRef(this, d->children[i]));
        d = object_data(h);
        if (d == nullptr) return;
    }
}

void World::refresh_active(Handle h) {
    ObjectData* d = object_data(h);
    if (d == nullptr) return;
    ObjectData* p = object_data(d->parent);
    // A root has no parent to switch it off, so it is treated as if under an active one.
    propagate_active(h, p == nullptr || p->active_in_hierarchy);
}

void World::propagate_active(Handle h, bool parent_active) {
    ObjectData* d = object_data(h);
    if (d == nullptr) return;
    const bool now = parent_active && d->active_self;
    const bool was = d->active_in_hierarchy;
    // Written before any handler runs, so awake, on_enable and on_disable see the object's new
    // state.
    d->active_in_hierarchy = now;
    // The first activation goes through wake_object, which sends awake and on_enable. Later
    // changes only switch components that are already awake, and one disabled by its own flag
    // stays off.
    if (now && !d->awoken) {
        wake_object(h);
    } else if (now != was && d->awoken) {
        for (size_t i = 0;; ++i) {
            d = object_data(h);
            if (d == nullptr || i >= d->components.size()) break;
            Component* c = component(d->components[i]);
            if (c != nullptr && c->awoken_) set_live(*c, now && c->enabled_);
        }
    }
    d = object_data(h);
    if (d == nullptr) return;
    for (size_t i = 0; i < d->children.size(); ++i) {
        propagate_active(d->children[i], now);
        d = object_data(h);
        if (d == nullptr) return;
    }
}

// -------------------------------------------------------------------------------------- destruction

void World::destroy(ObjectRef object, float delay) {
    if (!object) return;
    // Only queues the object. A negative delay counts as 0, which makes it due in the next
    // run_destructions; a delay of 0.5 at time 2.0 makes it due at 2.5.
    pending_destroy_.push_back(PendingDestroy{object.handle(), {}, time_->time() + std::max(0.0f, delay)});
}

void World::destroy(const Component& component, float delay) {
    pending_destroy_.push_back(PendingDestroy{{}, component.handle(), time_->time() + std::max(0.0f, delay)});
}

// Runs the whole destruction, with its callbacks, before returning, instead of waiting for the
// frame's destruction step.
void World::destroy_immediate(ObjectRef object) {
    if (object) destroy_object_now(object.handle());
}

// Goes from on_disable to on_destroy to the services, and frees the slot last, so each of them
// still gets a complete component. The handle is looked up again after each callback, which may
// itself have destroyed the component.
void World::destroy_component_now(Handle h) {
    Component* c = component(h);
    if (c == nullptr) return;
    if (c->live_) set_live(*c, false);
    c = component(h);
    if (c == nullptr) return;
    // A component that never received awake gets no on_destroy either.
    if (c->awoken_) c->on_destroy();
    c = component(h);
    if (c == nullptr) return;
    for (Service* s : frame_services_) s->on_component_destroyed(*this, *c);
    stop_routines(*c);
    if (ObjectData* d = object_data(c->object_)) std::erase(d->components, h);
    auto it = std::find(ordered_.begin(), ordered_.end(), c);
    // Cleared rather than erased, so the index loops in quit keep their place; compact_live
    // removes the gaps later.
    if (it != ordered_.end()) *it = nullptr;
    ordered_dirty_ = true;
    components_[h.index].reset();
    ++component_generations_[h.index];
    free_components_.push_back(h.index);
}

void World::destroy_object_now(Handle h) {
    ObjectData* d = object_data(h);
    if (d == nullptr || d->destroying) return;
    // Guards against re-entry: an on_destroy handler that destroys the same object again returns
    // at the top instead of starting over.
    d->destroying = true;
    if (tracing(*this)) trace_event(*this, "destroy", {{"object", d->name}});
    // Children first, then this object's components, then the slot.
    while (true) {
        d = object_data(h);
        if (d == nullptr || d->children.empty()) break;
        const Handle child = d->children.back();
        destroy_object_now(child);
        d = object_data(h);
        // Erased here as well, since a child already being destroyed returns at once without
        // unlinking itself, and the loop would otherwise keep meeting it.
        if (d != nullptr) std::erase(d->children, child);
    }
    while (true) {
        d = object_data(h);
        if (d == nullptr || d->components.empty()) break;
        destroy_component_now(d->components.back());
    }
    d = object_data(h);
    if (d == nullptr) return;
    if (ObjectData* p = object_data(d->parent)) {
        std::erase(p->children, h);
    } else {
        std::erase(roots_, h);
    }
    // Needs the name and name_slot that the reset below wipes out.
    unindex_name(h);
    d = object_data(h);
    const uint32_t gen = d->generation;
    *d = ObjectData();
    // Raised so that handles to the destroyed object stop matching at once, not only when the slot
    // is used again.
    d->generation = gen + 1;
    d->used = false;
    free_objects_.push_back(h.index);
    mark_hierarchy_changed();
}

void World::run_destructions() {
    if (pending_destroy_.empty()) return;
    const double now = time_->time();
    // The due handles are copied out and their entries dropped before anything is destroyed,
    // because on_destroy handlers may call destroy and grow pending_destroy_. Such requests wait
    // for the next run.
    due_objects_.clear();
    due_components_.clear();
    for (const PendingDestroy& p : pending_destroy_) {
        if (p.due > now) continue;
        if (p.object.index != 0) due_objects_.push_back(p.object);
        if (p.component.index != 0) due_components_.push_back(p.component);
    }
    std::erase_if(pending_destroy_, [now](const PendingDestroy& p) { return p.due <= now; });
    // Components go first, so one that was asked for separately is removed before its object; a
    // handle that has died in the meantime is ignored.
    for (Handle h : due_components_) destroy_component_now(h);
    for (Handle h : due_objects_) destroy_object_now(h);
}

void World::compact_live() {
    updates_.compact();
    fixed_updates_.compact();
    if (!ordered_dirty_) return;
    std::erase(ordered_, nullptr);
    ordered_dirty_ = false;
}

// ------------------------------------------------------------------------------------------- the frame

void World::run_starts() {
    if (pending_starts_.empty()) return;
    // Components that become live during these starts wait for the next frame.
    starting_.swap(pending_starts_);
    pending_starts_.clear();
    // Start runs in creation order, not in the order of enabling. A handle whose component is gone
    // sorts as 0 and is skipped below.
    std::sort(starting_.begin(), starting_.end(), [this](Handle a, Handle b) {
        const Component* ca = component(a);
        const Component* cb = component(b);
        return (ca ? ca->sequence_ : 0) < (cb ? cb->sequence_ : 0);
    });
    for (Handle h : starting_) {
        Component* c = component(h);
        if (c == nullptr || c->started_ || !c->live_) continue;
        // Set, and the call lists joined, before start runs: if start disables the component,
        // set_live then finds it in the lists and takes it out again.
        c->started_ = true;
        join_call_lists(*c);
        c->start();
    }
    starting_.clear();
}

// May run no step or several in a frame, as the clock decides. Each step is complete in itself:
// services before, every fixed_update, services after, with the fixed-step flag set throughout.
void World::run_fixed_steps(int steps) {
    for (int s = 0; s < steps; ++s) {
        time_->set_in_fixed_step(true);
        for (Service* svc : frame_services_) svc->before_fixed_step(*this);
        fixed_updates_.walk([](Component& c) { c.fixed_update(); });
        for (Service* svc : frame_services_) svc->after_fixed_step(*this, Clock::k_fixed_step);
        time_->set_in_fixed_step(false);
    }
}

void World::step_fixed_for_tests(int steps) { run_fixed_steps(steps); }

void World::run_updates() {
    updates_.walk([](Component& c) { c.update(); });
}

// The order is part of the contract with components: start comes before a component's first
// update, and routines run after all updates. Objects destroyed with no delay during these steps
// are gone before the GUI passes.
void World::frame(double wall_dt) {
    const Clock::FrameTiming timing = clock_->advance(wall_dt);
    time_->begin_frame(timing.delta_time);
    if (Trace* trace = services_->trace) trace->set_clock(time_->frame_count(), time_->time());
    // 1. input (fed by the caller) and retained-UI pointer events
    if (before_frame) before_frame(*this);
    // 2. starts
    run_starts();
    // 3. fixed steps, physics and contacts
    run_fixed_steps(timing.fixed_steps);
    // 4. per-frame callbacks
    run_updates();
    // 5. routines whose wait has run out
    run_routines();
    // 6. due destructions
    run_destructions();
    // Done here, once the walks are over and before the GUI passes, and again after end_of_frame,
    // which can destroy more components.
    compact_live();
    // 7. GUI passes
    for (Service* svc : frame_services_) svc->gui_passes(*this);
    // 8-9. rendering and a requested scene load
    if (end_of_frame) end_of_frame(*this);
    compact_live();
}

// ---------------------------------------------------------------------------------- quit and unload

void World::quit() {
    // The count is fixed first, so components added by a quit handler do not get
    // on_application_quit, though the second loop does switch them off. Nothing is destroyed here.
    const size_t n = ordered_.size();
    for (size_t i = 0; i < n; ++i) {
        if (Component* c = ordered_[i]; c != nullptr && c->awoken_) c->on_application_quit();
    }
    for (size_t i = 0; i < ordered_.size(); ++i) {
        if (Component* c = ordered_[i]; c != nullptr && c->live_) set_live(*c, false);
    }
}

void World::unload_scene() {
    for (Service* s : frame_services_) s->on_scene_unload(*this);
    // The roots are collected first, because destroy_object_now erases from roots_ while it works.
    std::vector<Handle> doomed;
    for (Handle h : roots_) {
        ObjectData* d = object_data(h);
        if (d != nullptr && !d->keep_on_load) doomed.push_back(h);
    }
    for (Handle h : doomed) destroy_object_now(h);
    // Drops requests whose target went with the scene. Delayed destructions of objects that were
    // kept remain queued with their original time.
    std::erase_if(pending_destroy_, [this](const PendingDestroy& p) {
        return (p.object.index != 0 && object_data(p.object) == nullptr) ||
               (p.component.index != 0 && component(p.component) == nullptr);
    });
    compact_live();
}

}  // namespace platform

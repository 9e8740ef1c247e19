// Physics's public functions: the service the scene and the components call.

#include "platform/physics_internal.h"

#include "platform/services.h"

namespace platform {

// Forwards the calls of the scene and the components to the Impl, which holds the simulation, the
// records of colliders and bodies and the flag for structural changes. Attaching only adds a
// record to a list sorted by handle and raises that flag; the simulation catches up later, when
// prepare runs for a cast, a sync or the debug drawing. A body's velocity is read from the
// simulation while the body is in it and from the component otherwise.
Physics::Physics(World& world) : impl_(std::make_unique<Impl>(world)) {}

Physics::~Physics() {
    // The pointer is cleared only while it still names this object, so destroying an old Physics
    // does not unregister one that has taken its place.
    if (impl_->world.services().physics == this) impl_->world.services().physics = nullptr;
}

void Physics::record_casts(std::vector<CastRecord>* out) { impl_->cast_records = out; }

bool Physics::raycast(Vec3 origin, Vec3 direction, float distance, RaycastHit* hit, uint32_t layer_mask) {
    // Recording comes before the early return, so a cast with a zero direction or distance is
    // recorded too.
    if (impl_->cast_records != nullptr) {
        impl_->cast_records->push_back(CastRecord{false, origin, Vec3(0.0f), direction, distance, hit != nullptr,
                                                  layer_mask});
    }
    if (hit != nullptr) *hit = RaycastHit{};
    const Vec3 dir = normalize(direction);
    // The negated comparison also turns away a NaN distance, which a test for distance <= 0 would
    // let through.
    if (!(distance > 0.0f) || (dir.x == 0.0f && dir.y == 0.0f && dir.z == 0.0f)) return false;
    return impl_->cast(origin, dir, std::min(distance, k_max_cast_distance), hit, layer_mask);
}

bool Physics::linecast(Vec3 from, Vec3 to, RaycastHit* hit, uint32_t layer_mask) {
    if (impl_->cast_records != nullptr) {
        impl_->cast_records->push_back(CastRecord{true, from, to, Vec3(0.0f), 0.0f, hit != nullptr, layer_mask});
    }
    if (hit != nullptr) *hit = RaycastHit{};
    const Vec3 d = to - from;
    const float len = magnitude(d);
    // Equal end points have no direction, and returning here keeps d / len from dividing by zero.
    // From (0, 0, 0) to (0, 0, 4) the cast gets direction (0, 0, 1) and length 4.
    if (!(len > 0.0f)) return false;
    return impl_->cast(from, d / len, std::min(len, k_max_cast_distance), hit, layer_mask);
}

Vec3 Physics::gravity() const { return to_vec(impl_->dynamics.getGravity()); }

void Physics::set_gravity(Vec3 gravity) {
    impl_->dynamics.setGravity(to_bt(gravity));
    for (auto& b : impl_->bodies) {
        // Bullet does not move sleeping bodies, so a resting one would stay put under the new
        // gravity unless woken. Bodies that ignore gravity are left as they are.
        if (b->in_world && b->use_gravity) b->bt->activate(true);
    }
}

void Physics::draw_line(Vec3 from, Vec3 to, Color color) {
    if (Log* log = impl_->world.services().log) log->draw_line(from, to, color);
}

void Physics::set_debug_draw(bool on) { impl_->debug_draw = on; }
bool Physics::debug_draw() const { return impl_->debug_draw; }

void Physics::sync() { impl_->prepare(Impl::SyncMode::full); }

bool Physics::baseline_ray_test(Vec3 from, Vec3 to, Vec3* point) const {
    const btVector3 a = to_bt(from);
    const btVector3 b = to_bt(to);
    btCollisionWorld::ClosestRayResultCallback cb(a, b);
    impl_->dynamics.rayTest(a, b, cb);
    // On a miss the caller's point keeps its old value.
    if (cb.hasHit() && point != nullptr) *point = to_vec(cb.m_hitPointWorld);
    return cb.hasHit();
}

int Physics::simulated_object_count() const { return impl_->dynamics.getNumCollisionObjects(); }

void Physics::after_fixed_step(World&, float step) { impl_->step(step); }

void Physics::gui_passes(World& world) {
    if (!impl_->debug_draw) return;
    impl_->debug_drawer.log = world.services().log;
    if (impl_->debug_drawer.log == nullptr) return;
    // Placements are brought up to date first, so the outlines match where the objects are now and
    // not where the last step left them.
    impl_->prepare(Impl::SyncMode::full);
    impl_->dynamics.debugDrawWorld();
}

void Physics::on_component_destroyed(World&, Component& component) {
    // The hook gets a plain Component, so both lists are asked to drop its handle instead of
    // testing its type.
    impl_->remove_collider(component.handle());
    impl_->remove_body_record(component.handle());
}

void Physics::on_scene_unload(World&) {
    // The unloaded objects' components leave one by one as they are disabled; what stays is placed again.
    impl_->structure_dirty = true;
}

void Physics::attach(Collider& collider) {
    Impl& im = *impl_;
    const Handle h = collider.handle();
    // A second attach keeps the existing record, so a handle has at most one.
    if (im.find_collider(h) != nullptr) return;
    auto rec = std::make_unique<ColliderRecord>();
    rec->collider = &collider;
    rec->handle = h;
    rec->object = collider.object().handle();
    rec->kind = collider.kind();
    // Finds the first record whose handle is not below h. Inserting there keeps the list sorted,
    // which this search itself depends on: handle 5 goes between 4 and 9.
    auto it = std::lower_bound(im.colliders.begin(), im.colliders.end(), h,
                               [](const std::unique_ptr<ColliderRecord>& r, Handle k) { return r->handle < k; });
    im.colliders.insert(it, std::move(rec));
    im.structure_dirty = true;
}

void Physics::detach(Collider& collider) { impl_->remove_collider(collider.handle()); }

void Physics::attach(Rigidbody& body) {
    Impl& im = *impl_;
    const Handle h = body.handle();
    if (im.find_body(h) != nullptr) return;
    auto rec = std::make_unique<BodyRecord>();
    rec->rigidbody = &body;
    rec->handle = h;
    rec->object = body.object().handle();
    rec->dynamic = !body.is_kinematic;
    auto it = std::lower_bound(im.bodies.begin(), im.bodies.end(), h,
                               [](const std::unique_ptr<BodyRecord>& r, Handle k) { return r->handle < k; });
    im.bodies.insert(it, std::move(rec));
    im.structure_dirty = true;
}

void Physics::detach(Rigidbody& body) { impl_->remove_body_record(body.handle()); }

Vec3 Physics::body_velocity(const Rigidbody& body) const {
    const BodyRecord* b = impl_->find_body(body.handle());
    if (b != nullptr && b->in_world) return to_vec(b->bt->getLinearVelocity());
    return body.velocity_;
}

void Physics::set_body_velocity(Rigidbody& body, Vec3 velocity) {
    // Stored in the component in either case, so a body that is not in the simulation yet still
    // reports the value through body_velocity.
    body.velocity_ = velocity;
    BodyRecord* b = impl_->find_body(body.handle());
    if (b != nullptr && b->in_world) {
        b->bt->setLinearVelocity(to_bt(velocity));
        // A sleeping body would otherwise keep the new velocity without moving.
        b->bt->activate(true);
    }
}

CollisionFlags Physics::move(CharacterController& controller, Vec3 displacement) {
    return impl_->move(controller, displacement);
}

}  // namespace platform

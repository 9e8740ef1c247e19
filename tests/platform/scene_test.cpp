// Objects, components, handles and the frame order of the world.

#include "common/test_world.h"
#include "platform/scene.h"
#include "platform/time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::ObjectRef;
using platform::Ref;
using testing_support::TestWorld;

namespace {

// Shared log of hook calls: each Recorder appends to it, so entries from several objects
// interleave in the order the world made the calls. Tests compare the whole vector, which checks
// that nothing extra was called as well as the order. Clear it after the setup steps whose calls a
// test does not want to compare.
std::vector<std::string> g_calls;
std::string g_next_label = "r";  // label of the next Recorder made, so that its awake is labelled too

// Records every hook it receives as "label:hook".
class Recorder : public platform::Component {
public:
    // Read once, when the component is constructed; changing g_next_label later does not relabel a
    // Recorder that already exists.
    std::string label = g_next_label;
    int fixed_steps = 0;
    int updates = 0;
    int pings = 0;

    // Registers Ping under its string name, which is how send_message("Ping") reaches it.
    static void describe(platform::TypeBuilder<Recorder>& t) {
        t.field("label", &Recorder::label);
        t.method("Ping", &Recorder::Ping);
    }
    void Ping() {
        ++pings;
        log("Ping");
    }
    void awake() override { log("awake"); }
    void on_enable() override { log("enable"); }
    void start() override { log("start"); }
    void update() override {
        ++updates;
        log("update");
    }
    void fixed_update() override {
        ++fixed_steps;
        log("fixed");
    }
    void on_disable() override { log("disable"); }
    void on_destroy() override { log("destroy"); }
    void on_application_quit() override { log("quit"); }

private:
    // Builds entries such as "a:awake" from label "a" and hook "awake"; the expected vectors in
    // the tests spell out this format.
    void log(const char* hook) { g_calls.push_back(label + ":" + hook); }
};

// A second type that declares "Ping" too, and one that does not.
class OtherPinger : public platform::Component {
public:
    // Counted here and not written to g_calls, so this type leaves the shared log alone.
    int pings = 0;
    static void describe(platform::TypeBuilder<OtherPinger>& t) { t.method("Ping", &OtherPinger::Ping); }
    void Ping() { ++pings; }
};
class Silent : public platform::Component {};

// Runs a callback from its update, once per frame.
class Hook : public platform::Component {
public:
    std::function<void(Hook&)> on_update;
    void update() override {
        // Calling an empty std::function throws, so frames before a test sets the callback, or
        // after it sets nullptr, must skip the call.
        if (on_update) on_update(*this);
    }
};

// Counts down with timed waits.
class Waiter : public platform::Component {
public:
    std::vector<double> resumed_at;
    void start() override { start_routine(run()); }
    // Each wait begins only when the previous one has resumed, so lateness in one resume carries
    // over into the next due time. The recorded value is the game time at the resume, not the time
    // at which the wait was due.
    platform::Routine run() {
        for (int i = 0; i < 3; ++i) {
            co_await platform::wait_seconds(0.1f);
            resumed_at.push_back(world().time().time());
        }
    }
};

class SceneTest : public ::testing::Test {
protected:
    SceneTest() {
        // The log is a global and outlives each fixture, so without this a test would begin with
        // the calls of the one before it.
        g_calls.clear();
        // The strings given here are the names that types.find and get_by_type_name look up in the
        // tests, so the two must match.
        tw.types.add<Recorder>("Recorder");
        tw.types.add<OtherPinger>("OtherPinger");
        tw.types.add<Silent>("Silent");
        tw.types.add<Hook>("Hook");
        tw.types.add<Waiter>("Waiter");
    }
    platform::World& world() { return *tw.world; }
    Ref<Recorder> recorder(ObjectRef o, const std::string& label) {
        // Must come before add: awake and enable run inside add, and their log entries need the
        // label already in place.
        g_next_label = label;
        return o.add<Recorder>();
    }
    TestWorld tw;
};

TEST_F(SceneTest, FindSeesActiveObjectsOnlyAndChildLookupSeesInactive) {
    ObjectRef a = world().create_object("A");
    ObjectRef b = world().create_object("B");
    ObjectRef c = world().create_object("C", b);
    // Switching off B hides C from find too, although C's own flag stays set: active_self is the
    // object's own switch, active_in_hierarchy also depends on its ancestors.
    b.set_active(false);

    struct Case {
        const char* name;
        bool found;
    };
    for (const Case& k : {Case{"A", true}, Case{"B", false}, Case{"C", false}, Case{"nobody", false}}) {
        EXPECT_EQ(static_cast<bool>(world().find(k.name)), k.found) << k.name;
    }
    EXPECT_EQ(b.find_child("C"), c);
    EXPECT_TRUE(c.active_self());
    EXPECT_FALSE(c.active_in_hierarchy());
    b.set_active(true);
    EXPECT_EQ(world().find("C"), c);
    (void)a;
}

// find() as a walk of the whole scene: depth first over the roots, inactive objects and their subtrees
// skipped, the first of the name wins.
ObjectRef walk_find(platform::World& world, const std::string& name) {
    // A generic lambda cannot name itself, so it receives itself as the first argument in order to
    // recurse.
    auto visit = [&](auto& self, ObjectRef o) -> ObjectRef {
        // Returning before the child loop is what leaves out the whole subtree of an inactive
        // object.
        if (!o.active_in_hierarchy()) return {};
        // Testing the parent before its children makes a parent win over a descendant of the same
        // name.
        if (o.name() == name) return o;
        for (int i = 0; i < o.child_count(); ++i) {
            if (ObjectRef found = self(self, o.child(i))) return found;
        }
        return {};
    };
    for (ObjectRef r : world.roots()) {
        if (ObjectRef found = visit(visit, r)) return found;
    }
    return {};
}

TEST_F(SceneTest, FindByNameTakesTheFirstActiveInSceneOrderAndFollowsChanges) {
    ObjectRef a = world().create_object("A");
    ObjectRef a1 = world().create_object("dup", a);
    ObjectRef b = world().create_object("dup");
    ObjectRef c = world().create_object("C");
    ObjectRef c1 = world().create_object("dup", c);
    // Three objects are named "dup". a1 wins because it sits under the first root, and depth-first
    // order visits it before the second root b.
    EXPECT_EQ(world().find("dup"), a1);
    // Deactivating a hides its child a1 as well, so the next match in scene order, b, takes over.
    a.set_active(false);
    EXPECT_EQ(world().find("dup"), b);
    a.set_active(true);
    a1.set_parent(c);  // now after c1 under c
    EXPECT_EQ(world().find("dup"), b);
    // Renaming must change both lookups: b stops answering to "dup" and starts answering to
    // "other". Under c, c1 precedes a1, so c1 is now first.
    b.set_name("other");
    EXPECT_EQ(world().find("dup"), c1);
    EXPECT_EQ(world().find("other"), b);
    world().destroy_immediate(c1);
    EXPECT_EQ(world().find("dup"), a1);
    a1.set_name("gone");
    EXPECT_FALSE(world().find("dup"));
    ObjectRef late = world().create_object("dup");
    EXPECT_EQ(world().find("dup"), late);
    ObjectRef early = world().create_object("dup", a);  // under the first root: earlier in scene order
    EXPECT_EQ(world().find("dup"), early);
    c.set_parent(ObjectRef());  // already a root: stays where it is
    a.set_parent(c);            // the first root moves under c, after late in scene order
    EXPECT_EQ(world().find("dup"), late);
}

TEST_F(SceneTest, FindByNameAgreesWithAWalkOfTheSceneThroughRandomChanges) {
    const std::vector<std::string> names = {"Hero", "Enemy", "GameManager", "Model"};
    std::vector<ObjectRef> objects;
    // The fixed seed makes the run repeat, so a failure reported at some step can be reproduced.
    uint32_t seed = 7;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of this kind of generator repeat with short periods, so they are dropped
        // before the modulo.
        return (seed >> 8) % n;
    };
    for (int step = 0; step < 600; ++step) {
        // Destroying an object takes its children with it, so several handles in the list can die
        // in one step; they must go before one is picked.
        std::erase_if(objects, [](ObjectRef o) { return !o; });
        // An empty list gives a null handle and also avoids a modulo by zero in next.
        ObjectRef some = objects.empty() ? ObjectRef() : objects[next(static_cast<uint32_t>(objects.size()))];
        ObjectRef other = objects.empty() ? ObjectRef() : objects[next(static_cast<uint32_t>(objects.size()))];
        // With fewer than 8 objects the step always creates one. The cases that call methods on
        // some therefore run only when the list is not empty.
        switch (objects.size() < 8 ? 0 : next(6)) {
            case 0:
                objects.push_back(world().create_object(names[next(4)], next(2) ? other : ObjectRef()));
                break;
            case 1:
                some.set_name(names[next(4)]);
                break;
            case 2:
                some.set_active(!some.active_self());
                break;
            case 3:
                // other is drawn independently, so it can be some itself or one of its
                // descendants. The second argument is switched at random as well.
                some.set_parent(next(3) ? other : ObjectRef(), next(2) == 0);
                break;
            case 4:
                if (next(3) == 0) world().destroy_immediate(some);
                break;
            default:
                objects.push_back(world().create_object(names[next(4)], some));
                break;
        }
        for (const std::string& n : names) {
            // Checks all four names after each step, including those the step did not touch, and
            // stops at the first disagreement so that the message names the step that caused it.
            ASSERT_EQ(world().find(n), walk_find(world(), n)) << "step " << step << " name " << n;
        }
    }
}

TEST_F(SceneTest, FindWithTagSeesActiveObjectsInSceneOrder) {
    ObjectRef e1 = world().create_object("e1");
    ObjectRef e2 = world().create_object("e2");
    ObjectRef e3 = world().create_object("e3");
    for (ObjectRef e : {e1, e2, e3}) e.set_tag("Enemy");
    e2.set_active(false);
    auto found = world().find_with_tag("Enemy");
    // An assert rather than an expect, because the next lines index into the result.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], e1);
    EXPECT_EQ(found[1], e3);
}

TEST_F(SceneTest, LifeCycleCallsComeInOrder) {
    ObjectRef o = world().create_object("o");
    recorder(o, "a");
    ASSERT_EQ(g_calls, (std::vector<std::string>{"a:awake", "a:enable"}));
    g_calls.clear();
    tw.frames(1, 0.02);  // exactly one fixed step
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a:start", "a:fixed", "a:update"}));
    g_calls.clear();
    // The inactive frame adds neither a fixed step nor an update, and reactivation calls enable
    // again but not awake.
    o.set_active(false);
    tw.frames(1, 0.02);
    o.set_active(true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a:disable", "a:enable"}));
    g_calls.clear();
    // Quitting calls quit and then disable on the component; no destroy is logged at this point.
    world().quit();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a:quit", "a:disable"}));
}

TEST_F(SceneTest, InactiveObjectWakesWhenFirstActivated) {
    ObjectRef parent = world().create_object("parent");
    parent.set_active(false);
    ObjectRef child = world().create_object_unwoken("child", parent, true);
    // The component is added through its type rather than through recorder(), so the label has to
    // be set by hand first.
    g_next_label = "c";
    world().add_component_unwoken(child, *tw.types.find("Recorder"));
    // Waking a child under an inactive parent calls nothing; awake is held back until the parent
    // is activated, however many frames pass.
    world().wake_new(child);
    EXPECT_TRUE(g_calls.empty());
    tw.frames(3);
    EXPECT_TRUE(g_calls.empty());
    parent.set_active(true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"c:awake", "c:enable"}));
}

TEST_F(SceneTest, ObjectCreatedMidFrameStartsNextFrameBeforeItsFirstUpdate) {
    ObjectRef spawner = world().create_object("spawner");
    auto hook = spawner.add<Hook>();
    Ref<Recorder> spawned;
    // The guard makes the spawn happen once, although the callback runs every frame.
    hook->on_update = [&](Hook&) {
        if (!spawned) spawned = recorder(world().create_object("late"), "late");
    };
    // 0.01 s is half a fixed step, so no fixed step runs. The new object gets awake and enable at
    // once, but start waits for the next frame.
    tw.frames(1, 0.01);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"late:awake", "late:enable"}));
    g_calls.clear();
    tw.frames(1, 0.01);  // accumulator reaches one step this frame
    EXPECT_EQ(g_calls, (std::vector<std::string>{"late:start", "late:fixed", "late:update"}));
}

TEST_F(SceneTest, DisabledComponentGetsNoCallsAndStartsWhenEnabled) {
    ObjectRef o = world().create_object("o");
    auto r = recorder(o, "a");
    // Disabled before any frame has run, so start is still owed and comes after the enable below.
    r->set_enabled(false);
    tw.frames(5);
    EXPECT_EQ(r->updates, 0);
    g_calls.clear();
    r->set_enabled(true);
    // A frame of zero length runs no fixed step, yet still calls start and update.
    tw.frames(1, 0.0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a:enable", "a:start", "a:update"}));
}

TEST_F(SceneTest, ComponentsSwitchedDuringTheFrameAreCalledByTheirPlaceInOrder) {
    // a, the switcher, c, d in creation order; a and c start disabled after their first frame.
    auto a = recorder(world().create_object("a"), "a");
    auto switcher = world().create_object("switcher").add<Hook>();
    auto c = recorder(world().create_object("c"), "c");
    auto d = recorder(world().create_object("d"), "d");
    // Uses up the start calls, so they do not appear in the lists compared below; zero length
    // keeps fixed steps out too.
    tw.frames(1, 0.0);
    a->set_enabled(false);
    c->set_enabled(false);
    g_calls.clear();
    switcher->on_update = [&](Hook& self) {
        a->set_enabled(true);   // before the switcher: its update waits for the next frame
        c->set_enabled(true);   // after it: called in this frame, in its place
        d->set_enabled(false);  // after it: not called any more
        d->set_enabled(true);   // ... and back: called in its place after all
        // Clears itself so that the second frame shows plain updates in creation order, with a
        // back in its place.
        self.on_update = nullptr;
    };
    tw.frames(1, 0.0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a:enable", "c:enable", "d:disable", "d:enable", "c:update",
                                                 "d:update"}));
    g_calls.clear();
    tw.frames(1, 0.0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a:update", "c:update", "d:update"}));
}

TEST_F(SceneTest, ComponentDisabledAndDestroyedDuringTheFrameIsNotCalled) {
    auto killer = world().create_object("killer").add<Hook>();
    auto later = recorder(world().create_object("later"), "later");
    auto gone = recorder(world().create_object("gone"), "gone");
    tw.frames(1, 0.02);
    g_calls.clear();
    // Fixed steps run before updates, so both recorders log "fixed" before this callback stops
    // their update. gone logs disable once, although it is both disabled and destroyed, and its
    // destroy comes last, at the end of the frame.
    killer->on_update = [&](Hook&) {
        later->set_enabled(false);
        world().destroy(gone->object());
        gone->set_enabled(false);
    };
    tw.frames(1, 0.02);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"later:fixed", "gone:fixed", "later:disable", "gone:disable",
                                                 "gone:destroy"}));
    g_calls.clear();
    killer->on_update = nullptr;
    later->set_enabled(true);
    tw.frames(1, 0.02);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"later:enable", "later:fixed", "later:update"}));
}

// Types that declare a hook themselves or through a base take part in that hook's calls.
class DerivedRecorder : public Recorder {};
class FixedOnly : public platform::Component {
public:
    void fixed_update() override {}
};

TEST_F(SceneTest, TypesKnowWhichFrameHooksTheyDeclare) {
    tw.types.add<DerivedRecorder>("DerivedRecorder");
    tw.types.add<FixedOnly>("FixedOnly");
    struct Case {
        const char* type;
        bool update;
        bool fixed;
    };
    // Silent expects false for both: inheriting the virtual functions of Component does not count
    // as declaring a hook.
    for (const Case& c : {Case{"Recorder", true, true}, Case{"DerivedRecorder", true, true}, Case{"Hook", true, false},
                          Case{"FixedOnly", false, true}, Case{"Silent", false, false}}) {
        const platform::TypeInfo* t = tw.types.find(c.type);
        ASSERT_NE(t, nullptr) << c.type;
        EXPECT_EQ(t->has_update, c.update) << c.type;
        EXPECT_EQ(t->has_fixed_update, c.fixed) << c.type;
    }
}

TEST_F(SceneTest, DestroyTakesEffectAtTheEndOfTheFrame) {
    ObjectRef victim = world().create_object("victim");
    auto rec = recorder(victim, "v");
    ObjectRef killer = world().create_object("killer");
    // Starts false, so the check after the frames also proves that the callback really reached its
    // destroy branch.
    bool existed_after_destroy = false;
    auto hook = killer.add<Hook>();
    hook->on_update = [&](Hook& h) {
        if (h.world().time().frame_count() == 2) {
            h.world().destroy(victim);
            existed_after_destroy = static_cast<bool>(victim);
        }
    };
    tw.frames(1);
    tw.frames(1);
    EXPECT_TRUE(existed_after_destroy);
    EXPECT_FALSE(victim);
    EXPECT_FALSE(rec);
    EXPECT_EQ(g_calls.back(), "v:destroy");
    EXPECT_FALSE(world().find("victim"));
}

TEST_F(SceneTest, DelayedDestroyFallsDueByGameTime) {
    ObjectRef o = world().create_object("o");
    world().destroy(o, 0.5f);
    // Frames of 0.1 s: due at the frame whose time reaches 0.5.
    for (int i = 1; i <= 4; ++i) {
        tw.frames(1, 0.1);
        ASSERT_TRUE(o) << "frame " << i;
    }
    tw.frames(1, 0.1);
    EXPECT_FALSE(o);
}

TEST_F(SceneTest, HandlesStayDeadWhenTheSlotIsReused) {
    ObjectRef first = world().create_object("first");
    auto comp = first.add<Silent>();
    world().destroy_immediate(first);
    ObjectRef second = world().create_object("second");
    auto comp2 = second.add<Silent>();
    EXPECT_FALSE(first);
    EXPECT_FALSE(comp);
    EXPECT_TRUE(second);
    EXPECT_TRUE(comp2);
    // The slot is shared, so an index alone does not identify an object: first must stay dead
    // although its index is live again. Asking a dead handle for its name gives an empty string.
    EXPECT_EQ(first.handle().index, second.handle().index);
    EXPECT_EQ(first.name(), "");
}

TEST_F(SceneTest, DestroyingAParentDestroysChildrenAndTheirComponents) {
    ObjectRef p = world().create_object("p");
    ObjectRef c = world().create_object("c", p);
    auto rc = recorder(c, "c");
    world().destroy_immediate(p);
    EXPECT_FALSE(c);
    EXPECT_FALSE(rc);
    // No frame has run, so there is no start in the list; the child still gets disable before
    // destroy.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"c:awake", "c:enable", "c:disable", "c:destroy"}));
}

TEST_F(SceneTest, FixedStepsFollowTheAccumulatorOverUnevenFrames) {
    ObjectRef o = world().create_object("o");
    auto r = recorder(o, "a");
    struct Case {
        double dt;
        int total_after;
    };
    // 0.5 is clamped to 1/3 s.
    const Case cases[] = {{0.016, 0}, {0.016, 1}, {0.033, 3}, {0.5, 19}, {0.0, 19}, {0.011, 20}};
    for (const Case& k : cases) {
        tw.frames(1, k.dt);
        EXPECT_EQ(r->fixed_steps, k.total_after) << "after a frame of " << k.dt;
    }
}

TEST_F(SceneTest, RoutinesResumeAfterTheirWaitInGameTime) {
    ObjectRef o = world().create_object("o");
    auto w = o.add<Waiter>();
    // 40 frames cover one second, well past the third wait, so exactly three entries also shows
    // that the routine ended.
    for (int i = 0; i < 40; ++i) tw.frames(1, 0.025);
    ASSERT_EQ(w->resumed_at.size(), 3u);
    // Started in frame 1 (t = 0.025): due at 0.125, then each 0.1 after the resume (float frame times).
    EXPECT_NEAR(w->resumed_at[0], 0.125, 1e-6);
    EXPECT_NEAR(w->resumed_at[1], 0.225, 1e-6);
    EXPECT_NEAR(w->resumed_at[2], 0.325, 1e-6);
}

TEST_F(SceneTest, RoutinesEndWithTheirObjectButNotWhenTheComponentIsDisabled) {
    ObjectRef o = world().create_object("o");
    auto w = o.add<Waiter>();
    tw.frames(1, 0.05);
    w->set_enabled(false);
    tw.frames(4, 0.05);                   // waits fall due at about 0.15 and 0.25
    EXPECT_EQ(w->resumed_at.size(), 2u);  // kept running while disabled
    o.set_active(false);
    // The third wait would fall due at about 0.35, within these ten frames, so the unchanged count
    // shows that deactivating the object stopped the routine.
    tw.frames(10, 0.05);
    EXPECT_EQ(w->resumed_at.size(), 2u);
}

TEST_F(SceneTest, MessagesReachEveryComponentThatDeclaresThem) {
    ObjectRef o = world().create_object("o");
    auto a = recorder(o, "a");
    auto s = o.add<Silent>();
    auto other = o.add<OtherPinger>();
    auto b = recorder(o, "b");
    o.send_message("Ping");
    // A message that no component declares is ignored, as is Silent for "Ping".
    o.send_message("Nobody");
    EXPECT_EQ(a->pings, 1);
    EXPECT_EQ(b->pings, 1);
    EXPECT_EQ(other->pings, 1);
    (void)s;
}

TEST_F(SceneTest, ComponentsFoundByTypeAndByTypeName) {
    ObjectRef o = world().create_object("o");
    auto s = o.add<Silent>();
    auto r = recorder(o, "a");
    EXPECT_EQ(o.get<Recorder>(), r);
    EXPECT_EQ(o.get_by_type_name("Silent").handle(), s.handle());
    EXPECT_FALSE(o.get_by_type_name("Nobody"));
    // Waiter is a registered type that this object lacks, while "Nobody" is not registered at all;
    // both lookups give a null reference.
    EXPECT_FALSE(o.get<Waiter>());
    // Destroys the component alone, not its object. It is gone after the next frame, as with
    // objects.
    world().destroy(*r);
    tw.frames(1);
    EXPECT_FALSE(o.get<Recorder>());
}

TEST_F(SceneTest, ChildPlacementFollowsItsParent) {
    ObjectRef p = world().create_object("p");
    p.set_position({10, 0, 0});
    // A yaw of 90 degrees turns local +Z onto world +X, so the local offset of 2 lands at x = 10 +
    // 2 = 12.
    p.set_euler_angles({0, 90, 0});
    ObjectRef c = world().create_object("c", p);
    c.set_local_position({0, 0, 2});  // 2 ahead of the parent, which faces +X
    EXPECT_NEAR(c.position().x, 12.0f, 1e-5f);
    EXPECT_NEAR(c.position().z, 0.0f, 1e-5f);
    // Passing true keeps the world placement: position and yaw stay the same, although there is no
    // parent to supply them any more.
    c.set_parent({}, true);
    EXPECT_NEAR(c.position().x, 12.0f, 1e-5f);
    EXPECT_NEAR(c.euler_angles().y, 90.0f, 1e-3f);
    c.translate({0, 0, 1});  // own axes: forward is +X now
    EXPECT_NEAR(c.position().x, 13.0f, 1e-5f);
}

TEST_F(SceneTest, StateChangesAreTraced) {
    ObjectRef o = world().create_object("o");
    o.set_tag("Enemy");
    o.set_active(false);
    // Looks only for the presence of an event by name; the count, order and other contents of the
    // records are not checked.
    auto find = [&](const char* event) {
        for (const auto& r : tw.trace.records()) {
            if (r["event"] == event) return true;
        }
        return false;
    };
    EXPECT_TRUE(find("tag"));
    EXPECT_TRUE(find("active"));
}

}  // namespace

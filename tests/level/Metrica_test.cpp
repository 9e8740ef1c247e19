// The boot loader and the analytics reporter: the stored level that boots, the event maps, the flushes
// and the level clock.

#include "common/engine_run.h"
#include "common/test_world.h"

#include "level/Metrica.h"
#include "platform/analytics.h"
#include "platform/log.h"
#include "platform/scene_manager.h"
#include "platform/services.h"
#include "platform/store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

using platform::ObjectRef;
using testing_support::EngineRun;
using testing_support::TempDir;
using testing_support::TestWorld;

namespace {

// ------------------------------------------------------------------------------------------- booting

struct BootCase {
    // Empty leaves the key unwritten, which is a different case from a stored 0, though both boot
    // level 1.
    std::optional<int> stored;
    int scene;        // build index opened
    int level_after;  // "Level" after the boot
};

TEST(Metrica, BootOpensTheLevelSceneOfTheStoredLevel) {
    const BootCase cases[] = {{std::nullopt, 1, 1}, {0, 1, 1}, {1, 1, 1}, {7, 7, 7}, {20, 20, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "absent");
        EngineRun run;
        // The store is filled before the boot scene loads, because the level is chosen during the
        // boot.
        run.store().set_int("FirstStart", 1);
        if (c.stored) run.store().set_int("Level", *c.stored);
        run.engine().load_scene(0);
        run.frame();
        EXPECT_EQ(run.engine().scenes().build_index(), c.scene);
        // Level scenes are named after their build index, so level 7 is scene "7" at index 7.
        EXPECT_EQ(run.scene_name(), std::to_string(c.scene));
        EXPECT_EQ(run.store().get_int("Level"), c.level_after);
    }
}

TEST(Metrica, StoredLevelThatNamesNoLevelSceneBootsLevelOne) {
    // 21 is one past the highest level accepted in the test above, 57 is far beyond it and -3 lies
    // below the range.
    for (int stored : {21, 57, -3}) {
        SCOPED_TRACE(stored);
        EngineRun run;
        run.store().set_int("FirstStart", 1);
        run.store().set_int("Level", stored);
        run.store().set_int("Gold", 250);
        run.store().set_int("levelCount", 9);
        run.engine().load_scene(0);
        run.frame();
        EXPECT_EQ(run.scene_name(), "1");
        EXPECT_EQ(run.store().get_int("Level"), 1);
        // The fallback rewrites Level alone; the player's gold and level count must survive it.
        EXPECT_EQ(run.store().get_int("Gold"), 250);
        EXPECT_EQ(run.store().get_int("levelCount"), 9);
        const auto& lines = run.engine().services().log->lines();
        // One line is expected for the whole boot. The check also guards the indexing that
        // follows.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("Level " + std::to_string(stored)), std::string::npos) << lines[0];
    }
}

TEST(Metrica, ReporterObjectOutlivesEveryLevelScene) {
    EngineRun run;
    run.engine().load_scene(0);
    run.frames(2);
    const ObjectRef reporter = run.world().find("Metrica");
    ASSERT_TRUE(reporter);
    ASSERT_TRUE(run.click("Play"));
    ASSERT_TRUE(run.click("MenuButton"));
    run.frames(2);
    // Compares the object itself and not just its name, so a new reporter created by the restarted
    // scene would fail.
    EXPECT_EQ(run.world().find("Metrica"), reporter);
    // Its start ran once: the boot asked for one level load, the restart for the other.
    EXPECT_EQ(run.records("scene_load").size(), 3u);
}

// -------------------------------------------------------------------------------------------- events

// A reporter on a bare world with a save database of its own.
struct Reporter {
    // Members are built in the order they are declared: the database needs the directory's path,
    // and the analytics need the database.
    TempDir dir;
    TestWorld tw;
    platform::SaveDatabase db{dir.path()};
    platform::Analytics analytics{db, [this](const std::vector<platform::SentEvent>& events) {
                                      for (const auto& e : events) delivered.push_back(e);
                                  }};
    std::vector<platform::SentEvent> delivered;
    platform::Ref<Metrica> metrica;

    Reporter() {
        tw.types.add<Metrica>("Metrica");
        // The service is put in place before the component exists, so the reporter has it from its
        // first call.
        tw.world->services().analytics = &analytics;
        metrica = tw.world->create_object("Metrica").add<Metrica>();
    }
};

TEST(Metrica, LevelEventsCarryTheTabledMapsInOrderAndAreFlushedAtOnce) {
    Reporter r;
    r.metrica->level_start(4, "4", 12, 1);
    // Nothing here calls flush, so an event that has arrived shows that level_start flushed by
    // itself.
    ASSERT_EQ(r.delivered.size(), 1u);
    EXPECT_EQ(r.delivered[0].name, "level_start");
    // The text is compared whole, so the order of the keys counts as well as their values.
    EXPECT_EQ(r.delivered[0].params_json,
              R"({"level_name":"4","level_count":12,"level_diff":"easy","level_loop":1,"level_random":0,)"
              R"("level_type":"normal","game_mode":"classic"})");
    // The finish repeats the seven keys of the start and adds four. No frame has run in between,
    // so its time is 0.
    r.metrica->level_finish(4, "4", 12, "lose", 0, 0, 1);
    ASSERT_EQ(r.delivered.size(), 2u);
    EXPECT_EQ(r.delivered[1].name, "level_finish");
    EXPECT_EQ(r.delivered[1].params_json,
              R"({"level_name":"4","level_count":12,"level_diff":"easy","level_loop":1,"level_random":0,)"
              R"("level_type":"normal","game_mode":"classic","result":"lose","progress":0,"time":0,"continue":0})");
}

TEST(Metrica, SkinUnlockIsReportedWithoutAFlush) {
    Reporter r;
    r.metrica->skin_unlock("hat", "Wizard", "rare", "gold");
    // The event is held back, not lost: the explicit flush below delivers it.
    EXPECT_TRUE(r.delivered.empty());
    r.analytics.flush();
    ASSERT_EQ(r.delivered.size(), 1u);
    EXPECT_EQ(r.delivered[0].name, "skin_unlock");
    EXPECT_EQ(r.delivered[0].params_json,
              R"({"skin_type":"hat","skin_name":"Wizard","skin_rarity":"rare","unlock_type":"gold"})");
}

TEST(Metrica, FinishTimeIsWholeSecondsSinceTheLastStart) {
    struct Case {
        double seconds;
        int time;
    };
    for (const Case c : {Case{0.5, 0}, Case{2.9, 2}, Case{40.4, 40}}) {
        SCOPED_TRACE(c.seconds);
        Reporter r;
        // These 90 frames are 1.5 s. Counted in, they would turn the 0.5 s case from 0 into 2.
        r.tw.frames(90);  // time before the start does not count
        r.metrica->level_start(1, "1", 1, 1);
        // Rounds to the nearest frame, so that a product just under 174 for 2.9 s does not lose
        // one.
        r.tw.frames(static_cast<int>(std::lround(c.seconds * 60.0)));
        r.metrica->level_finish(1, "1", 1, "win", 100, 0, 1);
        // The finish does not reset the clock: a second one counts on.
        r.tw.frames(120);
        // Two seconds later the three cases report 2, 4 and 42.
        r.metrica->level_finish(1, "1", 1, "win", 100, 0, 1);
        // A new start does.
        r.metrica->level_start(2, "2", 2, 1);
        r.tw.frames(30);
        r.metrica->level_finish(2, "2", 2, "lose", 0, 0, 1);
        // The order is start, finish, finish, start, finish, so the times are read from events 1,
        // 2 and 4.
        ASSERT_EQ(r.delivered.size(), 5u);
        auto time_of = [&](size_t i) { return nlohmann::json::parse(r.delivered[i].params_json)["time"].get<int>(); };
        EXPECT_EQ(time_of(1), c.time);
        EXPECT_EQ(time_of(2), static_cast<int>(c.seconds + 2.0 + 1e-3));
        // Half a second after the new start gives 0. Without the reset even the shortest case
        // would reach 0.5 + 2 + 0.5 = 3.
        EXPECT_EQ(time_of(4), 0);
    }
}

}  // namespace

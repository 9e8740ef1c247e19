#include "level/GameManager.h"

#include "level/Controll.h"
#include "level/Enemy.h"
#include "level/Metrica.h"

#include "platform/audio.h"
#include "platform/input.h"
#include "platform/scene_manager.h"
#include "platform/services.h"
#include "platform/store.h"
#include "platform/ui.h"

#include <cstdint>
#include <string>

using platform::ObjectRef;

namespace {

// The last level before the levels loop; after a win in it "Level" becomes k_loop_level.
constexpr int k_loop_after = 20;
constexpr int k_loop_level = 3;
constexpr int k_gold_per_enemy = 10;
// Overlay alpha units per second.
constexpr float k_fade_speed = 2.0f;
// Must be above zero, since update advances the delay only while timerEnd is positive. From 0.1 to
// 2.5 the wait is about 2.4 s, and k_ended fails the same test.
constexpr float k_end_delay_start = 0.1f;
constexpr float k_end_delay_end = 2.5f;
constexpr float k_ended = -999.0f;

// Without a store every key reads as 0 and write_int does nothing, so callers need no null test.
int read_int(const platform::World& world, const char* key) {
    const platform::Store* store = world.services().store;
    return store != nullptr ? store->get_int(key) : 0;
}

void write_int(platform::World& world, const char* key, int value) {
    if (platform::Store* store = world.services().store) store->set_int(key, value);
}

// Adds to a stored integer, saturating at the int limits; returns the new value.
int add_int(platform::World& world, const char* key, int64_t delta) {
    platform::Store* store = world.services().store;
    return store != nullptr ? store->add_int(key, delta) : 0;
}

void play_sound(ObjectRef object) {
    if (auto source = object.get<platform::AudioSource>()) source->play();
}

}  // namespace

void GameManager::awake() {
    platform::World& w = world();
    // 1. The first-start rule of a fresh install.
    if (read_int(w, "FirstStart") == 0) {
        platform::SaveTransaction save(w.services().store);
        write_int(w, "Level", 1);
        write_int(w, "FirstStart", 1);
        save.commit();
    }
    // 2. The reporter is optional.
    if (ObjectRef m = find("Metrica")) metrica = m.get<Metrica>();
    // 3. The panels and the hero, before anything is hidden.
    MagicUI = find("MagicUI");
    Hero = find("Hero");
    LevelComplete = find("LevelComplete");
    LevelLose = find("LevelLose");
    whiteBg = find("whiteBg");
    Tutorial1 = find("Tutorial1");
    Tutorial2 = find("Tutorial2");
    TutorialNew = find("TutorialNew");
    InGameUI = find("InGameUI");
    VisualUI = find("VisualUI");
    // 4. The stored gold.
    if (auto gold = find("t_gold").get<platform::Text>()) gold->text = std::to_string(read_int(w, "Gold"));
}

void GameManager::start() {
    // 1. Opaque white overlay, fading out.
    if (auto image = whiteBg.get<platform::Image>()) image->color = platform::Color{1.0f, 1.0f, 1.0f, 1.0f};
    alphaBg = 1.0f;
    // The side is the sign of the alpha step: -1 clears the overlay, 1 whitens it and 0 leaves it
    // alone. At 2 units per second a full fade takes about half a second.
    alphaBgSide = -1;
    // 2. The level's enemies.
    enemys = world().find_with_tag("Enemy");
    // Enemy::update retags distant enemies as "HideEnemy", so a count taken after that would miss
    // them.
    enemyCount = static_cast<int>(enemys.size());
    enemyCountMax = enemyCount;
    // 3. Hide the result, tutorial and in-game panels; the start menu stays.
    LevelLose.set_active(false);
    LevelComplete.set_active(false);
    Tutorial1.set_active(false);
    TutorialNew.set_active(false);
    Tutorial2.set_active(false);
    InGameUI.set_active(false);
}

void GameManager::update() {
    const float dt = delta_time();
    // 1. Pointer releases while the level-1 tutorial is shown.
    const platform::Input* input = world().services().input;
    if (TutorialNew.active_self() && input != nullptr && input->get_mouse_button_up(0)) {
        // The first release leaves the panel up; the second closes it.
        pressnum += 1;
        if (pressnum >= 2) TutorialNew.set_active(false);
    }
    auto set_overlay = [this](float alpha) {
        if (auto image = whiteBg.get<platform::Image>()) image->color = platform::Color{1.0f, 1.0f, 1.0f, alpha};
    };
    // 2. Fade out. The test comes before the step, so the last step can leave alpha just below 0.
    if (alphaBgSide == -1) {
        if (alphaBg > 0.0f) {
            alphaBg += k_fade_speed * dt * static_cast<float>(alphaBgSide);
        } else {
            alphaBg = 0.0f;
            alphaBgSide = 0;
        }
        set_overlay(alphaBg);
    }
    // 3. Fade in toward the next level.
    if (alphaBgSide == 1) {
        if (alphaBg < 1.0f) {
            alphaBg += k_fade_speed * dt * static_cast<float>(alphaBgSide);
            set_overlay(alphaBg);
        } else {
            alphaBg = 1.0f;
            // Cleared before the load, so the scene is requested once even if further frames run
            // before it changes.
            alphaBgSide = 0;
            set_overlay(1.0f);
            LoadNextLevel();
        }
    }
    // 4. Win test.
    if (GameStarted && enemyCount <= 0) LevelFinished(true);
    // 5. End delay; a finish in this frame already counts this frame's time.
    if (timerEnd > 0.0f) {
        timerEnd += dt;
        if (timerEnd > k_end_delay_end) EndLevel(winTemp);
    }
}

// The first result stands: once GameStarted is false, a later call returns at once and cannot
// change winTemp or restart the delay.
void GameManager::LevelFinished(bool win) {
    if (!GameStarted) return;
    winTemp = win;
    GameStarted = false;
    timerEnd = k_end_delay_start;
    Tutorial1.set_active(false);
    VisualUI.set_active(false);
}

void GameManager::EndLevel(bool win) {
    platform::World& w = world();
    timerEnd = k_ended;
    if (win) {
        play_sound(find("s_win"));
        LevelComplete.set_active(true);
        // The event, the next level and the reward are saved as one: a crash keeps all or none.
        platform::SaveTransaction save(w.services().store);
        const int level = read_int(w, "Level");
        if (metrica) metrica->level_finish(level, std::to_string(level), read_int(w, "levelCount"), "win", 100, 0, 1);
        write_int(w, "Level", level >= k_loop_after ? k_loop_level : level + 1);
        add_int(w, "Gold", int64_t{k_gold_per_enemy} * enemyCountMax);
        save.commit();
    } else {
        const int level = read_int(w, "Level");
        if (metrica) metrica->level_finish(level, std::to_string(level), read_int(w, "levelCount"), "lose", 0, 0, 1);
        play_sound(find("s_lose"));
        LevelLose.set_active(true);
    }
    if (auto controll = Hero.get<Controll>()) controll->StartGame = false;
    MagicUI.set_active(false);
}

void GameManager::LoadNextLevel() {
    PlayClick();
    if (platform::SceneManager* scenes = world().services().scenes) {
        // A stored level that names no level scene is taken as the boot loader takes it.
        scenes->load_scene(std::to_string(Metrica::stored_level(world())));
    }
}

void GameManager::B_Play() {
    platform::World& w = world();
    PlayClick();
    if (auto controll = Hero.get<Controll>()) controll->StartControll();
    GameStarted = true;
    InGameUI.set_active(true);
    // An enemy that has died has lost its component.
    for (const ObjectRef& e : enemys) {
        if (auto enemy = e.get<Enemy>()) enemy->Started = true;
    }
    find("Menu").set_active(false);
    const int level = read_int(w, "Level");
    if (level == 1) TutorialNew.set_active(true);
    // The count and the event that reports it are saved as one.
    platform::SaveTransaction save(w.services().store);
    const int count = add_int(w, "levelCount", 1);
    if (metrica) metrica->level_start(level, std::to_string(level), count, 1);
    save.commit();
}

void GameManager::B_Next() {
    PlayClick();
    alphaBgSide = 1;
}

// Reloads the current scene by its build index and ignores the stored level, which a win has
// already moved on.
void GameManager::B_Restart() {
    PlayClick();
    if (platform::SceneManager* scenes = world().services().scenes) scenes->load_scene(scenes->build_index());
}

void GameManager::PlayClick() { play_sound(object()); }

void GameManager::describe(platform::TypeBuilder<GameManager>& t) {
    t.field("winTemp", &GameManager::winTemp)
        .field("timerEnd", &GameManager::timerEnd)
        .method("B_Play", &GameManager::B_Play)
        .method("B_Next", &GameManager::B_Next)
        .method("B_Restart", &GameManager::B_Restart);
}

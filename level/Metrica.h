#pragma once
// The boot loader and analytics reporter. It sits on the object "Metrica" of the boot scene, keeps that
// object across every later scene load, opens the level scene of the stored level, counts seconds every
// frame and sends the level events when the level controller asks.

#include "platform/scene.h"

#include <string>

class Metrica : public platform::Component {
public:
    // Level scenes are build indices 1 to this.
    static constexpr int k_level_count = 20;

    // Restarts the level clock and sends "level_start" (then flushes).
    void level_start(int level_number, std::string level_name, int level_count, int level_loop);
    // Sends "level_finish" with the whole seconds since the last level_start (then flushes).
    void level_finish(int level_number, std::string level_name, int level_count, std::string winlose, int progress,
                      int continues, int level_loop);
    // Sends "skin_unlock" (without a flush).
    void skin_unlock(std::string skin_type, std::string skin_name, std::string skin_rarity, std::string unlock_type);

    // The stored "Level" as the boot loader takes it: 0 (a fresh save) becomes 1, and a number that names
    // no level scene is logged and becomes 1; either change is written back.
    static int stored_level(platform::World& world);

    void start() override;
    void update() override;
    static void describe(platform::TypeBuilder<Metrica>& t);

private:
    float gameTimer = 0.0f;
};

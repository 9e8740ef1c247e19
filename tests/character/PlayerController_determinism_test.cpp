// The movement controller is deterministic: the same input script on the kit scene gives the same
// placements of the character, frame by frame, to the last bit.

#include "common/engine_run.h"

#include "platform/input.h"
#include "platform/scene_manager.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

using testing_support::EngineRun;

namespace {

// One scripted change of the input, at a frame.
struct Event {
    int frame;
    float horizontal, vertical;
    bool jump;
};

// Walks right, up the 40 degree slope and slides back, turns, jumps while walking, runs diagonally and
// jumps again standing.
constexpr std::array<Event, 9> k_script = {{
    {10, 1.0f, 0.0f, false},
    {175, 0.0f, 0.0f, false},
    {220, 0.0f, 1.0f, false},
    {320, 0.0f, 0.0f, false},
    {400, -1.0f, -1.0f, false},
    {430, -1.0f, -1.0f, true},
    {431, -1.0f, -1.0f, false},
    {520, 0.0f, 0.0f, true},
    {521, 0.0f, 0.0f, false},
}};
constexpr int k_frames = 600;

// The bits of the character's position and rotation in every frame of one run.
std::vector<std::array<uint32_t, 7>> run_script() {
    EngineRun run;
    run.engine().load_scene(run.engine().scenes().index_of("kit"));
    std::vector<std::array<uint32_t, 7>> placements;
    size_t next = 0;
    for (int frame = 0; frame < k_frames; ++frame) {
        run.frame([&] {
            platform::Input& in = *run.engine().services().input;
            while (next < k_script.size() && k_script[next].frame == frame) {
                in.set_axis_raw("Horizontal", k_script[next].horizontal);
                in.set_axis_raw("Vertical", k_script[next].vertical);
                in.set_button("Jump", k_script[next].jump);
                ++next;
            }
        });
        const platform::ObjectRef player = run.world().find("Player");
        const platform::Vec3 p = player.position();
        const platform::Quat q = player.rotation();
        const std::array<float, 7> values = {p.x, p.y, p.z, q.w, q.x, q.y, q.z};
        std::array<uint32_t, 7> bits{};
        std::memcpy(bits.data(), values.data(), sizeof(bits));
        placements.push_back(bits);
    }
    return placements;
}

TEST(PlayerControllerDeterminism, SameInputScriptGivesTheSamePlacementsToTheLastBit) {
    const auto first = run_script();
    const auto second = run_script();
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], second[i]) << "frame " << i;
    // The script did move the character around.
    EXPECT_NE(first.front(), first.back());
}

}  // namespace

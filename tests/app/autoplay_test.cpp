// The autoplay: the bot plays the shipped levels from the boot scene through the player's input path.

#include "common/engine_run.h"
#include "common/test_world.h"

#include "app/autoplay.h"
#include "app/register.h"
#include "level/Controll.h"

#include "platform/analytics.h"
#include "platform/store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <optional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using testing_support::enemies_in_level;
using testing_support::TempDir;

namespace {

const std::filesystem::path k_assets = SEALCAST_ASSETS_DIR;

// A final newline adds no empty entry: "a\nb\n" gives two lines. The exact line counts in the
// tests depend on this.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The seal code of two strokes: 10 x the first direction's digit + the second's.
int seal_code(const std::array<platform::Vec2, 2>& strokes) {
    // The y part is tested before x: up is 1, down 2, right 3 and whatever remains 4. Strokes (0,
    // 1) then (1, 0) therefore give 13.
    auto digit = [](platform::Vec2 d) { return d.y > 0.5f ? 1 : d.y < -0.5f ? 2 : d.x > 0.5f ? 3 : 4; };
    return 10 * digit(strokes[0]) + digit(strokes[1]);
}

// The constructor plays the whole run, so code and out are final once the object exists. Each run
// has its own save folder, which lives as long as the object so that store() and events() can read
// what the run left there.
struct BotRun {
    TempDir save;
    platform::TypeRegistry types;
    std::ostringstream out;
    int code = -1;

    // Without seconds the run gets no time limit from the test.
    explicit BotRun(std::optional<double> seconds = {}, const std::filesystem::path& assets = k_assets) {
        register_all_types(types);
        RunOptions options;
        options.engine.assets_dir = assets;
        options.engine.save_dir = save.path();
        options.seconds = seconds;
        code = run_autoplay(types, options, out);
    }
    std::string store() const {
        std::ostringstream s;
        platform::store_command(save.path(), {}, s);
        return s.str();
    }
    // Expects one JSON object a line; a line that does not parse throws and so fails the test.
    std::vector<nlohmann::json> events() const {
        std::ostringstream s;
        platform::events_command(save.path(), s);
        std::vector<nlohmann::json> out;
        for (const std::string& line : lines_of(s.str())) out.push_back(nlohmann::json::parse(line));
        return out;
    }
};

}  // namespace

TEST(Autoplay, WinsEveryLevelFromTheBootSceneWithTheGoldOfAllTheirEnemies) {
    BotRun run;
    EXPECT_EQ(run.code, 0) << run.out.str();
    const std::vector<std::string> lines = lines_of(run.out.str());
    // Twenty level lines and one summary. This is an ASSERT because the code below indexes up to
    // lines[20].
    ASSERT_EQ(lines.size(), 21u) << run.out.str();
    int enemies = 0;
    for (int level = 1; level <= 20; ++level) {
        // A running total, since gold carries over between levels at 10 for each enemy. If levels
        // 1 and 2 had 3 and 4 enemies, their lines would have to show gold 30 and gold 70.
        enemies += enemies_in_level(level);
        const std::string expected = "level " + std::to_string(level) + ": win, ";
        // rfind with position 0 can match only at the start of the line, so this is a prefix test.
        EXPECT_EQ(lines[level - 1].rfind(expected, 0), 0u) << lines[level - 1];
        EXPECT_NE(lines[level - 1].find("gold " + std::to_string(10 * enemies)), std::string::npos) << lines[level - 1];
    }
    EXPECT_EQ(lines[20].rfind("autoplay: 20 won, 0 lost, ", 0), 0u) << lines[20];

    const std::string store = run.store();
    EXPECT_NE(store.find("Level=3\n"), std::string::npos) << store;
    // The newline closes the number: an expected 70 does not match a stored 700.
    EXPECT_NE(store.find("Gold=" + std::to_string(10 * enemies) + "\n"), std::string::npos) << store;

    int starts = 0;
    int wins = 0;
    // The saved events must agree with the printed lines. The counts are exact, so an extra
    // level_start fails the test too, and a win counts only with progress 100.
    for (const nlohmann::json& e : run.events()) {
        if (e["event"] == "level_start") ++starts;
        if (e["event"] == "level_finish" && e["params"]["result"] == "win" && e["params"]["progress"] == 100) ++wins;
    }
    EXPECT_EQ(starts, 20);
    EXPECT_EQ(wins, 20);
}

TEST(Autoplay, RunCutShortReportsWhatWasPlayedAndFails) {
    BotRun run(20.0);
    EXPECT_EQ(run.code, 1);
    const std::vector<std::string> lines = lines_of(run.out.str());
    // At least two lines are needed, because the stop message is read from the last but one.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("level 1: win, ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[lines.size() - 2], "autoplay: stopped after 20 s");
    EXPECT_NE(lines.back().find("gave up"), std::string::npos) << lines.back();
}

TEST(Autoplay, GivesUpALevelLostThreeTimesInARowAndFails) {
    // Level 1's enemy stands next to the hero and runs fast: no seal is drawn in time, the level is lost
    // at every try, and the bot must not restart it for ever.
    TempDir dir;
    const std::filesystem::path assets = dir.path() / "assets";
    // Works on a copy, so that replacing the scene of level 1 leaves the shipped assets as they
    // are.
    std::filesystem::copy(k_assets, assets, std::filesystem::copy_options::recursive);
    // The temporary stream closes at the end of this statement, so the scene is fully written
    // before the run loads it.
    std::ofstream(assets / "scenes/1.json") << R"({"objects": [
        {"template": "templates/level_common.json", "name": "Level"},
        {"template": "templates/enemy.json", "name": "Enemy 1", "position": [0, 0, 6], "rotation": [0, 180, 0],
         "set": {"Enemy": {"Speed": 40}}}]})";
    // The 600 seconds only bound the run. The lines expected below show that it ended through the
    // three losses and not through the time limit.
    BotRun run(600.0, assets);
    EXPECT_EQ(run.code, 1);
    const std::vector<std::string> lines = lines_of(run.out.str());
    // Three lost tries, the message about giving up, and the summary.
    ASSERT_EQ(lines.size(), 5u) << run.out.str();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lines[static_cast<size_t>(i)].rfind("level 1: lose, ", 0), 0u) << lines[static_cast<size_t>(i)];
    EXPECT_EQ(lines[3], "autoplay: level 1 lost 3 times in a row; giving up");
    EXPECT_EQ(lines[4].rfind("autoplay: 0 won, 3 lost, gave up, ", 0), 0u) << lines[4];
}

// Follows each seal from its strokes to the code, from the code to a spell number, and from there
// to the template file, whose first component must be of the expected type.
TEST(Autoplay, EachSealTheBotDrawsCastsTheSpellItMeans) {
    struct Case {
        AutoplayBot::Seal seal;
        const char* component;  // on the spell template cast
        bool head_explosion;
    };
    const std::vector<Case> cases = {
        {AutoplayBot::Seal::earth_spikes, "EarthSpikes", false},
        {AutoplayBot::Seal::head_explosion, "Hypno1", true},
        {AutoplayBot::Seal::water_blast, "WaterBlast", false},
        {AutoplayBot::Seal::fire_ball, "FireBall", false},
        {AutoplayBot::Seal::lightning, "Lightning1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        const int spell = Controll::spell_for_seal(seal_code(AutoplayBot::strokes(c.seal)));
        // Numbers below 1 name no spell here; the ASSERT ends the test before a file name is built
        // from one.
        ASSERT_GE(spell, 1);
        char file[32];
        // Pads the number to two digits: spell 7 reads spell07.json.
        std::snprintf(file, sizeof file, "spell%02d.json", spell);
        std::ifstream in(k_assets / "templates" / file);
        const nlohmann::json t = nlohmann::json::parse(in);
        const nlohmann::json& component = t["object"]["components"][0];
        EXPECT_EQ(component["type"], c.component);
        // For this seal the component type alone is not enough; its Hypno2 field must be true as
        // well.
        if (c.head_explosion) {
            EXPECT_EQ(component["Hypno2"], true);
        }
    }
}

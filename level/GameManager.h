#pragma once
// The level controller, on the object "GameManager" of every level scene: the first-start rule, the
// stored gold on screen, the white overlay's fades, the enemy count, Play, the win or loss, the end
// delay, the result panel and sound, the stored level and gold, the level events, Next and Restart.

#include "platform/scene.h"

#include <vector>

class Metrica;

class GameManager : public platform::Component {
public:
    // Enemies of the level still alive; each dying enemy lowers it by one.
    int enemyCount = 0;
    // The level is running.
    bool GameStarted = false;
    // The result kept until the end delay has run (true: win).
    bool winTemp = false;
    // End-delay clock: 0 before the finish, 0.1 and rising while the delay runs, -999 once ended.
    float timerEnd = 0.0f;

    // Ends play of the running level with the given result and starts the end delay; ignored when the
    // level is not running.
    void LevelFinished(bool win);
    // Shows the result once the end delay has run.
    void EndLevel(bool win);
    // Plays the click and loads the scene named by the stored level.
    void LoadNextLevel();
    // Button handlers: Play on the start menu, Next and Restart on the result panels.
    void B_Play();
    void B_Next();
    void B_Restart();

    void awake() override;
    void start() override;
    void update() override;
    static void describe(platform::TypeBuilder<GameManager>& t);

private:
    void PlayClick();

    platform::ObjectRef Hero;
    int enemyCountMax = 0;
    platform::ObjectRef LevelComplete;
    platform::ObjectRef LevelLose;
    platform::ObjectRef MagicUI;
    platform::ObjectRef whiteBg;
    platform::ObjectRef Tutorial1;
    platform::ObjectRef Tutorial2;
    platform::ObjectRef TutorialNew;
    int pressnum = 0;
    platform::ObjectRef InGameUI;
    platform::ObjectRef VisualUI;
    std::vector<platform::ObjectRef> enemys;
    float alphaBg = 0.0f;
    int alphaBgSide = 0;
    platform::Ref<Metrica> metrica;
};

/*
 * Forwards the menu press to B_Restart, which plays the click and reloads the scene.
 */
#include "level/InGameUI.h"

#include "level/GameManager.h"

void InGameUI::B_Menu() {
    if (auto manager = find("GameManager").get<GameManager>()) manager->B_Restart();
}

void InGameUI::describe(platform::TypeBuilder<InGameUI>& t) { t.method("B_Menu", &InGameUI::B_Menu); }

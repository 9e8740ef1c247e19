// Component types of the character kit.

#include "app/register.h"

#include "character/AnimationDebugScript.h"
#include "character/PlayerController.h"

void register_character_types(platform::TypeRegistry& types) {
    types.add<AnimationDebugScript>("AnimationDebugScript");
    types.add<PlayerController>("PlayerController");
}

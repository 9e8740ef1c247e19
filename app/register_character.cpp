// Component types of the character kit.

#include "app/register.h"

#include "character/AnimationDebugScript.h"

void register_character_types(platform::TypeRegistry& types) {
    types.add<AnimationDebugScript>("AnimationDebugScript");
}

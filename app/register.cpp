// Every component type, registered in one place.

#include "app/register.h"

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/follow.h"
#include "platform/joystick.h"
#include "platform/lifetime.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"

// Fills the type registry that scenes are checked and run against, pairing each component class
// with a string name. The engine's types are added here, with the physics ones left to the
// platform's own function, and register_all_types then adds the game's groups.
void register_platform_types(platform::TypeRegistry& types) {
    types.add<platform::Canvas>("Canvas");
    types.add<platform::UiRect>("UiRect");
    types.add<platform::Image>("Image");
    types.add<platform::Text>("Text");
    types.add<platform::Button>("Button");
    types.add<platform::Joystick>("Joystick");
    types.add<platform::AudioSource>("AudioSource");
    types.add<platform::Animator>("Animator");
    platform::register_physics_types(types);
    types.add<platform::Renderer>("Renderer");
    types.add<platform::Camera>("Camera");
    types.add<platform::Follow>("Follow");
    types.add<platform::Light>("Light");
    types.add<platform::Lifetime>("Lifetime");
}

// run_cli fills one registry here and hands it to validation and the runners alike.
void register_all_types(platform::TypeRegistry& types) {
    register_platform_types(types);
    register_level_types(types);
    register_character_types(types);
    register_customization_types(types);
}

const platform::TypeRegistry& registered_types() {
    static const platform::TypeRegistry types = [] {
        platform::TypeRegistry t;
        register_all_types(t);
        return t;
    }();
    return types;
}

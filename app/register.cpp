// Every component type, registered in one place.

#include "app/register.h"

#include "platform/render.h"

void register_platform_types(platform::TypeRegistry& types) {
    types.add<platform::Renderer>("Renderer");
    types.add<platform::Camera>("Camera");
    types.add<platform::Light>("Light");
}

void register_all_types(platform::TypeRegistry& types) {
    register_platform_types(types);
    register_level_types(types);
    register_character_types(types);
}

// Every component type, registered in one place.

#include "app/register.h"

void register_platform_types(platform::TypeRegistry& types) {
    (void)types;
}

void register_all_types(platform::TypeRegistry& types) {
    register_platform_types(types);
    register_level_types(types);
    register_character_types(types);
}

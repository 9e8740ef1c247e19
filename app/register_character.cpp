// Component types of the character kit.

#include "app/register.h"

void register_character_types(platform::TypeRegistry& types) {
    (void)types;
}

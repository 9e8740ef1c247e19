// Component types of the levels.

#include "app/register.h"

void register_level_types(platform::TypeRegistry& types) {
    (void)types;
}

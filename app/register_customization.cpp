// Component types of the character kit's customization panels.

#include "app/register.h"

#include "customization/CustomizationMenuScript.h"
#include "customization_debug/CustomizationDebugScript.h"

void register_customization_types(platform::TypeRegistry& types) {
    types.add<CustomizationMenuScript>("CustomizationMenuScript");
    types.add<CustomizationDebugScript>("CustomizationDebugScript");
}

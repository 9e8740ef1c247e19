#pragma once
// Registration of every component type of the game with the engine's type registry.

#include "platform/scene.h"

// Engine components: colliders, bodies, the mover, animators, renderers, retained UI, sound sources.
void register_platform_types(platform::TypeRegistry& types);
// Level flow and combat.
void register_level_types(platform::TypeRegistry& types);
// The character kit's movement controller and animation preview.
void register_character_types(platform::TypeRegistry& types);
// The character customization menu and the customization debug panel.
void register_customization_types(platform::TypeRegistry& types);
// Every type above.
void register_all_types(platform::TypeRegistry& types);
// Every type above, registered once for the whole program: the browser runs the frames after the
// command line's own call has returned.
const platform::TypeRegistry& registered_types();

/*
 * Turns its object a little each update, scaled by frame time.
 */
#include "level/Rotate.h"

void Rotate::describe(platform::TypeBuilder<Rotate>& t) { t.field("RotVector3", &Rotate::RotVector3); }

void Rotate::update() { object().rotate(RotVector3 * delta_time(), platform::Space::self); }

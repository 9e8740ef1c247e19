/*
 * Reads the delay once, at start, and leaves the countdown to the world.
 */
#include "platform/lifetime.h"

namespace platform {

void Lifetime::start() { world().destroy(object(), seconds); }

void Lifetime::describe(TypeBuilder<Lifetime>& t) { t.field("seconds", &Lifetime::seconds); }

}  // namespace platform

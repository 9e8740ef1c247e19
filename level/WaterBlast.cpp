/*
 * Schedules its own removal at start and, until then, sends the death message to objects with an
 * enemy tag entering its trigger.
 */
#include "level/WaterBlast.h"

#include "platform/physics.h"

namespace {
constexpr float k_lifetime = 3.0f;
}  // namespace

void WaterBlast::describe(platform::TypeBuilder<WaterBlast>&) {}

void WaterBlast::start() { world().destroy(object(), k_lifetime); }

void WaterBlast::on_trigger_enter(const platform::TriggerContact& contact) {
    if (contact.compare_tag("Enemy") || contact.compare_tag("HideEnemy")) contact.object.send_message("DeathNow");
}

/*
 * Switches the renderer off on waking, and does nothing without one.
 */
#include "level/removeRender.h"

#include "platform/render.h"

void removeRender::describe(platform::TypeBuilder<removeRender>&) {}

void removeRender::awake() {
    if (auto renderer = object().get<platform::Renderer>()) renderer->set_enabled(false);
}

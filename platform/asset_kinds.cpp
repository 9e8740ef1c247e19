// Registration of the engine's asset kinds.

#include "platform/asset_kinds.h"

#include "platform/animation.h"
#include "platform/assets.h"
#include "platform/audio.h"
#include "platform/gui.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace platform {

// Templates are absent from this list because the Assets constructor registers that kind itself;
// each call here adds its own group of loaders to the same `assets`.
void register_asset_kinds(Assets& assets) {
    register_audio_asset_kinds(assets);
    register_ui_asset_kinds(assets);
    register_render_asset_kinds(assets);
    register_animation_asset_kinds(assets);
    register_gui_asset_kinds(assets);
}

}  // namespace platform

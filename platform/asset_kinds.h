#pragma once
// Every asset kind of the engine beside templates, registered in one place so that the engine and
// `sealcast validate` read the same files the same way.

namespace platform {

class Assets;

// Registers the loaders of every engine asset kind (sound clips, sprites ...) on an assets folder.
void register_asset_kinds(Assets& assets);

}  // namespace platform

// libFuzzer target over the loaders of scene, template and material files. Each input is written as a
// file into a copy of the shipped assets (so that it can refer to their templates, materials and
// shaders) and loaded as a scene, a template and a material through the code that the game and
// `sealcast validate` use. Bad input must come back as load errors; a crash, an exception other than
// BadInput, a leak, undefined behaviour or a hang is a finding.

#include "app/register.h"
#include "platform/asset_kinds.h"
#include "platform/assets.h"
#include "platform/render.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Under the copy of the assets, where each input is written.
const std::string k_input = "fuzz/input.json";

fs::path& assets_copy() {
    static fs::path root;
    return root;
}

platform::TypeRegistry& types() {
    static platform::TypeRegistry registry = [] {
        platform::TypeRegistry r;
        register_all_types(r);
        return r;
    }();
    return registry;
}

void remove_assets_copy() {
    std::error_code ec;
    fs::remove_all(assets_copy(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    assets_copy() = fs::temp_directory_path() / ("sealcast-fuzz-" + std::to_string(::getpid()));
    fs::remove_all(assets_copy());
    fs::copy(SEALCAST_ASSETS_DIR, assets_copy(), fs::copy_options::recursive);
    fs::create_directories(assets_copy() / "fuzz");
    std::atexit(remove_assets_copy);
    types();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(assets_copy() / k_input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // A fresh assets service each time: nothing of one input is cached for the next.
    platform::Assets assets(assets_copy(), types());
    platform::register_asset_kinds(assets);
    platform::LoadErrors errors;
    assets.check_scene_file(k_input, errors);
    assets.load<platform::Template>(k_input, errors);
    assets.load<platform::Material>(k_input, errors);
    return 0;
}

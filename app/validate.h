#pragma once
// `sealcast validate`: checks scene, template and asset files and reports every error found.

#include "platform/scene.h"

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

// Checks an assets folder (its build list, every scene in it and every file under templates/ and the
// folders of registered asset kinds) or one file inside it. Returns every error, one a line.
std::vector<std::string> validate_assets(const platform::TypeRegistry& types, const std::filesystem::path& path);

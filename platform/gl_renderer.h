#pragma once
// The OpenGL 3.3 drawing backend of the window runner. Each frame it draws, in this order: the scene
// from the main camera (renderers with simple lighting, outlines for outline shaders, see-through
// materials last), the frame's debug lines, the retained UI (images and texts in DejaVu Sans), and the
// immediate-mode GUI's draw list (through Dear ImGui's draw lists). It reads what to draw from the
// world and its services and changes nothing in them.

#include "platform/image.h"

#include <filesystem>
#include <memory>

namespace platform {

class World;

// Counts of the last frame drawn.
struct GlFrameStats {
    int meshes = 0;     // renderers drawn (outlines not counted)
    int outlines = 0;   // outline passes drawn
    int triangles = 0;  // triangles sent, outlines included
    int ui_items = 0;   // retained-UI images and texts
    int gui_items = 0;  // immediate-mode GUI controls
    int debug_lines = 0;
};

class GlRenderer {
public:
    // Needs a current OpenGL 3.3 core context. Sprites and textures are read from under `assets_root`.
    // Throws std::runtime_error when the GPU programs cannot be built.
    explicit GlRenderer(std::filesystem::path assets_root);
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Draws the world's frame into a drawable of that size.
    void draw_world(World& world, int width, int height);
    // Clears the drawable and draws nothing else (the empty frame of benchmarks).
    void draw_empty(int width, int height);
    // The pixels of the frame just drawn (before the swap).
    void read_pixels(int width, int height, RgbaImage& out) const;
    const GlFrameStats& stats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform

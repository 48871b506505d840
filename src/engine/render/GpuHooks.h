#pragma once
// Release of GPU objects held by meshes and textures. The renderer installs the releaser while a
// GL context is current; without one the ids are simply forgotten (headless tests, game logic).
#include <cstdint>
#include <vector>

namespace engine {
struct Mesh;
struct Texture;
namespace gpu {
using Releaser = void (*)(uint32_t vao, uint32_t vbo, uint32_t ibo, uint32_t texture);
void setReleaser(Releaser r);
// Bumped for every new GL context: ids made under an older one are stale and are not freed.
uint32_t contextGeneration();
uint32_t newContextGeneration();
void releaseMesh(Mesh& m);
// The meshes whose arrays are on the GPU only (Mesh::gpuOnly), for the renderer to read back
// before its context closes; a mesh leaves the list when it is freed.
std::vector<Mesh*>& meshesOnGpuOnly();
void releaseTexture(Texture& t);
}  // namespace gpu
}  // namespace engine

#pragma once
// Meshes: positions, normals, vertex colours, uvs and triangles; built procedurally.
#include "engine/math/Bounds.h"
#include <glm/glm.hpp>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

struct Mesh {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec4> colors;  // per vertex, multiplied with the material colour
    std::vector<glm::vec2> uvs;
    std::vector<uint32_t> indices;
    // Runs of whole triangles that the renderer may leave out when they are out of view, each
    // with the bounds of its corners (in the mesh's space). Empty: the mesh is drawn whole.
    // Used by meshes that keep their own buffers (more than the renderer's STATIC_MESH_VERTICES):
    // a long stretch of merged scenery of which the camera sees only a part.
    struct Part {
        uint32_t firstIndex = 0, indexCount = 0;
        Bounds bounds;
    };
    std::vector<Part> parts;
    // Bounds of the positions (of the arrays as last uploaded while they are on the GPU only).
    Bounds localBounds() const;
    // What the arrays hold, or held when they were left to the GPU.
    size_t vertexCount() const { return arraysOnGpu && positions.empty() ? gpuVertices : positions.size(); }
    size_t indexCount() const { return arraysOnGpu && indices.empty() ? gpuIndices : indices.size(); }
    // Gives back the growth slack of arrays built by appending (kept otherwise: a mesh that is
    // rebuilt every frame reuses its capacity).
    void compact();

    // GPU-side data, owned by the renderer. Set gpuDirty after editing the arrays of a mesh
    // that is already in use: the renderer then re-reads them (and their bounds).
    uint32_t gpuVao = 0, gpuVbo = 0, gpuIbo = 0;
    bool gpuDirty = true;
    uint32_t gpuContext = 0;     // the GL context the ids belong to
    Bounds cachedBounds;         // kept by the renderer
    bool gpuUploadDue = false;   // kept by the renderer: edited since its buffers were filled

    // A large mesh that no code reads once it is drawn (the road's merged scenery) may leave its
    // arrays to the GPU: after the renderer has uploaded it, the arrays are freed and only their
    // counts and bounds stay (arraysOnGpu). Before its GL context is closed the renderer reads
    // them back, so a new context gets them again. Arrays given to such a mesh later (with
    // gpuDirty) are uploaded and freed in turn. Kept on the web, where a lost context takes its
    // buffers with it.
    bool gpuOnly = false;
    bool arraysOnGpu = false;  // set by the renderer
    size_t gpuVertices = 0, gpuIndices = 0;
    ~Mesh();
};
using MeshPtr = std::shared_ptr<Mesh>;

// Procedural builders. Each appends to a mesh (flat-shaded faces with their own normals), so a
// model is a few calls: MeshBuilder b; b.box(...); b.cylinder(...); MeshPtr m = b.build();
class MeshBuilder {
public:
    MeshBuilder& box(const glm::vec3& center, const glm::vec3& size, const glm::vec4& color = glm::vec4(1));
    // A wedge: a box whose top face slopes from full height at the back (-z) to `frontHeight` at the front.
    MeshBuilder& wedge(const glm::vec3& center, const glm::vec3& size, float frontHeight, const glm::vec4& color = glm::vec4(1));
    // A cylinder along the given axis (0 = x, 1 = y, 2 = z).
    MeshBuilder& cylinder(const glm::vec3& center, float radius, float length, int axis, int sides,
                          const glm::vec4& color = glm::vec4(1));
    MeshBuilder& quad(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d,
                      const glm::vec4& color = glm::vec4(1));
    MeshPtr build();

private:
    Mesh m_mesh;
};

}  // namespace engine

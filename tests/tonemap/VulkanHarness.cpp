// The Vulkan side of the shader harness. Bindings follow glslang's shifts: the constant buffer at
// binding 0 (read by both stages), the texture at 1 (--stb 1) and the sampler at 2 (--ssb 2); --iy
// on the vertex stage makes pixel (0, 0) read the top-left texel as in Direct3D.
#include "tonemap/VulkanHarness.h"

#include <vulkan/vulkan.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tonemap/PqEncodeShaderSource.h"
#include "tonemap/ToneMapShaderSource.h"

namespace {

// Throws on anything but VK_SUCCESS, so Vulkan's positive status codes, such as VK_INCOMPLETE and
// VK_TIMEOUT, end the call as well. The exception leaves cleanup to the destructors of State and
// RunObjects, which is why new handles are stored there before the next step that can fail.
void Check(VkResult result, const char* what) {
    if (result != VK_SUCCESS) {
        throw std::runtime_error(std::string(what) + " failed, VkResult " +
                                 std::to_string(static_cast<int>(result)));
    }
}

// SPIR-V is a stream of 32-bit words, so 1024 bytes become 256 words. A file that does not open
// reads as empty and gives the same exception as one whose length is not a multiple of four.
std::vector<std::uint32_t> ReadSpirv(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty() || bytes.size() % 4 != 0) {
        throw std::runtime_error("no SPIR-V in " + path);
    }
    std::vector<std::uint32_t> words(bytes.size() / 4);
    // The copy gives the words the alignment that pCode needs, which a char buffer does not
    // promise.
    std::memcpy(words.data(), bytes.data(), bytes.size());
    return words;
}

// The string goes through the shell, which the quoting and the log redirection in CompileHlsl
// depend on. A non-zero status throws with the whole command, including the path of the log that
// holds the compiler's messages.
void RunCommand(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("command failed: " + command);
    }
}

// Each listed format returns from inside the switch; VK_FORMAT_UNDEFINED is reached only by a
// value that has no case.
VkFormat ToVkFormat(HarnessFormat format) {
    switch (format) {
    case HarnessFormat::Bgra8:
        return VK_FORMAT_B8G8R8A8_UNORM;
    case HarnessFormat::Rgba16Float:
        return VK_FORMAT_R16G16B16A16_SFLOAT;
    case HarnessFormat::Rgb10A2:
        // DXGI's R10G10B10A2 has red in the low bits, which is Vulkan's A2B10G10R10.
        return VK_FORMAT_A2B10G10R10_UNORM_PACK32;
    }
    return VK_FORMAT_UNDEFINED;
}

// Four 16-bit channels take 8 bytes, while the other two formats pack a texel into 32 bits. Draw
// checks the frame's length against this and sizes the upload with it, so a new format needs its
// width here as well as a case in ToVkFormat.
std::uint32_t BytesPerTexel(HarnessFormat format) {
    return format == HarnessFormat::Rgba16Float ? 8 : 4;
}

} // namespace

// One shader pair with the render pass and pipeline for its target format.
struct HarnessProgram {
    // Set target and targetBytesPerPixel before the program is used, and keep them in agreement:
    // BuildProgram takes the attachment format from the first, Draw sizes the read-back buffer
    // from the second.
    VkFormat target = VK_FORMAT_UNDEFINED;
    std::uint32_t targetBytesPerPixel = 0;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkShaderModule vs = VK_NULL_HANDLE;
    VkShaderModule ps = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;

    // Also works on a half-built program, because the handles start as VK_NULL_HANDLE and Vulkan
    // ignores a null handle here. The handles are not reset, so call it once, with no work on the
    // device still using them.
    void Destroy(VkDevice device) {
        vkDestroyPipeline(device, pipeline, nullptr);
        vkDestroyShaderModule(device, ps, nullptr);
        vkDestroyShaderModule(device, vs, nullptr);
        vkDestroyRenderPass(device, renderPass, nullptr);
    }
};

// Holds what lives as long as the harness; single runs borrow it by const reference. The
// constructor fills it step by step, and if a step throws, the destructor still releases the
// handles made up to then.
struct VulkanHarness::State {
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    // Copied once from the chosen physical device, so that MemoryType can search it without asking
    // Vulkan again.
    VkPhysicalDeviceMemoryProperties memory = {};
    VkDevice device = VK_NULL_HANDLE;
    std::uint32_t queueFamily = 0;
    VkQueue queue = VK_NULL_HANDLE;
    VkCommandPool pool = VK_NULL_HANDLE;
    // Both programs share this set layout and the pipeline layout built from it, so Draw can fill
    // and bind its descriptor set the same way for either one.
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    HarnessProgram toneMap;
    HarnessProgram pqEncode;
    VkSampler sampler = VK_NULL_HANDLE;
    std::string deviceName;

    // Goes against the order of creation: children of the device first, then the device, then the
    // instance. The child calls need a valid device, hence the test for a constructor that failed
    // before making one.
    ~State() {
        if (device != VK_NULL_HANDLE) {
            // Objects may not be destroyed while submitted work still uses them.
            vkDeviceWaitIdle(device);
            vkDestroySampler(device, sampler, nullptr);
            pqEncode.Destroy(device);
            toneMap.Destroy(device);
            vkDestroyPipelineLayout(device, pipelineLayout, nullptr);
            vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
            vkDestroyCommandPool(device, pool, nullptr);
            vkDestroyDevice(device, nullptr);
        }
        if (instance != VK_NULL_HANDLE) {
            vkDestroyInstance(instance, nullptr);
        }
    }

    // Returns the first memory type that the resource allows and that has at least the wanted
    // properties. With allowed 0b110 and host-visible plus coherent wanted, type 0 is skipped by
    // its bit, type 1 if it lacks a property, and type 2 is returned if it has both. A wanted
    // value of 0 accepts the first allowed type.
    std::uint32_t MemoryType(std::uint32_t allowed, VkMemoryPropertyFlags wanted) const {
        for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
            if ((allowed & (1u << i)) != 0 &&
                (memory.memoryTypes[i].propertyFlags & wanted) == wanted) {
                return i;
            }
        }
        throw std::runtime_error("no suitable memory type");
    }

    // The caller owns the returned module; BuildProgram puts it into a HarnessProgram, whose
    // Destroy releases it.
    VkShaderModule Module(const std::vector<std::uint32_t>& code) const {
        VkShaderModuleCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
        // codeSize counts bytes while the vector counts words: 256 words give 1024.
        info.codeSize = code.size() * 4;
        info.pCode = code.data();
        VkShaderModule module = VK_NULL_HANDLE;
        Check(vkCreateShaderModule(device, &info, nullptr, &module), "vkCreateShaderModule");
        return module;
    }
};

namespace {

// The vertex and pixel stages of one shader text, as CompileHlsl hands them to BuildProgram.
struct SpirvPair {
    std::vector<std::uint32_t> vs;
    std::vector<std::uint32_t> ps;
};

// Compiles both entry points of an embedded text: the embedded bytes, not the file in the source
// tree, are what the program compiles.
SpirvPair CompileHlsl(const std::string& glslang, const std::string& workDir,
                      const std::string& name, const char* text, std::size_t size) {
    // The file names derive from name, so "ToneMap" yields ToneMap.hlsl, ToneMap-vs.spv,
    // ToneMap-ps.spv and two logs. Two programs sharing a workDir need different names, or the
    // later one overwrites the earlier one's files.
    const std::string hlsl = workDir + "/" + name + ".hlsl";
    {
        // The enclosing block closes the stream, and with that flushes it, before the compiler
        // opens the file. Binary mode keeps the embedded bytes unchanged on platforms that
        // translate line ends.
        std::ofstream out(hlsl, std::ios::binary | std::ios::trunc);
        out.write(text, static_cast<std::streamsize>(size));
        if (!out) {
            throw std::runtime_error("cannot write " + hlsl);
        }
    }
    const std::string vsPath = workDir + "/" + name + "-vs.spv";
    const std::string psPath = workDir + "/" + name + "-ps.spv";
    // -D selects HLSL input and -V SPIR-V for Vulkan. This stage takes no shifts because the one
    // resource it reads, the constant buffer, stays at binding 0. The quotes keep paths with
    // spaces in one piece.
    RunCommand("\"" + glslang + "\" -D -V -S vert -e VSMain --iy -o \"" + vsPath + "\" \"" + hlsl +
               "\" > \"" + workDir + "/" + name + "-vs.log\" 2>&1");
    // The shifts are added to the HLSL register numbers and have to agree with the descriptor set
    // layout made in the constructor, where binding 1 is the sampled image and binding 2 the
    // sampler.
    RunCommand("\"" + glslang + "\" -D -V -S frag -e PSMain --stb 1 --ssb 2 -o \"" + psPath +
               "\" \"" + hlsl + "\" > \"" + workDir + "/" + name + "-ps.log\" 2>&1");
    // A compiler that reports success but leaves no usable output is caught here, since ReadSpirv
    // throws on an empty file.
    return {ReadSpirv(vsPath), ReadSpirv(psPath)};
}

// The render pass and pipeline that draw code into a target of program.target.
void BuildProgram(const VulkanHarness::State& s, const SpirvPair& code, HarnessProgram& program) {
    VkAttachmentDescription target = {};
    target.format = program.target;
    target.samples = VK_SAMPLE_COUNT_1_BIT;
    // Each pass starts by clearing to the colour that Draw supplies, so a pixel the shader misses
    // stays recognisable.
    target.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    target.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    target.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    target.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // An undefined initial layout discards the old contents and is valid whatever layout the image
    // is in. That lets the first pass start on a new image and a repeated pass on one that the
    // previous pass left as a transfer source.
    target.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // The end of the pass moves the target into the layout that the read-back copy names, so Draw
    // records no barrier of its own for it.
    target.finalLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    VkAttachmentReference ref = {0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass = {};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &ref;
    // Repeated passes (for timing) write the same target one after the other; the copy that
    // reads it back waits for the last one.
    VkSubpassDependency dependencies[2] = {};
    dependencies[0].srcSubpass = VK_SUBPASS_EXTERNAL;
    dependencies[0].dstSubpass = 0;
    dependencies[0].srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependencies[0].dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependencies[0].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    dependencies[0].dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    // This also orders the final layout change before the copy: the transfer stage waits until the
    // colour writes and the transition are done.
    dependencies[1].srcSubpass = 0;
    dependencies[1].dstSubpass = VK_SUBPASS_EXTERNAL;
    dependencies[1].srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependencies[1].dstStageMask = VK_PIPELINE_STAGE_TRANSFER_BIT;
    dependencies[1].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    dependencies[1].dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    VkRenderPassCreateInfo passInfo = {};
    passInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    passInfo.attachmentCount = 1;
    passInfo.pAttachments = &target;
    passInfo.subpassCount = 1;
    passInfo.pSubpasses = &subpass;
    passInfo.dependencyCount = 2;
    passInfo.pDependencies = dependencies;
    // The handle goes straight into program, which is part of State, so it is released even if a
    // later step here throws.
    Check(vkCreateRenderPass(s.device, &passInfo, nullptr, &program.renderPass),
          "vkCreateRenderPass");

    program.vs = s.Module(code.vs);
    program.ps = s.Module(code.ps);
    VkPipelineShaderStageCreateInfo stages[2] = {};
    stages[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = program.vs;
    // The entry name has to be the one given to glslang with -e, for this stage as for the pixel
    // stage below.
    stages[0].pName = "VSMain";
    stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = program.ps;
    stages[1].pName = "PSMain";
    // Left without bindings or attributes: no vertex buffer exists, so the vertex stage has to
    // build its positions from the built-in vertex index.
    VkPipelineVertexInputStateCreateInfo vertexInput = {};
    vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    VkPipelineInputAssemblyStateCreateInfo assembly = {};
    assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo viewportState = {};
    viewportState.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    // The counts are needed although the rectangles themselves are dynamic and set in Draw.
    viewportState.viewportCount = 1;
    viewportState.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster = {};
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    // Flipping y for Vulkan also reverses a triangle's winding; without culling, the winding has
    // no effect on what is drawn.
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_CLOCKWISE;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample = {};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineColorBlendAttachmentState blendTarget = {};
    // Blending stays off, so shader output reaches the target unmixed. The mask still has to name
    // the channels: a mask of zero would write nothing.
    blendTarget.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                                 VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    VkPipelineColorBlendStateCreateInfo blend = {};
    blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    blend.attachmentCount = 1;
    blend.pAttachments = &blendTarget;
    // With a dynamic viewport and scissor, one pipeline serves targets of any size, and nothing
    // has to be rebuilt when the frame size or rotation changes.
    const VkDynamicState dynamics[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic = {};
    dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = dynamics;
    VkGraphicsPipelineCreateInfo pipelineInfo = {};
    pipelineInfo.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    pipelineInfo.stageCount = 2;
    pipelineInfo.pStages = stages;
    pipelineInfo.pVertexInputState = &vertexInput;
    pipelineInfo.pInputAssemblyState = &assembly;
    pipelineInfo.pViewportState = &viewportState;
    pipelineInfo.pRasterizationState = &raster;
    pipelineInfo.pMultisampleState = &multisample;
    pipelineInfo.pColorBlendState = &blend;
    pipelineInfo.pDynamicState = &dynamic;
    pipelineInfo.layout = s.pipelineLayout;
    pipelineInfo.renderPass = program.renderPass;
    Check(vkCreateGraphicsPipelines(s.device, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr,
                                    &program.pipeline),
          "vkCreateGraphicsPipelines");
}

// The objects of one run, destroyed together whatever way the run ends.
struct RunObjects {
    // Set device and pool before adding any object, because the destructor passes them to its
    // Vulkan calls. Hand the struct on by reference: a copy would destroy the same handles a
    // second time.
    VkDevice device = VK_NULL_HANDLE;
    VkCommandPool pool = VK_NULL_HANDLE;
    std::vector<VkBuffer> buffers;
    std::vector<VkImage> images;
    std::vector<VkImageView> views;
    std::vector<VkDeviceMemory> memories;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;

    // Users go before what they use: the framebuffer before the views, the views before the
    // images, and images and buffers before their memory. The submitted work has to be finished by
    // then. Freeing the memory also ends its mapping, so there is no unmap call.
    ~RunObjects() {
        vkDestroyFence(device, fence, nullptr);
        if (commands != VK_NULL_HANDLE) {
            // The pool belongs to State and outlives the run, so the command buffer is given back
            // singly; otherwise the pool would grow with each run.
            vkFreeCommandBuffers(device, pool, 1, &commands);
        }
        // Destroying the pool frees the descriptor set allocated from it, which is why the set has
        // no field here.
        vkDestroyDescriptorPool(device, descriptorPool, nullptr);
        vkDestroyFramebuffer(device, framebuffer, nullptr);
        for (VkImageView v : views) {
            vkDestroyImageView(device, v, nullptr);
        }
        for (VkImage i : images) {
            vkDestroyImage(device, i, nullptr);
        }
        for (VkBuffer b : buffers) {
            vkDestroyBuffer(device, b, nullptr);
        }
        for (VkDeviceMemory m : memories) {
            vkFreeMemory(device, m, nullptr);
        }
    }
};

// A view of a buffer that RunObjects owns. The handles and the mapped pointer are valid only while
// that run object lives.
struct HostBuffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapped = nullptr;
};

// Makes a buffer that the CPU reads and writes through a pointer. Coherent memory is requested, so
// the memcpy calls in Draw need no flush or invalidate. Buffer and memory are registered in run
// before the next call that can throw.
HostBuffer MakeHostBuffer(const VulkanHarness::State& s, RunObjects& run, VkDeviceSize size,
                          VkBufferUsageFlags usage) {
    HostBuffer out;
    VkBufferCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    Check(vkCreateBuffer(s.device, &info, nullptr, &out.buffer), "vkCreateBuffer");
    run.buffers.push_back(out.buffer);
    VkMemoryRequirements req = {};
    vkGetBufferMemoryRequirements(s.device, out.buffer, &req);
    VkMemoryAllocateInfo alloc = {};
    alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    // The required size can exceed the requested one because of alignment, so the allocation
    // follows the requirement and not the size argument.
    alloc.allocationSize = req.size;
    alloc.memoryTypeIndex =
        s.MemoryType(req.memoryTypeBits,
                     VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    Check(vkAllocateMemory(s.device, &alloc, nullptr, &out.memory), "vkAllocateMemory");
    run.memories.push_back(out.memory);
    Check(vkBindBufferMemory(s.device, out.buffer, out.memory, 0), "vkBindBufferMemory");
    // The mapping stays open for the life of the run.
    Check(vkMapMemory(s.device, out.memory, 0, VK_WHOLE_SIZE, 0, &out.mapped), "vkMapMemory");
    return out;
}

// Makes a single-level, single-layer image with its own allocation, owned by run. Its contents and
// layout are undefined at first: the source gets both from the upload, the target from the render
// pass.
VkImage MakeImage(const VulkanHarness::State& s, RunObjects& run, std::uint32_t width,
                  std::uint32_t height, VkFormat format, VkImageUsageFlags usage) {
    VkImageCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {width, height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    // Optimal tiling has a layout private to the driver, so texels go in and out through buffer
    // copies and not through a mapped pointer.
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImage image = VK_NULL_HANDLE;
    Check(vkCreateImage(s.device, &info, nullptr, &image), "vkCreateImage");
    run.images.push_back(image);
    VkMemoryRequirements req = {};
    vkGetImageMemoryRequirements(s.device, image, &req);
    VkMemoryAllocateInfo alloc = {};
    alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    alloc.allocationSize = req.size;
    // The CPU never maps the image, so any memory type it allows will do.
    alloc.memoryTypeIndex = s.MemoryType(req.memoryTypeBits, 0);
    VkDeviceMemory memory = VK_NULL_HANDLE;
    Check(vkAllocateMemory(s.device, &alloc, nullptr, &memory), "vkAllocateMemory");
    run.memories.push_back(memory);
    Check(vkBindImageMemory(s.device, image, memory, 0), "vkBindImageMemory");
    return image;
}

// The image needs its memory bound before a view is made, which MakeImage has done on return. The
// view is owned by run and covers the image's one mip level and one layer.
VkImageView MakeView(const VulkanHarness::State& s, RunObjects& run, VkImage image,
                     VkFormat format) {
    VkImageViewCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    info.image = image;
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = format;
    info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkImageView view = VK_NULL_HANDLE;
    Check(vkCreateImageView(s.device, &info, nullptr, &view), "vkCreateImageView");
    run.views.push_back(view);
    return view;
}

// Records a layout change for the whole image. Work in dstStage waits for srcStage, and writes of
// the srcAccess kind become visible to dstAccess.
void Barrier(VkCommandBuffer cb, VkImage image, VkImageLayout from, VkImageLayout to,
             VkAccessFlags srcAccess, VkAccessFlags dstAccess, VkPipelineStageFlags srcStage,
             VkPipelineStageFlags dstStage) {
    VkImageMemoryBarrier b = {};
    b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    b.srcAccessMask = srcAccess;
    b.dstAccessMask = dstAccess;
    b.oldLayout = from;
    b.newLayout = to;
    // A single queue family does the work, so no ownership passes between families.
    b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(cb, srcStage, dstStage, 0, 0, nullptr, 0, nullptr, 1, &b);
}

} // namespace

// Builds the long-lived objects in order of dependency: instance, CPU device, graphics queue,
// layouts, sampler, then both shader programs. Any failure throws, including a glslang that does
// not run or a workDir that cannot be written; state_ is already constructed by then and releases
// what exists.
VulkanHarness::VulkanHarness(const std::string& glslang, const std::string& workDir)
    : state_(std::make_unique<State>()) {
    State& s = *state_;

    VkApplicationInfo app = {};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "zuno tone-map harness";
    app.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo instanceInfo = {};
    instanceInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    instanceInfo.pApplicationInfo = &app;
    Check(vkCreateInstance(&instanceInfo, nullptr, &s.instance), "vkCreateInstance");

    std::uint32_t count = 0;
    // The first call asks for the number, the second fills the array. With no devices the loop
    // below finds nothing and the constructor throws.
    Check(vkEnumeratePhysicalDevices(s.instance, &count, nullptr), "vkEnumeratePhysicalDevices");
    std::vector<VkPhysicalDevice> devices(count);
    Check(vkEnumeratePhysicalDevices(s.instance, &count, devices.data()),
          "vkEnumeratePhysicalDevices");
    for (VkPhysicalDevice d : devices) {
        VkPhysicalDeviceProperties props = {};
        vkGetPhysicalDeviceProperties(d, &props);
        // Takes the first software device and passes over hardware GPUs, even those listed
        // earlier, so shader results do not depend on the machine's graphics card.
        if (props.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU) {
            s.physical = d;
            s.deviceName = props.deviceName;
            break;
        }
    }
    if (s.physical == VK_NULL_HANDLE) {
        throw std::runtime_error("no CPU Vulkan device (lavapipe) found");
    }
    vkGetPhysicalDeviceMemoryProperties(s.physical, &s.memory);

    // count is reused here and now holds the number of queue families.
    vkGetPhysicalDeviceQueueFamilyProperties(s.physical, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vkGetPhysicalDeviceQueueFamilyProperties(s.physical, &count, families.data());
    bool found = false;
    // Stops at the first graphics family. Vulkan lets such a family do transfers too, so the one
    // queue also serves the upload and the read-back.
    for (std::uint32_t i = 0; i < count && !found; ++i) {
        if ((families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0) {
            s.queueFamily = i;
            found = true;
        }
    }
    if (!found) {
        throw std::runtime_error("no graphics queue");
    }
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo = {};
    queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queueInfo.queueFamilyIndex = s.queueFamily;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;
    // No extensions are enabled: rendering goes to an image that is copied back, so no swapchain
    // is needed.
    VkDeviceCreateInfo deviceInfo = {};
    deviceInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    deviceInfo.queueCreateInfoCount = 1;
    deviceInfo.pQueueCreateInfos = &queueInfo;
    Check(vkCreateDevice(s.physical, &deviceInfo, nullptr, &s.device), "vkCreateDevice");
    vkGetDeviceQueue(s.device, s.queueFamily, 0, &s.queue);

    VkCommandPoolCreateInfo poolInfo = {};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = s.queueFamily;
    Check(vkCreateCommandPool(s.device, &poolInfo, nullptr, &s.pool), "vkCreateCommandPool");

    // The position in this array is the binding number. It has to match the glslang shifts in
    // CompileHlsl and the descriptor writes in Draw; a change in one place needs the same change
    // in the others.
    const VkDescriptorType types[3] = {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER,
                                       VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE,
                                       VK_DESCRIPTOR_TYPE_SAMPLER};
    VkDescriptorSetLayoutBinding bindings[3] = {};
    for (std::uint32_t i = 0; i < 3; ++i) {
        bindings[i].binding = i;
        bindings[i].descriptorType = types[i];
        bindings[i].descriptorCount = 1;
        bindings[i].stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    }
    // The vertex stage reads gRotation.
    bindings[0].stageFlags |= VK_SHADER_STAGE_VERTEX_BIT;
    VkDescriptorSetLayoutCreateInfo setInfo = {};
    setInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    setInfo.bindingCount = 3;
    setInfo.pBindings = bindings;
    Check(vkCreateDescriptorSetLayout(s.device, &setInfo, nullptr, &s.setLayout),
          "vkCreateDescriptorSetLayout");
    VkPipelineLayoutCreateInfo layoutInfo = {};
    layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layoutInfo.setLayoutCount = 1;
    layoutInfo.pSetLayouts = &s.setLayout;
    Check(vkCreatePipelineLayout(s.device, &layoutInfo, nullptr, &s.pipelineLayout),
          "vkCreatePipelineLayout");

    // Point sampling and clamping, as the Direct3D sampler.
    VkSamplerCreateInfo samplerInfo = {};
    samplerInfo.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    samplerInfo.magFilter = VK_FILTER_NEAREST;
    samplerInfo.minFilter = VK_FILTER_NEAREST;
    samplerInfo.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    samplerInfo.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    samplerInfo.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    samplerInfo.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    samplerInfo.maxLod = 0.0f;
    Check(vkCreateSampler(s.device, &samplerInfo, nullptr, &s.sampler), "vkCreateSampler");

    // The format is set first because BuildProgram reads it. The result bytes come back in B, G,
    // R, A order.
    s.toneMap.target = VK_FORMAT_B8G8R8A8_UNORM;
    s.toneMap.targetBytesPerPixel = 4;
    BuildProgram(
        s, CompileHlsl(glslang, workDir, "ToneMap", ToneMapShaderSource, ToneMapShaderSourceSize),
        s.toneMap);
    // Sixteen bits per channel make 8 bytes per pixel, which RunPqEncode later regroups into
    // 16-bit values.
    s.pqEncode.target = VK_FORMAT_R16G16B16A16_UNORM;
    s.pqEncode.targetBytesPerPixel = 8;
    BuildProgram(
        s,
        CompileHlsl(glslang, workDir, "PqEncode", PqEncodeShaderSource, PqEncodeShaderSourceSize),
        s.pqEncode);
}

// Defined here because destroying the unique_ptr needs the complete State type.
VulkanHarness::~VulkanHarness() = default;

// The reference stays valid only as long as the harness.
const std::string& VulkanHarness::DeviceName() const {
    return state_->deviceName;
}

namespace {

// One upload, draws repeated render passes of program and one read-back; the target's bytes.
HarnessImage<std::uint8_t> Draw(const VulkanHarness::State& s, const HarnessProgram& program,
                                const HarnessFrame& frame,
                                const float constants[kHarnessConstantCount], int draws) {
    const std::uint32_t w = frame.width;
    const std::uint32_t h = frame.height;
    // Widening w first makes the product 64-bit. A 4x2 half-float frame gives 4 * 2 * 8 = 64
    // bytes.
    const VkDeviceSize frameBytes = VkDeviceSize(w) * h * BytesPerTexel(frame.format);
    // Rows must be tightly packed: a frame with padding at the row ends fails this check. It also
    // guarantees that the memcpy below fits the upload buffer.
    if (frame.texels.size() != frameBytes) {
        throw std::runtime_error("frame texels do not match its size and format");
    }
    // The upright output of a frame turned by 90 or 270 degrees is as wide as the frame is high.
    const float rotation = constants[4];
    // The values are those of DXGI_MODE_ROTATION, where 2 is 90 degrees and 4 is 270. A 37x23
    // frame with rotation 2 gives a 23x37 target; with 0, 1 or 3 it stays 37x23. Small whole
    // numbers are exact in a float, so the comparison is reliable.
    const bool swapped = rotation == 2.0f || rotation == 4.0f;
    const std::uint32_t tw = swapped ? h : w;
    const std::uint32_t th = swapped ? w : h;
    // For the 23x37 target this is 3404 bytes at 4 per pixel and 6808 at 8.
    const VkDeviceSize targetBytes = VkDeviceSize(tw) * th * program.targetBytesPerPixel;
    const VkFormat sourceFormat = ToVkFormat(frame.format);
    constexpr VkDeviceSize kConstantBytes = kHarnessConstantCount * sizeof(float);

    // Declared before the resources are made, so its destructor releases them on a normal return
    // and on an exception alike.
    RunObjects run;
    run.device = s.device;
    run.pool = s.pool;

    HostBuffer upload = MakeHostBuffer(s, run, frameBytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    std::memcpy(upload.mapped, frame.texels.data(), frame.texels.size());
    HostBuffer uniforms =
        MakeHostBuffer(s, run, kConstantBytes, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
    std::memcpy(uniforms.mapped, constants, kConstantBytes);
    HostBuffer readback = MakeHostBuffer(s, run, targetBytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT);

    // The usage flags cover both roles of the image: destination of the upload, then texture read
    // by the pixel shader.
    VkImage source = MakeImage(s, run, w, h, sourceFormat,
                               VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
    VkImageView sourceView = MakeView(s, run, source, sourceFormat);
    VkImage target =
        MakeImage(s, run, tw, th, program.target,
                  VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
    VkImageView targetView = MakeView(s, run, target, program.target);

    VkFramebufferCreateInfo fbInfo = {};
    fbInfo.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    fbInfo.renderPass = program.renderPass;
    fbInfo.attachmentCount = 1;
    fbInfo.pAttachments = &targetView;
    fbInfo.width = tw;
    fbInfo.height = th;
    fbInfo.layers = 1;
    Check(vkCreateFramebuffer(s.device, &fbInfo, nullptr, &run.framebuffer), "vkCreateFramebuffer");

    const VkDescriptorPoolSize sizes[3] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1},
                                           {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1},
                                           {VK_DESCRIPTOR_TYPE_SAMPLER, 1}};
    VkDescriptorPoolCreateInfo dpInfo = {};
    dpInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    // One set with one descriptor of each type is the whole need of a run, and the pool is sized
    // for exactly that.
    dpInfo.maxSets = 1;
    dpInfo.poolSizeCount = 3;
    dpInfo.pPoolSizes = sizes;
    Check(vkCreateDescriptorPool(s.device, &dpInfo, nullptr, &run.descriptorPool),
          "vkCreateDescriptorPool");
    VkDescriptorSetAllocateInfo setAlloc = {};
    setAlloc.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    setAlloc.descriptorPool = run.descriptorPool;
    setAlloc.descriptorSetCount = 1;
    setAlloc.pSetLayouts = &s.setLayout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    Check(vkAllocateDescriptorSets(s.device, &setAlloc, &set), "vkAllocateDescriptorSets");
    VkDescriptorBufferInfo cbInfo = {uniforms.buffer, 0, kConstantBytes};
    // The layout named here is the one the image will have when the shader reads it, after the
    // second barrier below. Image and sampler are separate bindings, so each info leaves the
    // other's handle null.
    VkDescriptorImageInfo imageInfo = {VK_NULL_HANDLE, sourceView,
                                       VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    VkDescriptorImageInfo samplerInfo = {s.sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
    VkWriteDescriptorSet writes[3] = {};
    for (std::uint32_t i = 0; i < 3; ++i) {
        writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[i].dstSet = set;
        writes[i].dstBinding = i;
        writes[i].descriptorCount = 1;
    }
    writes[0].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    writes[0].pBufferInfo = &cbInfo;
    writes[1].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    writes[1].pImageInfo = &imageInfo;
    writes[2].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
    writes[2].pImageInfo = &samplerInfo;
    // The set is written before it is bound, since changing it after recording would invalidate
    // the command buffer.
    vkUpdateDescriptorSets(s.device, 3, writes, 0, nullptr);

    VkCommandBufferAllocateInfo cbAlloc = {};
    cbAlloc.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    cbAlloc.commandPool = s.pool;
    cbAlloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    cbAlloc.commandBufferCount = 1;
    Check(vkAllocateCommandBuffers(s.device, &cbAlloc, &run.commands), "vkAllocateCommandBuffers");
    VkCommandBuffer cb = run.commands;
    VkCommandBufferBeginInfo begin = {};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    Check(vkBeginCommandBuffer(cb, &begin), "vkBeginCommandBuffer");

    // The image is new, so there are no earlier contents to keep and no earlier writes to wait
    // for.
    Barrier(cb, source, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
            VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
            VK_PIPELINE_STAGE_TRANSFER_BIT);
    // A row length of zero means tightly packed rows, as the size check at the top requires.
    VkBufferImageCopy region = {};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {w, h, 1};
    vkCmdCopyBufferToImage(cb, upload.buffer, source, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                           &region);
    // Makes the copied texels visible to the pixel shader and holds it back until the copy is
    // done.
    Barrier(cb, source, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
            VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
            VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
            VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);

    // The same colour as PoisonTarget uses in the Direct3D tests. In the 8-bit target an unwritten
    // pixel reads as B 153, G 102, R 51, A 0.
    VkClearValue sentinel = {};
    sentinel.color.float32[0] = 0.2f;
    sentinel.color.float32[1] = 0.4f;
    sentinel.color.float32[2] = 0.6f;
    sentinel.color.float32[3] = 0.0f;
    VkRenderPassBeginInfo passBegin = {};
    passBegin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    passBegin.renderPass = program.renderPass;
    passBegin.framebuffer = run.framebuffer;
    passBegin.renderArea = {{0, 0}, {tw, th}};
    passBegin.clearValueCount = 1;
    passBegin.pClearValues = &sentinel;
    // draws has to be at least 1, because the render pass is what brings the target into the
    // layout the copy below expects. Each pass clears and draws afresh, so more passes cost time
    // but do not change the image.
    for (int i = 0; i < draws; ++i) {
        vkCmdBeginRenderPass(cb, &passBegin, VK_SUBPASS_CONTENTS_INLINE);
        vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, program.pipeline);
        const VkViewport viewport = {0.0f, 0.0f, float(tw), float(th), 0.0f, 1.0f};
        vkCmdSetViewport(cb, 0, 1, &viewport);
        const VkRect2D scissor = {{0, 0}, {tw, th}};
        vkCmdSetScissor(cb, 0, 1, &scissor);
        vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, s.pipelineLayout, 0, 1, &set,
                                0, nullptr);
        // A single triangle without a vertex buffer. Pixels it does not cover keep the clear
        // colour.
        vkCmdDraw(cb, 3, 1, 0, 0);
        vkCmdEndRenderPass(cb);
    }

    // The zero row length packs the output as well, so the bytes returned have no row padding.
    VkBufferImageCopy back = {};
    back.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    back.imageExtent = {tw, th, 1};
    vkCmdCopyImageToBuffer(cb, target, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback.buffer, 1,
                           &back);
    // Waiting on the fence does not by itself make the copy's writes visible to the CPU; this
    // barrier to the host stage does.
    VkBufferMemoryBarrier toHost = {};
    toHost.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
    toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    toHost.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.buffer = readback.buffer;
    toHost.size = VK_WHOLE_SIZE;
    vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0,
                         nullptr, 1, &toHost, 0, nullptr);
    Check(vkEndCommandBuffer(cb), "vkEndCommandBuffer");

    VkFenceCreateInfo fenceInfo = {};
    fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    Check(vkCreateFence(s.device, &fenceInfo, nullptr, &run.fence), "vkCreateFence");
    VkSubmitInfo submit = {};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cb;
    Check(vkQueueSubmit(s.queue, 1, &submit, run.fence), "vkQueueSubmit");
    // Waits without a practical time limit. The work has to be over before the buffer is read and
    // before run destroys the objects it uses.
    Check(vkWaitForFences(s.device, 1, &run.fence, VK_TRUE, UINT64_MAX), "vkWaitForFences");

    HarnessImage<std::uint8_t> out;
    out.width = tw;
    out.height = th;
    out.values.resize(static_cast<std::size_t>(targetBytes));
    // The bytes are copied out because the mapping ends when run is destroyed on return.
    std::memcpy(out.values.data(), readback.mapped, out.values.size());
    return out;
}

} // namespace

// Shortcut for callers with just the first four constants. The others stay zero, so the rotation
// is 0, the output has the frame's own size, and returning the bare bytes loses nothing.
std::vector<std::uint8_t> VulkanHarness::Run(const HarnessFrame& frame, const float constants[4],
                                             int draws) {
    float block[kHarnessConstantCount] = {};
    std::memcpy(block, constants, 4 * sizeof(float));
    return RunToneMap(frame, block, draws).values;
}

// Takes the full constant block, so a rotation can turn the output; read width and height from the
// result and not from the frame. Values are four bytes per pixel.
HarnessImage<std::uint8_t> VulkanHarness::RunToneMap(const HarnessFrame& frame,
                                                     const float constants[kHarnessConstantCount],
                                                     int draws) {
    return Draw(*state_, state_->toneMap, frame, constants, draws);
}

// Draws once and regroups the raw bytes into 16-bit channels, four per pixel in R, G, B, A order.
// A 4x2 target comes back as 64 bytes and leaves as 32 values. The copy keeps the machine's byte
// order, which is also how Vulkan stores 16-bit components.
HarnessImage<std::uint16_t>
VulkanHarness::RunPqEncode(const HarnessFrame& frame,
                           const float constants[kHarnessConstantCount]) {
    const HarnessImage<std::uint8_t> bytes = Draw(*state_, state_->pqEncode, frame, constants, 1);
    HarnessImage<std::uint16_t> out;
    out.width = bytes.width;
    out.height = bytes.height;
    out.values.resize(bytes.values.size() / 2);
    std::memcpy(out.values.data(), bytes.values.data(), bytes.values.size());
    return out;
}

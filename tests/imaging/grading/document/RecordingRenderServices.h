/*
 * Installs itself as the render services while an object lives, so code under test reaches these
 * methods instead of real engines. The engine pointers it hands out are SEngine objects in
 * disguise and mean something only to this class's own methods. A render draws nothing: it stores
 * its arguments and then copies the provider's registrations, because the provider may be gone by
 * the time a test looks. The last* members therefore describe the latest render, while calls,
 * templateFolders and the counters grow over the object's whole life.
 */
#pragma once
// Render services for the document's tests: engines that record what they
// were asked, a provider that records its registrations, and bakes on the
// real CPU engine (or a fixed lattice a test sets).
#include <map>
#include <string>
#include <vector>

#include "imaging/cpuengine/VxCPUCompositingEngine.h"
#include "imaging/framebuffer/VxFrameBuffer.h"
#include "imaging/grading/document/VxRenderServices.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/model/VxGradingParamStorage.h"

namespace Tintora::testrender {

// One record serves both kinds of render, and each overload of bRender fills only its own fields.
// The others keep their defaults, so a device render leaves eye at 9 and output null.
struct SRenderCall {
    std::string program;
    u32 renderSize[2] = {};
    u32 frameSize[2] = {};
    i32 rect[4] = {};
    CVxFrameBuffer* output = nullptr;
    // The default is not null, so a test can tell a null that was passed from a field that was
    // never set.
    void* reserved1 = reinterpret_cast<void*>(1);
    void* reserved2 = reinterpret_cast<void*>(1);
    bool fwEye = true;
    u8 eye = 9;
    bool readout = true;
    f64 pixelSize = 0;
    u32 version = 0;
    // Device renders.
    void* hostFrame = nullptr;
    u32 flags = 0;
    f64 time = 0;
};

class CRecordingProvider final : public IVxRenderProvider {
public:
    // Gives back the shares taken in SetGrading. Frames, LUTs and video frames are plain borrowed
    // pointers and are left alone.
    ~CRecordingProvider() override {
        for (auto& [name, g] : gradings) g->Release();
    }
    bool SetFrameBuffer(const CVxString& name, CVxFrameBuffer* frame, CVxPropertyList*) override {
        frames[name.GetText()] = frame;
        return true;
    }
    // Holds one share per name. The old share goes before the new one is taken, so the caller must
    // hold its own share during the call.
    bool SetGrading(const CVxString& name, CVxGradingParamStorage* grading) override {
        auto it = gradings.find(name.GetText());
        if (it != gradings.end()) {
            it->second->Release();
            gradings.erase(it);
        }
        // A null grading only removes the name.
        if (!grading) return true;
        grading->AddShare();
        gradings[name.GetText()] = grading;
        return true;
    }
    // Stores the pointer yet returns false, unlike the other setters, so the result does not say
    // whether the name was recorded.
    bool SetLUT(const CVxString& name, CVx3DLUT* lut) override {
        luts[name.GetText()] = lut;
        return false;
    }
    bool SetVideoFrame(const CVxString& name, void* frame) override {
        videoFrames[name.GetText()] = frame;
        return true;
    }

    std::map<std::string, CVxFrameBuffer*> frames;
    std::map<std::string, CVxGradingParamStorage*> gradings;
    std::map<std::string, CVx3DLUT*> luts;
    std::map<std::string, void*> videoFrames;
};

class CRecordingServices final : public IVxRenderServices {
public:
    struct SEngine {
        SVxColorManagementSettings settings;
        bool device = false;
    };

    CRecordingServices() { SetRenderServices(this); }
    // Clears the registration and does not bring back an earlier one, so only one instance may
    // live at a time.
    ~CRecordingServices() override { SetRenderServices(nullptr); }
    CRecordingServices(const CRecordingServices&) = delete;
    CRecordingServices& operator=(const CRecordingServices&) = delete;

    CVxCPUCompositingEngine* CreateCPUEngine(const SVxColorManagementSettings& settings) override {
        ++enginesMade;
        // The settings are copied, so GetColorManagementSettings can return them later without the
        // caller's object.
        return reinterpret_cast<CVxCPUCompositingEngine*>(new SEngine{settings, false});
    }
    CVxKGCompositingEngine* CreateDeviceEngine(const SVxColorManagementSettings& settings) override {
        ++enginesMade;
        return reinterpret_cast<CVxKGCompositingEngine*>(new SEngine{settings, true});
    }
    void DeleteEngine(CVxCPUCompositingEngine* e) override {
        ++enginesDeleted;
        // The cast must mirror the one in the create method, since the object behind the pointer
        // is an SEngine.
        delete reinterpret_cast<SEngine*>(e);
    }
    void DeleteEngine(CVxKGCompositingEngine* e) override {
        ++enginesDeleted;
        delete reinterpret_cast<SEngine*>(e);
    }
    void GetColorManagementSettings(CVxCPUCompositingEngine* e, SVxColorManagementSettings& out) override {
        out = reinterpret_cast<SEngine*>(e)->settings;
    }
    IVxRenderProvider* CreateProvider() override { return new CRecordingProvider; }

    bool bRender(CVxCPUCompositingEngine*, CVxString& program, IVxRenderProvider* provider, const u32* renderSize, const u32* frameSize,
                 const i32* rect, CVxFrameBuffer* output, void* r1, void* r2, bool fwEye, u8 eye, bool readout, f64 pixelSize,
                 u32 version) override {
        SRenderCall c;
        c.program = program.GetText();
        // Both size arrays must hold two values and rect four; none of them may be null.
        for (int i = 0; i < 2; ++i) c.renderSize[i] = renderSize[i], c.frameSize[i] = frameSize[i];
        for (int i = 0; i < 4; ++i) c.rect[i] = rect[i];
        c.output = output;
        c.reserved1 = r1;
        c.reserved2 = r2;
        c.fwEye = fwEye;
        c.eye = eye;
        c.readout = readout;
        c.pixelSize = pixelSize;
        c.version = version;
        calls.push_back(c);
        Snapshot(provider);
        return true;
    }
    bool bRender(CVxKGCompositingEngine*, CVxString& program, IVxRenderProvider* provider, void* frame, u32 flags, f64 time,
                 u32 version) override {
        SRenderCall c;
        c.program = program.GetText();
        c.hostFrame = frame;
        c.flags = flags;
        c.time = time;
        c.version = version;
        calls.push_back(c);
        Snapshot(provider);
        return true;
    }

    f32* RenderGradingOnCPU(CVxCPUCompositingEngine*, CVxGradingParamStorage* grading, bool is3D, u32 n, f32* buffer, u32 order,
                            const CVxString& lutName, void* luts) override {
        // Counted before the checks, so refused and failed bakes are included.
        ++bakes;
        if (!is3D || n < 2 || failBakes) return nullptr;
        if (!lattice.empty()) {
            // Without a buffer the caller gets a new array to give back through FreeTable. For n =
            // 2 that is 8 * 3 = 24 floats, and a lattice of three values gives each entry the same
            // colour.
            f32* out = buffer ? buffer : new f32[u64(n) * n * n * 3];
            for (u64 i = 0; i < u64(n) * n * n * 3; ++i) out[i] = lattice[i % lattice.size()];
            return out;
        }
        CVxCPUCompositingEngine engine;
        // The untyped luts pointer must really point to a vector of CVx3DLUT pointers, as nothing
        // checks the cast.
        return VxRenderGradingOnCPU(&engine, grading, is3D, n, buffer, order, lutName, static_cast<const std::vector<CVx3DLUT*>*>(luts));
    }
    void FreeTable(f32* table) override { delete[] table; }
    void SetTemplateFolder(const CVxString& folder) override { templateFolders.push_back(folder.GetText()); }

    void Snapshot(IVxRenderProvider* provider) {
        // Valid only for providers made by CreateProvider.
        auto* p = static_cast<CRecordingProvider*>(provider);
        lastGradings.clear();
        for (auto& [name, g] : p->gradings) lastGradings[name] = g->GetLayerCount();
        lastGradingLayers.clear();
        for (auto& [name, g] : p->gradings) {
            std::vector<bool> enabled;
            for (u32 i = 0; i < g->GetLayerCount(); ++i) enabled.push_back(g->GetLayer(i)->IsEnabled());
            lastGradingLayers[name] = enabled;
        }
        lastLUTs.clear();
        for (auto& [name, l] : p->luts) lastLUTs.push_back(name);
        // Copies the pointers, not the frames, so a test may compare them but must not assume the
        // frames still live.
        lastFrames = p->frames;
        lastVideoFrames = p->videoFrames;
    }

    std::vector<SRenderCall> calls;
    std::map<std::string, u32> lastGradings;
    std::map<std::string, std::vector<bool>> lastGradingLayers;
    std::vector<std::string> lastLUTs;
    std::map<std::string, CVxFrameBuffer*> lastFrames;
    std::map<std::string, void*> lastVideoFrames;
    std::vector<std::string> templateFolders;
    u32 enginesMade = 0, enginesDeleted = 0, bakes = 0;
    bool failBakes = false;
    // When set, every bake gives these values (repeated over the lattice).
    std::vector<f32> lattice;
};

}  // namespace Tintora::testrender

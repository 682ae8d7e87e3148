/*
 * Declares the step that hands a pass its parameters: the pass runner calls the loader before the
 * pass's first row, and the kernel then finds its values in the context's registers. Every loader
 * has the same signature, so a pass table entry can hold any of them. A loader returns nothing and
 * cannot stop a run, which is why RunPasses resolves names and checks texture units before it
 * writes anything. Values taken through SetUniformFromScript become 0 when the name is missing or
 * there is no interpreter, so a loader that needs another default must supply it itself.
 */
#pragma once
// The uniform loaders of the shader passes: each fills the registers its
// kernel reads besides pixels, named uniforms from R64 upwards and fixed
// constants from R32 upwards, once per pass. A loader writes only its own
// registers and never R96 to R111 (the machine's constants) nor anything
// below R32. Passes that share a loader are listed under one name.
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"

// Contexts are reused across runs, so a register that a loader leaves out can still hold an
// earlier pass's value; a loader has to write each one its kernel reads. The reserved block splits
// the space for named uniforms into R64 to R95 and R112 to R127, 32 + 16 = 48 registers, beside
// the 32 constants in R32 to R63. A register is 8 lanes of 4 floats, and a value must stand in all
// 8 lanes, as SetUniform leaves it, or only some pixels of a group would see it.
VX_NAMESPACE_BEGIN

void VxLoadNothing(CVxCPUShaderContext& ctx);

void VxLoadAlexaLogCRGB(CVxCPUShaderContext& ctx);
void VxLoadAlexaLogCRGBA(CVxCPUShaderContext& ctx);
void VxLoadLinearize(CVxCPUShaderContext& ctx);

void VxLoadASCCombined(CVxCPUShaderContext& ctx);
// Two kernels read these registers, so a changed register or component order has to suit both.
void VxLoadBleachBypass(CVxCPUShaderContext& ctx);  // also the saturation-and-gain pass
void VxLoadColorMatch(CVxCPUShaderContext& ctx);
void VxLoadColorMatch2(CVxCPUShaderContext& ctx);
void VxLoadColorSpace(CVxCPUShaderContext& ctx);
void VxLoadContrast(CVxCPUShaderContext& ctx);
void VxLoadFloatingWindow(CVxCPUShaderContext& ctx);
void VxLoadGain(CVxCPUShaderContext& ctx);
void VxLoadGamma(CVxCPUShaderContext& ctx);
void VxLoadHDRLayer(CVxCPUShaderContext& ctx);
void VxLoadOffset(CVxCPUShaderContext& ctx);
void VxLoadBadTexture(CVxCPUShaderContext& ctx);
void VxLoadGainOffset(CVxCPUShaderContext& ctx);
void VxLoadGreyOffset(CVxCPUShaderContext& ctx);
void VxLoadWeightedAlpha(CVxCPUShaderContext& ctx);

void VxLoadAutoColorMatch(CVxCPUShaderContext& ctx);
void VxLoadStereoColorMatch(CVxCPUShaderContext& ctx);
void VxLoadPrimary(CVxCPUShaderContext& ctx);
void VxLoadSimplePrimary(CVxCPUShaderContext& ctx);

void VxLoadHLS(CVxCPUShaderContext& ctx);
void VxLoadThreeRangeContrast(CVxCPUShaderContext& ctx);
void VxLoadThreeRangeGain(CVxCPUShaderContext& ctx);
void VxLoadThreeRangeOffset(CVxCPUShaderContext& ctx);
void VxLoadThreeRangeHLSShift(CVxCPUShaderContext& ctx);
void VxLoadQualifiedContrast(CVxCPUShaderContext& ctx);
void VxLoadQualifiedGain(CVxCPUShaderContext& ctx);
void VxLoadQualifiedOffset(CVxCPUShaderContext& ctx);
void VxLoadQualifiedHLSShift(CVxCPUShaderContext& ctx);

void VxLoadGrading(CVxCPUShaderContext& ctx);  // Grading and Grading2
void VxLoadGrading3(CVxCPUShaderContext& ctx);

// Not interchangeable with VxLoadColorSpace above: each fills the registers of its own kernel.
void VxLoadQuoranColorSpace(CVxCPUShaderContext& ctx);
void VxLoadLUT(CVxCPUShaderContext& ctx);  // the three LUT passes

void VxLoadColorCurves(CVxCPUShaderContext& ctx);

// A loader receives the context but not the pass name, so both passes get the same registers and
// their difference has to lie in the kernels.
void VxLoadHQDeBayerRB(CVxCPUShaderContext& ctx);  // HQDeBayerBR and HQDeBayerRB
void VxLoadHQDeBayerCG(CVxCPUShaderContext& ctx);
void VxLoadHQDeBayerGC(CVxCPUShaderContext& ctx);
void VxLoadLQDeBayer(CVxCPUShaderContext& ctx);

void VxLoadArtifactRemoverPass1(CVxCPUShaderContext& ctx);
void VxLoadArtifactRemoverPass2(CVxCPUShaderContext& ctx);
void VxLoadConvolve(CVxCPUShaderContext& ctx);
void VxLoadConvolveHV(CVxCPUShaderContext& ctx);
void VxLoadGaussianBlurRange(CVxCPUShaderContext& ctx);

void VxLoadBasicCorrection(CVxCPUShaderContext& ctx);
void VxLoadBasicCorrection2(CVxCPUShaderContext& ctx);
void VxLoadBasicCorrection3(CVxCPUShaderContext& ctx);

void VxLoadLookAdjustments(CVxCPUShaderContext& ctx);
void VxLoadToneCurves(CVxCPUShaderContext& ctx);
void VxLoadKvWheels(CVxCPUShaderContext& ctx);
void VxLoadPrimaryRGBCurves(CVxCPUShaderContext& ctx);
void VxLoadWheels(CVxCPUShaderContext& ctx);

void VxLoadSecondaryKey(CVxCPUShaderContext& ctx);
void VxLoadSecondaryLayer(CVxCPUShaderContext& ctx);
// A change here reaches the secondary and the degrain effect alike, while VxLoadDegrainPass2 is
// separate.
void VxLoadSecondaryPass1(CVxCPUShaderContext& ctx);  // also fxDegrainPass1
void VxLoadSecondaryPass2(CVxCPUShaderContext& ctx);
void VxLoadSecondaryPass3(CVxCPUShaderContext& ctx);
void VxLoadSecondaryPass4(CVxCPUShaderContext& ctx);
void VxLoadThreeRangeSaturationGain(CVxCPUShaderContext& ctx);
void VxLoadHSLRangeQualifier(CVxCPUShaderContext& ctx);
void VxLoadThreeRangeContrastHLSShift(CVxCPUShaderContext& ctx);

void VxLoadCopperplate(CVxCPUShaderContext& ctx);
void VxLoadCrayonDrawing(CVxCPUShaderContext& ctx);
void VxLoadDithering(CVxCPUShaderContext& ctx);
void VxLoadEmboss(CVxCPUShaderContext& ctx);
void VxLoadInversion(CVxCPUShaderContext& ctx);
void VxLoadNight(CVxCPUShaderContext& ctx);
void VxLoadOutline(CVxCPUShaderContext& ctx);
void VxLoadPaletteCut(CVxCPUShaderContext& ctx);
void VxLoadSepiaTone(CVxCPUShaderContext& ctx);
void VxLoadSobelOperator(CVxCPUShaderContext& ctx);
void VxLoadTechnicolor2Strip(CVxCPUShaderContext& ctx);
void VxLoadTechnicolor3Strip(CVxCPUShaderContext& ctx);
void VxLoadTinting(CVxCPUShaderContext& ctx);

// H and V passes have separate loaders because loading is repeated for each pass; a V loader
// should not count on registers its H partner filled.
void VxLoadAntiAliasComposerH(CVxCPUShaderContext& ctx);
void VxLoadAntiAliasComposerV(CVxCPUShaderContext& ctx);
void VxLoadAntiAliasH(CVxCPUShaderContext& ctx);
void VxLoadAntiAliasV(CVxCPUShaderContext& ctx);
void VxLoadBloomH(CVxCPUShaderContext& ctx);
void VxLoadBloomV(CVxCPUShaderContext& ctx);
void VxLoadDay2NiteH(CVxCPUShaderContext& ctx);
void VxLoadDay2NiteV(CVxCPUShaderContext& ctx);
void VxLoadDegrainPass2(CVxCPUShaderContext& ctx);
void VxLoadHighlightGlowH(CVxCPUShaderContext& ctx);
void VxLoadHighlightGlowV(CVxCPUShaderContext& ctx);
// The digit is the side of a window, not of the filter: two windows that share the centre pixel
// span 2 * 3 - 1 = 5 pixels here, and 2 * 4 - 1 = 7 for the next loader.
void VxLoadKuwahara3(CVxCPUShaderContext& ctx);  // fxKuwaharaFilter(5x5): 3x3 windows
void VxLoadKuwahara4(CVxCPUShaderContext& ctx);  // fxKuwaharaFilter(7x7): 4x4 windows
void VxLoadMedian3H(CVxCPUShaderContext& ctx);
void VxLoadMedian3V(CVxCPUShaderContext& ctx);
void VxLoadMedian5H(CVxCPUShaderContext& ctx);
void VxLoadMedian5V(CVxCPUShaderContext& ctx);
void VxLoadMedian7H(CVxCPUShaderContext& ctx);
void VxLoadMedian7V(CVxCPUShaderContext& ctx);

void VxLoadKeyer(CVxCPUShaderContext& ctx);
void VxLoadLegalizeNTSC(CVxCPUShaderContext& ctx);
void VxLoadLegalizePAL(CVxCPUShaderContext& ctx);
void VxLoadRAWGain(CVxCPUShaderContext& ctx);
void VxLoadRec709toPQ(CVxCPUShaderContext& ctx);
void VxLoadSolidFill(CVxCPUShaderContext& ctx);
void VxLoadSQDeBayer(CVxCPUShaderContext& ctx);
void VxLoadLAlphaBeta(CVxCPUShaderContext& ctx);

VX_NAMESPACE_END

#pragma once
// Stand-in for the host's colour-conversion service: conversion records per
// colour space and the signal/linear transfer functions.
#include <functional>
#include <memory>

#include "platform/kestrel/KgColorConvertParams.h"
#include "platform/mediatypes/MoxColor.h"
#include "platform/moxcore/MoxUtility.h"
#include "platform/strandbase/SbColorSpaceUtils.h"

namespace HML {

// Converts rgb[0..2] in place; the float is the curve parameter (the
// display gamma for BT.709 / BT.1886).
using TransferFn = std::function<void(float* rgb, float parameter)>;

// A record for the space (Rec. 709: gamma 2.4, key word 0; ACEScct: linear
// transfer, AP1 luma; PQ and HLG spaces their curves) and its key.
void GetColorConverterParamsForColorSpace(const moxmediatypes::color::ColorSpace& space, bool sceneReferred,
                                          const moxmediatypes::color::ColorManagementSettings& settings,
                                          std::shared_ptr<KG::ColorConvertParams>& params, moxcore::utility::Guid& key);

// An empty function for characteristics this stand-in does not know.
TransferFn GetSignalToLinearTransferFn(SB::ColorTags::TransferCharacteristic tc, SB::ColorTags::VideoColorimetry colorimetry);
TransferFn GetLinearToSignalTransferFn(SB::ColorTags::TransferCharacteristic tc, SB::ColorTags::VideoColorimetry colorimetry);

// Test hook: how many records GetColorConverterParamsForColorSpace made.
int GetConverterRequestCount();

}  // namespace HML

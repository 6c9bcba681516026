// What a use case must be like to be opened, and frames to be handed to the engine under it. Each
// check logs why it refuses.
#pragma once

#include "morza/image/limits.h"
#include "morza/mosadma/types.h"

namespace bv::mosadma_app {

// `limits` are those of the use case, or of the worst case.
bool CheckUsecaseParams(const UsecaseParams& usecase, const ImageLimits& limits,
                        const Features& features);
bool CheckWorstUsecaseParams(const UsecaseParams& worst, const UsecaseParams& request,
                             const ImageLimits& limits, const Features& features);

bool CheckImages(const UsecaseParams& usecase, const Features& features, const image_t& linear,
                 const image_t& mosa);
bool CheckPadParams(const UsecaseParams& usecase, const Features& features, const image_t& image,
                    const PaddingParams& params);

}  // namespace bv::mosadma_app

// Chooses the network and the gain: from the host's mode and level, and in auto mode from the
// assessed quality of the input.
#pragma once

#include "morza/service/context.h"

// Restarts the assessment with the current tunables. Refuses a window that is no longer than its
// assessed part.
telvo_status_t set_morza_tuning_ctrl_to_vqa_algo_ctrl(telvo_svc_morza_ctx_t* ctx);

// Applies a mode and a level.
telvo_status_t set_telvo_ctrl_to_morza_algo_ctrl(telvo_svc_morza_ctx_t* ctx, uint32_t mode,
                                                 uint32_t level);

// Counts one input frame. Assesses it if it is due, and after the last such frame of a window
// decides on the network.
telvo_status_t telvo_svc_vqa_process(telvo_svc_morza_ctx_t* ctx, image_t* frame);

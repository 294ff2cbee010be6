// Where the decoder's memory lies. The loader binds it to the fixed
// addresses of its link layout; the host build (CORVANE_DECODE_HOST) binds
// the same decoder source to buffers. Each binding provides, in namespace
// corvane::decode::binding:
//   payload_begin(), payload_end()  the payload: payload_start .. image_end
//   output(), output_room()         output byte i at output() + i, i < output_room()
//   workspace()                     first cell of probability_workspace
//   workspace_base_address(), ram_end()  the workspace bound's inputs
//   bit_counter                     adaptive() and direct() per delivered bit
//   decode_finished(...)            what the host reports after payload_decode
// and loader_state (startup/loader_state.h).
#pragma once
#if defined(CORVANE_DECODE_HOST)
#include "decode/host_binding.h"
#else
#include "decode/target_binding.h"
#endif

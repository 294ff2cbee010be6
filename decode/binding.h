// Where the decoder's memory lies. The loader binds it to the fixed
// addresses of its link layout; the host build (CORVANE_DECODE_HOST) binds
// the same decoder source to buffers. Each binding provides, in namespace
// corvane::decode::binding:
//   payload_begin(), payload_end()  the payload: payload_start .. image_end
//   output(), output_room()         output byte i at output() + i, i < output_room()
//   workspace()                     first cell of probability_workspace
//   workspace_base_address(), ram_end()
//                                   where the workspace bound places the
//                                   workspace, and the end of RAM
//   bit_counter                     adaptive() and direct() per delivered
//                                   bit; a member of range_decoder
//   decode_finished(cursor, out_pos)  called once as payload_decode returns
// and loader_state (corvane/loader_state.h). The accessors are inline and
// read only before the decoding loop, which keeps what they give in locals.
#pragma once
#if defined(CORVANE_DECODE_HOST)
#include "host_binding.h"
#else
#include "target_binding.h"
#endif

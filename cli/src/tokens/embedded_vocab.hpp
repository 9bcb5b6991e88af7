#pragma once

// The cl100k_base vocabulary, generated at build time by cli/tools/cl100k_table_gen.cpp from
// tiktoken's encoders/cl100k_base.json. Layout: tokens/vocab_layout.hpp.

#include <cstdint>

#include "tokens/vocab_layout.hpp"

namespace vesk::vocab {

extern const std::uint64_t kSlots[2 * kSlotCount];
extern const std::uint32_t kTailOffsets[kTokenCount];
extern const char kTails[];

}  // namespace vesk::vocab

// Cache entries: the reader of this program's own compact form agrees with the general JSON
// reader on every text it accepts, and reading any text never crashes.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cache/cache_entry.hpp"
#include "cache/compact_entry.hpp"

namespace {

using vesk::entry_fields::Slot;

// Strings must match byte for byte, numbers must be JSON unsigned integers of equal value, and
// null must be null; any other slot kind is a mismatch.
bool same_value(const Slot& slot, const nlohmann::json& value) {
  switch (slot.kind) {
    case Slot::Kind::String: return value.is_string() && value.get_ref<const std::string&>() == slot.text;
    case Slot::Kind::Unsigned: return value.is_number_unsigned() && value.get<std::uint64_t>() == slot.number;
    case Slot::Kind::Null: return value.is_null();
    default: return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)vesk::parse_cache_entry(text);
  // Only text the compact reader accepts is cross-checked, while every input still goes through
  // parse_cache_entry for crashes.
  auto slots = vesk::entry_fields::read_compact_entry(text);
  if (!slots) return 0;
  // With exceptions off a parse error yields a discarded value, which is not an object, so text
  // accepted here but rejected by the general reader aborts.
  const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  if (!document.is_object()) std::abort();
  // Slot i stands for key kKeys[i]; an Absent slot requires that key to be missing.
  for (std::size_t i = 0; i < slots->size(); ++i) {
    const auto member = document.find(vesk::entry_fields::kKeys[i]);
    if ((*slots)[i].kind == Slot::Kind::Absent) {
      if (member != document.end()) std::abort();
    } else if (member == document.end() || !same_value((*slots)[i], *member)) {
      std::abort();
    }
  }
  // The object may hold only the present keys: with 5 slots and 2 absent it must have exactly 3
  // members, so an unknown extra key aborts.
  if (document.size() != slots->size() - static_cast<std::size_t>(std::count_if(slots->begin(), slots->end(), [](const Slot& s) {
                          return s.kind == Slot::Kind::Absent;
                        }))) {
    std::abort();
  }
  return 0;
}

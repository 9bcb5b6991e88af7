#pragma once

#include <cstddef>

namespace vesk {

// Mapping ahead the tables a run is about to reach, while it waits on another process anyway.
// On a virtual machine the first touch of a page costs a fault of tens of microseconds, one per
// 64 KiB of table a look-up reaches; one madvise maps a whole range for about a microsecond a
// page. Best effort: a kernel older than 5.14 refuses the advice, and the pages then fault one
// by one as before.

// Read-only data from `start` for `size` bytes.
void map_read_only_ahead(const void* start, std::size_t size) noexcept;

// Reads a byte of each page from `start` for `size` bytes. A page mapped ahead still costs
// about a microsecond at its first read on a virtual machine, whose host makes its own
// translation of the page then; read here, on a thread with time to spare, it costs that once
// for the whole process.
void touch_read_only(const void* start, std::size_t size) noexcept;

// The large zeroed tables start-up leaves unmapped (token ranks, the count memo, the masking
// patterns), in the static build that places them last; nothing elsewhere.
void map_later_zeroed_tables_ahead() noexcept;

// SQLite's code, in the static build that places it together; nothing elsewhere. A row's
// write reaches it all over: about twenty faults in code no earlier step ran.
void map_sqlite_code_ahead() noexcept;

}  // namespace vesk

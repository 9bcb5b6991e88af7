// Placeholder until the analytics store lands: rows are dropped.
#include <mutex>
#include <vector>

#include "analytics/recording.hpp"

namespace vesk {
namespace {
std::mutex g_pending_mutex;
std::vector<std::thread> g_pending;
}  // namespace

void record_row_in_background(SavingsRow) {}

void record_command_in_background(bool, std::string, std::string, std::string, CommandType,
                                  std::chrono::nanoseconds, std::optional<std::string_view>) {}

void register_pending_thread(std::thread handle) {
  std::lock_guard lock(g_pending_mutex);
  g_pending.push_back(std::move(handle));
}

void join_pending_threads() {
  std::lock_guard lock(g_pending_mutex);
  for (std::thread& t : g_pending) {
    if (t.joinable()) t.join();
  }
  g_pending.clear();
}

}  // namespace vesk

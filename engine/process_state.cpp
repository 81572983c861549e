#include "engine/process_state.h"

#include <algorithm>
#include <tuple>

#include "engine/check.h"

namespace engine {

namespace {

struct Registered {
  std::string name;
  ProcessState::Rank rank;
  void (*reset)();
};

// Made on first use, so an entry of any object file finds it whatever the
// order of static initialisation; kept in the order ResetAll() runs.
std::vector<Registered>& Table() {
  static std::vector<Registered> table;
  return table;
}

}  // namespace

ProcessState::Entry::Entry(const char* name, Rank rank, void (*reset)()) {
  REEFPOP_CHECK(reset != nullptr, std::string("ProcessState entry \"") + name + "\" without a reset");
  auto& table = Table();
  for (const auto& r : table)
    REEFPOP_CHECK(r.name != name, std::string("ProcessState entry \"") + name + "\" registered twice");
  Registered entry{name, rank, reset};
  auto at = std::upper_bound(table.begin(), table.end(), entry, [](const Registered& a, const Registered& b) {
    return std::tie(a.rank, a.name) < std::tie(b.rank, b.name);
  });
  table.insert(at, std::move(entry));
}

void ProcessState::ResetAll() {
  for (const auto& r : Table()) r.reset();
}

std::vector<std::string> ProcessState::Names() {
  std::vector<std::string> names;
  for (const auto& r : Table()) names.push_back(r.name);
  return names;
}

}  // namespace engine

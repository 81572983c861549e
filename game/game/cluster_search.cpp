/*
 * Finds groups of touching entries by spreading over the board in waves. Each pass tests the
 * members not yet processed against the entries not yet struck from inCopy, and adds the newcomers
 * afterwards; a pass without newcomers ends the search.
 */
#include "game/game/cluster_search.h"

std::vector<size_t> FindSameGroup(const ClusterBoard& board, size_t self) {
  std::vector<char> inCopy(board.size(), 1), processed(board.size(), 0);
  std::vector<size_t> members{self};
  for (;;) {
    std::vector<size_t> newcomers;
    for (size_t m : members) {
      if (processed[m]) continue;
      for (size_t j = board.size(); j-- > 0;) {
        if (!inCopy[j] || !board.Touch(j, m)) continue;
        // Struck even when the type differs: all members share the type of self, so the entry
        // could not join later either.
        inCopy[j] = 0;
        if (board.type[j] == board.type[m] && j != self) newcomers.push_back(j);
      }
      processed[m] = 1;
    }
    if (newcomers.empty()) break;
    // Appended only after the loop, as growing members inside it would invalidate its iterators.
    members.insert(members.end(), newcomers.begin(), newcomers.end());
  }
  return members;
}

std::vector<size_t> FindConnected(const ClusterBoard& board, std::vector<char>& connected) {
  std::vector<char> inCopy(board.size(), 1), processed(board.size(), 0);
  connected.assign(board.size(), 0);
  std::vector<size_t> members;
  for (size_t i = 0; i < board.size(); ++i)
    if (board.row[i] == 0) {
      // Row 0 seeds the search; whatever it cannot reach through touching entries keeps connected
      // at 0.
      members.push_back(i);
      connected[i] = 1;
    }
  for (;;) {
    std::vector<size_t> newcomers;
    for (size_t m : members) {
      if (processed[m]) continue;
      for (size_t j = board.size(); j-- > 0;) {
        if (!inCopy[j] || processed[j] || board.removed[j] || !board.Touch(j, m)) continue;
        inCopy[j] = 0;
        // Row-0 entries are connected already; listing them again changes nothing.
        if (!connected[j]) {
          connected[j] = 1;
          newcomers.push_back(j);
        }
      }
      processed[m] = 1;
    }
    if (newcomers.empty()) break;
    members.insert(members.end(), newcomers.begin(), newcomers.end());
  }
  return members;
}

// The state that outlives a scene: the managers and loaders, the event bus,
// the client slots, the sessions kept across scene loads. Each holder
// registers its reset where the state is declared, with an inline variable in
// its header, named after the holder:
//
//   REEFPOP_PROCESS_STATE(DataManager, Store, &DataManager::ResetToStart);
//
// and ResetAll() puts every registered holder back as a fresh process has it.
// The game never calls it; tests do between cases, tools between runs.
//
// An inline variable of a header is made in every object file that includes
// the header, the holder's own .cpp among them, so a program that holds the
// state always holds its registration, whatever the linker keeps of a static
// library. Entries are made before main(); ResetAll() is not for static
// initialisation.
//
// The order: by rank, then by name (the order in which object files register
// is the linker's, so the name keeps it the same in every program).
//   Session  first: what runs across scenes (the demo, the editor's session)
//            ends while the stores it writes into are still there; they are
//            put back after it.
//   Service  the event bus and the services' class-wide hooks and mailboxes.
//   Store    the progress, the text table, the patterns.
//   Client   last: the installed clients go once nothing reset before them
//            can still reach one.
// No reset today needs another to have run (the demo's end writes the
// practice map the progress's reset puts back anyway); the ranks keep the
// order safe for one that will.
// The engine's own state (the runtime with its scenes, input, time) is not
// here: a caller resets it first with engine::Runtime::Reset and
// engine::Input::Reset, so no behaviour is left to notice the resets above.
#pragma once

#include <string>
#include <vector>

namespace engine {

class ProcessState {
 public:
  enum class Rank { Session, Service, Store, Client };

  // Registers `reset` under `name` for as long as the program runs. Names
  // are unique: a second entry with a name already taken is a programmer
  // error (two holders under one name, or one registered twice).
  class Entry {
   public:
    Entry(const char* name, Rank rank, void (*reset)());
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
  };

  // Every registered reset, in the order above.
  static void ResetAll();
  // The registered names, in the order ResetAll() runs them.
  static std::vector<std::string> Names();
};

}  // namespace engine

// The registration of `Holder`'s reset under its own name, at `RankName`
// (Session, Service, Store or Client); one line after the holder's class.
#define REEFPOP_PROCESS_STATE(Holder, RankName, reset)               \
  inline const ::engine::ProcessState::Entry kProcessState##Holder { \
    #Holder, ::engine::ProcessState::Rank::RankName, reset           \
  }

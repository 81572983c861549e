// Where an outside service's client is installed: once at start-up (the
// desktop client, or the absent one, by the app; a fake by a test), then
// looked up by whoever needs it. An interface takes its slot by deriving from
// it under its own name:
//
//   class GamesServices : public ClientSlot<GamesServices, "GamesServices"> { ... };
//
// and then has GamesServices::Current(), Installed() and SetCurrent().
// Asking for Current() before a client is installed is a programmer error: it
// stops with a message rather than inventing a client. The slot registers with
// engine::ProcessState, whose ResetAll() uninstalls the client, in every
// program that installs one.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "engine/check.h"
#include "engine/process_state.h"

// The interface's name as a template argument (ClientSlot<I, "Name">).
template <std::size_t N>
struct ClientSlotName {
  constexpr ClientSlotName(const char (&name)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = name[i];
  }
  char text[N];
};

template <class I, ClientSlotName Name>
class ClientSlot {
 public:
  static I& Current() {
    Register();
    REEFPOP_CHECK(Held(), std::string(Name.text) +
                              "::Current() with no client installed: the app installs the desktop one at start-up, "
                              "a test its fake");
    return *Held();
  }
  static bool Installed() {
    Register();
    return static_cast<bool>(Held());
  }
  // Replaces the client (the old one is destroyed); nullptr uninstalls it.
  static void SetCurrent(std::unique_ptr<I> client) {
    Register();
    Held() = std::move(client);
  }

 private:
  static std::unique_ptr<I>& Held() {
    static std::unique_ptr<I> client;
    return client;
  }
  static void Uninstall() { Held().reset(); }

  // A member of a template is made only where it is used: every way into the
  // slot names it, so a program that can install a client registers its reset.
  inline static const engine::ProcessState::Entry reset_{Name.text, engine::ProcessState::Rank::Client, &Uninstall};
  static void Register() { static_cast<void>(&reset_); }
};

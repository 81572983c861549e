/*
 * Runs the buttons of the link screen: each plays the click, then edits the typed entry or asks
 * the games-services client, and the outcome lands in a label. The entry is kept as bare
 * characters, and the hyphen is added only when it is shown or sent. Both requests answer through
 * callbacks that hold a Ref to the screen and test it first, since the screen may be gone by then.
 */
#include "game/ranking/link_screen.h"

#include <algorithm>

#include "engine/handle.h"
#include "game/base/d.h"
#include "game/data/trans_loader.h"
#include "game/sound/sound_manager.h"
#include "platform/games_services.h"

using namespace engine;

namespace {

std::string Label(int id) { return TransLoader::Instance().GetLabel(id); }

std::string WithText(std::string format, const std::string& value) {
  // A label without "{0}" still shows the value, after a space: "Code" gives "Code ABCD-EFGH".
  const auto at = format.find("{0}");
  return at == std::string::npos ? format + " " + value : format.replace(at, 3, value);
}

GamesServices* Client() { return GamesServices::Installed() ? &GamesServices::Current() : nullptr; }

}  // namespace

// "ABCDE" becomes "ABCD-E"; four characters or fewer stay as typed, with no trailing hyphen.
std::string LinkScreen::Grouped(const std::string& typed) {
  return typed.size() > 4 ? typed.substr(0, 4) + "-" + typed.substr(4) : typed;
}

void LinkScreen::ShowEntry() {
  if (txtLinkEntry) txtLinkEntry->text = entry_.empty() ? Label(D::Label::LINK_ENTER) : Grouped(entry_);
}

void LinkScreen::BtnShowCode() {
  SoundManager::Instance().PlayButton();
  GamesServices* client = Client();
  if (!client || !client->HasLinkCodes()) {
    if (txtLinkCode) txtLinkCode->text = Label(D::Label::LINK_NO_CODE);
    return;
  }
  Ref<LinkScreen> self(this);
  client->MakeLinkCode([self](RequestStatus status, const std::string& code, int expiresInS) {
    if (!self || !self->txtLinkCode) return;  // closed meanwhile
    // Whole minutes, rounded down but never below one: 150 seconds show 2, 40 seconds show 1.
    self->txtLinkCode->text =
        status == RequestStatus::Success
            ? WithText(Label(D::Label::LINK_CODE), code) + "\n" +
                  TransLoader::Format(Label(D::Label::LINK_VALID), std::max(1, expiresInS / 60))
            : Label(D::Label::LINK_NO_CODE);
  });
}

void LinkScreen::Type(char c) {
  SoundManager::Instance().PlayButton();
  // Keeps entry_ within kCodeLength and the alphabet; a refused key changes nothing.
  if (entry_.size() >= kCodeLength || kAlphabet.find(c) == std::string_view::npos) return;
  entry_ += c;
  ShowEntry();
}

void LinkScreen::BtnErase() {
  SoundManager::Instance().PlayButton();
  if (!entry_.empty()) entry_.pop_back();
  ShowEntry();
}

void LinkScreen::BtnUseCode() {
  SoundManager::Instance().PlayButton();
  GamesServices* client = Client();
  if (redeeming_) return;
  if (!client || !client->HasLinkCodes() || entry_.size() != kCodeLength) {
    if (txtLinkStatus) txtLinkStatus->text = Label(D::Label::LINK_FAILED);
    return;
  }
  // Set before the request, so an answer that came within the call would still leave it cleared.
  redeeming_ = true;
  Ref<LinkScreen> self(this);
  client->RedeemLinkCode(Grouped(entry_), [self](bool ok) {
    if (!self) return;
    self->redeeming_ = false;
    // A failed code stays in the entry, so the player can correct it.
    if (ok) {
      self->entry_.clear();
      self->ShowEntry();
    }
    if (self->txtLinkStatus)
      self->txtLinkStatus->text =
          ok ? WithText(Label(D::Label::LINK_DONE), GamesServices::Current().LocalPlayerName())
             : Label(D::Label::LINK_FAILED);
  });
}

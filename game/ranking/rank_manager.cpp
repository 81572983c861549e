/*
 * Fills the ranking screen from two requests on the level leaderboard: the top rows and the
 * player's own place. Start gives MyGoogle this object and a method name with each request.
 * SendMessage turns such a name into the call, and the method called reads its result from
 * MyGoogle's shared rankTop or rankUser, not from an argument.
 */
#include "game/ranking/rank_manager.h"

#include "base/gpgs_ids.h"
#include "base/my_google.h"
#include "engine/input.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "game/base/d.h"
#include "game/data/trans_loader.h"
#include "game/define/scene_names.h"
#include "game/sound/sound_manager.h"

using namespace engine;

std::string RankManager::RankText(int rank) {
  return TransLoader::Format(TransLoader::Instance().GetLabel(D::Label::RANK_FORMAT), rank);
}

std::string RankManager::ScoreText(const std::string& score) {
  // "1 pt", "2 pts": a score of one takes the singular where the language has one.
  std::string format = TransLoader::Instance().GetLabel(score == "1" ? D::Label::SCORE_FORMAT_ONE : D::Label::SCORE_FORMAT);
  // Without "{0}" the score goes in front of the format: "7" and " pts" give "7 pts".
  const auto at = format.find("{0}");
  return at == std::string::npos ? score + format : format.replace(at, 3, score);
}

void RankManager::Start() {
  // With no games service installed nothing is requested, and Start leaves the labels untouched.
  if (!GamesServices::Installed()) return;
  const std::string board(GPGSIds::leaderboard_level);
  MyGoogle::Instance().GetRankTop(board, kRows, this, "GetGoogleRanking");
  MyGoogle::Instance().GetUserRank(board, this, "GetUserScore");
}

void RankManager::Update() {
  if (!Input::GetKeyDown(KeyCode::Escape) && !Input::GetKeyDown(KeyCode::Home)) return;
  // A leave callback, when set, replaces the scene change altogether.
  if (leave) leave();
  else SceneManager::LoadScene(LeaveTo());
}

std::string RankManager::LeaveTo() {
  // Leaving "Common" for "Common" would keep the player here for ever.
  const std::string here = SceneManager::GetActiveScene().name();
  // With no title scene to go to, the answer is Common even from Common itself.
  return here == kSceneCommon && SceneManager::Has(kSceneTitle) ? kSceneTitle : kSceneCommon;
}

void RankManager::BtnMain() {
  SoundManager::Instance().PlayButton();
  if (leave) leave();
  else SceneManager::LoadScene(LeaveTo());
}

// The names must match the strings passed in Start; an unknown one does nothing and returns false.
bool RankManager::SendMessage(const std::string& method) {
  if (method == "GetGoogleRanking") GetGoogleRanking();
  else if (method == "GetUserScore") GetUserScore();
  else return false;
  return true;
}

void RankManager::SetPicture(Image* image, const std::string& picture) {
  if (!image) return;
  // An empty name and a picture that fails to load both end at the placeholder.
  const Sprite* sprite = picture.empty() ? nullptr : Resources::LoadSprite(picture);
  image->sprite = sprite ? sprite : sprPlaceholder;
}

void RankManager::GetGoogleRanking() {
  const auto& rows = MyGoogle::Instance().rankTop;
  if (txtOffline) {
    txtOffline->text = TransLoader::Instance().GetLabel(D::Label::OFFLINE);
    txtOffline->gameObject().SetActive(MyGoogle::Instance().rankOffline);
  }
  // The shortest label list sets the row count, so lists of 10, 10 and 8 fill 8 rows and no index
  // runs past an end.
  const size_t shown = std::min({txtRankerRank.size(), txtRankerName.size(), txtRankerScore.size()});
  for (size_t i = 0; i < shown; ++i) {
    const bool has = i < rows.size();
    // The pictures are not part of that minimum, so their list may be shorter or hold nulls.
    if (i < imgRanker.size() && imgRanker[i]) {
      imgRanker[i]->gameObject().SetActive(has);
      if (has) SetPicture(imgRanker[i], rows[i].image);
    }
    // Rows beyond the results are blanked, so no earlier text stays in them.
    txtRankerRank[i]->text = has ? RankText(rows[i].rank) : "";
    txtRankerName[i]->text = has ? rows[i].name : "";
    txtRankerScore[i]->text = has ? ScoreText(rows[i].score) : "";
  }
}

void RankManager::GetUserScore() {
  const S_Rank& me = MyGoogle::Instance().rankUser;
  SetPicture(imgUser, me.image);
  // A rank of zero or less counts as no rank and shows a dash, while an empty score is shown as 0.
  if (txtUserRank) txtUserRank->text = me.rank > 0 ? RankText(me.rank) : "-";
  if (txtUserName) txtUserName->text = me.name;
  if (txtUserScore) txtUserScore->text = ScoreText(me.score.empty() ? "0" : me.score);
}

// The ranking screen: the top rows of the level board and the player's own
// row, filled by the games-services wrapper's queries.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/cloud_data.h"
#include "engine/object.h"
#include "engine/render.h"
#include "engine/text.h"

class RankManager : public engine::Behaviour, public MessageTarget {
 public:
  // Set in the scene. The four row arrays have one element per shown row.
  engine::Image* imgUser = nullptr;
  engine::TextLabel* txtUserRank = nullptr;
  engine::TextLabel* txtUserName = nullptr;
  engine::TextLabel* txtUserScore = nullptr;
  std::vector<engine::Image*> imgRanker;
  std::vector<engine::TextLabel*> txtRankerRank;
  std::vector<engine::TextLabel*> txtRankerName;
  std::vector<engine::TextLabel*> txtRankerScore;
  // Shown (its object active) only while the rows come from the offline cache.
  engine::TextLabel* txtOffline = nullptr;
  // The picture of a row whose player has none.
  const engine::Sprite* sprPlaceholder = nullptr;

  static constexpr int kRows = 10;
  // Set when the screen is a panel over a level: its button, the back key
  // and the Home key close it through this, and the level stays as it was.
  // Empty: they leave the scene.
  std::function<void()> leave;

  // Row i from MyGoogle's rankTop entry i, for as many entries as there are
  // rows; the rows past the entries are emptied. The offline mark follows
  // MyGoogle's rankOffline.
  void GetGoogleRanking();
  // The player's own row from MyGoogle's rankUser.
  void GetUserScore();
  void BtnMain();
  void BtnGame() {}

  bool SendMessage(const std::string& method) override;

  // "{0}위" / "No. {0}" and "{0}점" / "{0} pts" ("1 pt") in the player's language.
  static std::string RankText(int rank);
  static std::string ScoreText(const std::string& score);

 protected:
  // The desktop asks for both boards' rows when the screen opens.
  void Start() override;
  void Update() override;

 private:
  void SetPicture(engine::Image* image, const std::string& picture);
  // "Common", or the title when this screen is "Common" itself.
  static std::string LeaveTo();
};

// An animation controller's parameters: booleans and triggers by name. What
// the parameters look like on screen is up to the behaviours that read them
// (a pose switcher, a tween) — this keeps only the state.
#pragma once

#include <map>
#include <string>

#include "engine/object.h"

namespace engine {

class Animator : public Component {
 public:
  void SetBool(const std::string& name, bool value) { bools_[name] = value; }
  bool GetBool(const std::string& name) const {
    auto it = bools_.find(name);
    return it != bools_.end() && it->second;
  }
  void SetTrigger(const std::string& name) { triggers_[name] = true; }
  void ResetTrigger(const std::string& name) { triggers_.erase(name); }
  // True once per SetTrigger: the reader takes the trigger.
  bool ConsumeTrigger(const std::string& name) {
    auto it = triggers_.find(name);
    if (it == triggers_.end()) return false;
    triggers_.erase(it);
    return true;
  }
  bool IsTriggerSet(const std::string& name) const { return triggers_.count(name) > 0; }

 private:
  std::map<std::string, bool> bools_;
  std::map<std::string, bool> triggers_;
};

}  // namespace engine

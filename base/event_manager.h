// The process-wide publish/subscribe bus by which the services reach each other without holding
// references. Two independent tables: topics whose listeners take no argument (Subscribe /
// Publish) and topics whose listeners take the object array of a publication (SubscribeFunc /
// PublishFunc). A publication on one table never reaches the other, even for the same topic.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/process_state.h"

// Bus topics. Topics from ShowVideoBackground on belong to the card game that shares this code.
enum class EventType {
  ShowAd,
  ShowVideoAd,
  RemoteConfig,
  Promotion,
  CheckNotice,
  Rewarded,
  ShowVideoBackground,
  AddWaitCard,
  AddWaitCardAfterFlip,
  ShakeCancel,
  ShakeOk,
  ChongtongStop,
  ChongtongGo,
  ChongtongDraw,
  ChongtongGoEnemy,
  ChongtongInplayGo,
  ChongtongInplayStop,
  ChongtongInplayGoEnemy,
  StopUser,
  GoUser,
  StopOther,
  GoOther,
  Select32Cancel,
  Select32Ok,
  BBuckOkUser,
  BBuckOkOther,
  JJockOkUser,
  JJockOkOther,
  DDadakOkUser,
  DDadakOkOther,
  SSelOkUser,
  SSelOkOther,
  ResultExit,
  ResultOk,
  ResultMilgi,
  ResultDetailUp,
  ResultDetailDown,
  EndGameBBuck,
  ResultDrawOk,
  ResultNewPlayer,
  ResultShowReview,
  Result_Force_Milgi,
  PopLoseBonus,
  LoseBonusOk,
  ExitCancel,
  ExitOk,
  InitDataOk,
  InitDataCancel,
  GoTitle,
  NagariOk,
  Close,
  GameStart,
  LevelUp,
  AutoPlayCancel,
  MoneyLackGoSafe,
  MoneyLackOk,
  ReviewLater,
  ReviewOk,
};

class EventManager {
 public:
  // The argument of a one-argument publication, e.g. the seven values of RemoteConfig.
  using Objects = std::vector<std::any>;

  // A callback that knows who it is: a receiver and one of its member functions. Two listeners
  // built separately for the same receiver and member are equal, so a subscriber unsubscribes
  // with a freshly built one:
  //   EventManager::Subscribe(EventType::ShowAd, EventManager::Listener::Of(this, &ADManager::Show));
  //   EventManager::Unsubscribe(EventType::ShowAd, EventManager::Listener::Of(this, &ADManager::Show));
  template <class... Args>
  class BasicListener {
   public:
    template <class R, class T>
    static BasicListener Of(R* receiver, void (T::*operation)(Args...)) {
      return BasicListener(std::make_shared<MemberTarget<T>>(static_cast<T*>(receiver), operation));
    }

    // A free function or lambda. Its identity is the key the caller chooses (often the owner's
    // address): listeners with the same key are equal whatever their function.
    static BasicListener Keyed(const void* key, std::function<void(Args...)> function) {
      return BasicListener(std::make_shared<KeyedTarget>(key, std::move(function)));
    }

    void operator()(Args... args) const { target_->Call(args...); }
    bool operator==(const BasicListener& other) const { return target_->Same(*other.target_); }

   private:
    struct Target {
      virtual ~Target() = default;
      virtual void Call(Args... args) const = 0;
      virtual bool Same(const Target& other) const = 0;
    };

    template <class T>
    struct MemberTarget final : Target {
      MemberTarget(T* r, void (T::*op)(Args...)) : receiver(r), operation(op) {}
      void Call(Args... args) const override { (receiver->*operation)(args...); }
      bool Same(const Target& other) const override {
        if (typeid(other) != typeid(MemberTarget)) return false;
        const auto& o = static_cast<const MemberTarget&>(other);
        return o.receiver == receiver && o.operation == operation;
      }
      T* receiver;
      void (T::*operation)(Args...);
    };

    struct KeyedTarget final : Target {
      KeyedTarget(const void* k, std::function<void(Args...)> f) : key(k), function(std::move(f)) {}
      void Call(Args... args) const override { function(args...); }
      bool Same(const Target& other) const override {
        return typeid(other) == typeid(KeyedTarget) && static_cast<const KeyedTarget&>(other).key == key;
      }
      const void* key;
      std::function<void(Args...)> function;
    };

    explicit BasicListener(std::shared_ptr<const Target> target) : target_(std::move(target)) {}
    std::shared_ptr<const Target> target_;
  };

  using Listener = BasicListener<>;
  using FuncListener = BasicListener<const Objects&>;

  // Appends the listener to the topic's event (created on first use, kept when it empties).
  static void Subscribe(EventType type, const Listener& listener);
  // Removes the most recently added listener equal to this one; nothing if there is none.
  static void Unsubscribe(EventType type, const Listener& listener);
  // Logs "events.Count : N" (N = topics that ever had a parameterless subscriber), then calls the
  // topic's listeners in subscription order.
  static void Publish(EventType type);

  // Empties both tables, as a fresh process has them (tests; the game never does).
  static void ResetToStart();

  static void SubscribeFunc(EventType type, const FuncListener& listener);
  static void UnsubscribeFunc(EventType type, const FuncListener& listener);
  // Calls each listener of the topic with objs itself; logs nothing.
  static void PublishFunc(EventType type, const Objects& objs);
};
REEFPOP_PROCESS_STATE(EventManager, Service, &EventManager::ResetToStart);

#include "base/remote_info.h"

#include <memory>
#include <optional>

#include "base/event_manager.h"
#include "engine/log.h"

void RemoteInfo::Start() { StartCoroutine(StartRemote()); }

// The client's transfers move on, and its answers arrive, here.
void RemoteInfo::Update() { RemoteConfigClient::Current().Poll(); }

engine::Routine RemoteInfo::StartRemote() {
  // The answers land in this shared record; nothing of this object is kept
  // by the client.
  struct Steps {
    std::optional<bool> connected, initialized;
    std::optional<RemoteConfigResponse> response;
  };
  auto steps = std::make_shared<Steps>();
  // The waits read it through a plain pointer: g++ 12 destroys a waiting
  // condition that holds a shared pointer twice. The frame keeps `steps`.
  const Steps* s = steps.get();

  // A run without an address has no remote configuration: nothing to ask
  // for, and nothing to report.
  if (!RemoteConfigClient::Current().hasAddress()) co_return;

  RemoteConfigClient::Current().CheckInternetConnection([steps](bool c) { steps->connected = c; });
  co_await engine::WaitUntil{[s] { return s->connected.has_value(); }};
  if (*steps->connected) {
    RemoteConfigClient::Current().Initialize([steps](bool ok) { steps->initialized = ok; });
    co_await engine::WaitUntil{[s] { return s->initialized.has_value(); }};
    if (!*steps->initialized) co_return;  // a failed start ends silently
  }
  RemoteConfigClient::Current().Fetch([steps](const RemoteConfigResponse& r) { steps->response = r; });
  co_await engine::WaitUntil{[s] { return s->response.has_value(); }};
  ApplyRemoteConfig(*steps->response);
}

void RemoteInfo::ApplyRemoteConfig(const RemoteConfigResponse& response) {
  switch (response.requestOrigin()) {
    case RemoteConfigResponse::Remote: {
      for (const remote::Setting& s : remote::kSettings)
        if (s.slot >= 0) current_[static_cast<size_t>(s.key)] = remote::Read(response, s.key);
      auto text = [this](Key key) -> const std::string& { return Get<std::string>(key); };
      engine::Debug::Log("RemoteUpdate : " + std::to_string(Get<int32_t>(Key::Version)) + ", " + text(Key::Title) +
                         ", " + text(Key::Yes) + ", " + text(Key::No) + ", " +
                         std::to_string(Get<int32_t>(Key::Frequency)) + "\n" + text(Key::InHouse));
      EventManager::PublishFunc(EventType::RemoteConfig, remote::Payload(current_));
      break;
    }
    case RemoteConfigResponse::Cached:
      engine::Debug::Log("RemoteInfo : No settings loaded this session; using cached values from a previous session.");
      break;
    case RemoteConfigResponse::Default:
      engine::Debug::Log("RemoteInfo : No settings loaded this session; using default values.");
      SetDefault();
      break;
    default:
      break;
  }
}

// Every setting, the declared-only ones too, at its default.
void RemoteInfo::SetDefault() { current_ = remote::Defaults(); }

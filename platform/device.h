// The device services the screens use: sharing a text. On Android this is
// the share sheet; here the desktop copies the text to the clipboard.
#pragma once

#include <memory>
#include <string>

class Device {
 public:
  virtual ~Device() = default;
  virtual void ShareText(const std::string& subject, const std::string& body) = 0;

  // The device in use, installed once at start-up like GamesServices::Current().
  static Device& Current();
  static void SetCurrent(std::unique_ptr<Device> device);
};

// Puts "subject\nbody" on the clipboard (when there is a display) and logs it.
class DesktopDevice : public Device {
 public:
  void ShareText(const std::string& subject, const std::string& body) override;
};

// Records what was shared, for tests.
class FakeDevice : public Device {
 public:
  void ShareText(const std::string& subject, const std::string& body) override {
    lastSubject = subject;
    lastBody = body;
    ++shares;
  }
  std::string lastSubject, lastBody;
  int shares = 0;
};

// The device services the screens use: sharing a text and a short toast. On
// Android these are the share sheet and a toast at the bottom of the screen;
// here the desktop copies the text to the clipboard and logs the toast.
#pragma once

#include <memory>
#include <string>
#include <vector>

class Device {
 public:
  virtual ~Device() = default;
  virtual void ShareText(const std::string& subject, const std::string& body) = 0;
  virtual void ShowToast(const std::string& text) = 0;

  // The device in use, installed once at start-up like GamesServices::Current().
  static Device& Current();
  static void SetCurrent(std::unique_ptr<Device> device);
};

// Puts "subject\nbody" on the clipboard (when there is a display) and logs it.
// Logs a toast as "Toast : <text>".
class DesktopDevice : public Device {
 public:
  void ShareText(const std::string& subject, const std::string& body) override;
  void ShowToast(const std::string& text) override;
};

// Records what was shared, for tests.
class FakeDevice : public Device {
 public:
  void ShareText(const std::string& subject, const std::string& body) override {
    lastSubject = subject;
    lastBody = body;
    ++shares;
  }
  void ShowToast(const std::string& text) override { toasts.push_back(text); }
  std::string lastSubject, lastBody;
  int shares = 0;
  std::vector<std::string> toasts;
};

#include "base/ad_manager.h"

#include "engine/application.h"

void ADManager::Show() {}

void ADManager::ShowExit() { engine::Application::Quit(); }

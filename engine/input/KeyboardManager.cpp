#include "input/KeyboardManager.h"

KeyboardManager::~KeyboardManager() = default;

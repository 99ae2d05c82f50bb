// Waiting in tests: the main loop runs until the event the test expects has happened.
#pragma once

#include <functional>

// Iterates the default main context until condition() holds or timeoutMs passes; returns
// whether it held.
bool RunUntil(const std::function<bool()>& condition, int timeoutMs = 30000);

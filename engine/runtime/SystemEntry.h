#pragma once
// The body of a system entry export: no exception leaves an entry, so a
// failure is reported on the error stream and the entry returns null.
#include <exception>
#include <iostream>
#include "runtime/System.h"

template <typename F>
System* GuardedSystemEntry(const char* entry, F make) {
  try {
    return make();
  } catch (const std::exception& e) {
    std::cerr << entry << " failed: " << e.what() << std::endl;
  } catch (...) {
    std::cerr << entry << " failed" << std::endl;
  }
  return nullptr;
}

#pragma once
// Visibility of what the engine library shares: its extern "C" entry exports
// and the types whose run-time type information crosses libraries.
#define QUORVEL_EXPORT __attribute__((visibility("default")))

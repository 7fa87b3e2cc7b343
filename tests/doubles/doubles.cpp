#include "doubles/doubles.h"

#include <cstdio>
#include <cstdlib>

namespace slop::doubles {
namespace {

[[noreturn]] void RanOut(const std::function<void()>& handler, const char* what) {
  if (handler) handler();
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

KeyCode ScriptedKeys::ReadKey() {
  ++reads;
  if (watch != nullptr && (!seenAtWaitsOnly || !KeyReady())) seen.push_back(*watch);
  if (script_.empty()) RanOut(onExhausted, "the program waited for a key after the script ended");
  const KeyCode code = script_.front().code;
  script_.pop_front();
  return code;
}

KeyCode AnswerKeys::ReadKey() {
  if (++reads > limit && limit > 0) RanOut(onExhausted, "the program kept asking for keys");
  return answer_;
}

}  // namespace slop::doubles

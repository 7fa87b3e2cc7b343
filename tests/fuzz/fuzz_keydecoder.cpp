// The key decoder, fed straight from the terminal: any bytes, cut into any chunks and
// all arriving at one moment, give only keys the program can receive, leave nothing
// held back once the Esc wait has run out, and give the same keys however they were
// cut (all at once, byte by byte, or in the chunks the input chooses).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzzkit.h"
#include "platform/terminal/keycodes.h"
#include "platform/terminal/keydecoder.h"

namespace {

using slop::fuzz::Check;

constexpr std::int64_t kNow = 1'000'000'000;
constexpr std::int64_t kFarFuture = kNow + 3'600'000'000'000;

std::vector<slop::KeyCode> Drain(slop::KeyDecoder& d, std::vector<slop::KeyCode> keys = {}) {
  while (d.HasKey()) {
    const slop::KeyCode k = d.TakeKey();
    Check(slop::IsKnownKey(k), "a key code no key press gives");
    keys.push_back(k);
  }
  return keys;
}

std::vector<slop::KeyCode> Settle(slop::KeyDecoder& d, std::vector<slop::KeyCode> keys) {
  d.Expire(kFarFuture);
  Check(!d.Waiting(), "bytes still held back after the Esc wait ran out");
  return Drain(d, std::move(keys));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The chunk lengths come from the end of the input, the bytes from the front.
  FuzzedDataProvider in(data, size);
  std::vector<std::string> chunks;
  std::string bytes;
  while (in.remaining_bytes() > 0) {
    chunks.push_back(in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(1, 32)));
    bytes += chunks.back();
  }

  // In chunks, taking the keys as they come, as the terminal does.
  slop::KeyDecoder chunked;
  std::vector<slop::KeyCode> byChunk;
  for (const std::string& c : chunks) {
    chunked.Feed(c, kNow);
    chunked.Expire(kNow);  // the wait has not begun to run: nothing may be settled early
    byChunk = Drain(chunked, std::move(byChunk));
  }
  byChunk = Settle(chunked, std::move(byChunk));

  slop::KeyDecoder whole;
  whole.Feed(bytes, kNow);
  const std::vector<slop::KeyCode> atOnce = Settle(whole, Drain(whole));

  slop::KeyDecoder single;
  for (char c : bytes) single.Feed(std::string_view(&c, 1), kNow);
  const std::vector<slop::KeyCode> byByte = Settle(single, {});

  Check(byByte == atOnce, "byte by byte gives other keys than all at once");
  Check(byChunk == atOnce, "in chunks gives other keys than all at once");
  return 0;
}

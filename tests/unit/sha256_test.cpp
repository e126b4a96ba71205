// The digest that guards the companion installer, against the published
// known answers and against the system's sha256sum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/sha256.h"
#include "support/text.h"

namespace vt {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A way to feed a message: pieces of these sizes, taken in turn.
struct Feed {
  const char* name;
  std::vector<std::size_t> pieces;
};
// Whole, a byte at a time, and in uneven pieces that straddle the 64-byte
// blocks in every phase.
const Feed kFeeds[] = {{"whole", {SIZE_MAX}},
                       {"a byte at a time", {1}},
                       {"in pieces of 3, 61, 64, 65, 7, 127, 1, 2", {3, 61, 64, 65, 7, 127, 1, 2}},
                       {"in pieces of 55, 9, 128, 63", {55, 9, 128, 63}}};

std::string Digest(const Bytes& data, const Feed& feed) {
  Sha256 sha;
  std::size_t at = 0;
  for (std::size_t turn = 0; at < data.size(); ++turn) {
    std::size_t size = std::min(feed.pieces[turn % feed.pieces.size()], data.size() - at);
    sha.Update(data.data() + at, size);
    at += size;
  }
  return test::Narrow(HexDigest(sha.Finish()));
}

// A byte at a time through megabytes proves nothing more, slowly.
bool WorthFeeding(const Bytes& data, const Feed& feed) {
  return feed.pieces[0] > 1 || data.size() <= 4096;
}

Bytes Repeated(const std::string& text, std::size_t times) {
  Bytes bytes;
  bytes.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

TEST(Sha256, MatchesThePublishedKnownAnswers) {
  struct Case {
    const char* name;
    Bytes message;
    const char* digest;
  };
  const Case cases[] = {
      {"the empty message", Bytes(),
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", Repeated("abc", 1),
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"the 448-bit two-block message",
       Repeated("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1),
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"the 896-bit message",
       Repeated("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno"
                "ijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
                1),
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {"one million a", Repeated("a", 1000000),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    for (const Feed& feed : kFeeds) {
      if (!WorthFeeding(c.message, feed)) continue;
      EXPECT_EQ(Digest(c.message, feed), c.digest) << c.name << ", " << feed.name;
    }
  }
}

// Bytes of every value, the same on every run.
Bytes Sample(std::size_t size, std::uint32_t seed) {
  std::mt19937 generator(seed);
  Bytes bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(generator() >> 24);
  return bytes;
}

TEST(Sha256, AgreesWithSha256sumAroundTheBlockAndPaddingBoundaries) {
  const std::string tool = VT_TEST_SHA256SUM;
  if (tool.empty()) GTEST_SKIP() << "no sha256sum on this system to compare with";
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 ("vt_sha256_" + std::to_string(std::random_device()()));
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  struct Removal {
    std::filesystem::path folder;
    ~Removal() { std::filesystem::remove_all(folder); }
  } removal{folder};

  // Every length up to two blocks and a bit (the padding needs a block of its
  // own from 56 bytes on), then a few megabytes on either side of a block.
  std::vector<std::size_t> sizes;
  for (std::size_t size = 0; size <= 130; ++size) sizes.push_back(size);
  for (std::size_t size : {(2u << 20) - 1, 3u << 20, (3u << 20) + 55}) sizes.push_back(size);
  std::vector<Bytes> samples;
  std::string command = "\"" + tool + "\"";
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    samples.push_back(Sample(sizes[i], static_cast<std::uint32_t>(i)));
    const std::filesystem::path file = folder / ("sample" + std::to_string(i));
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.back().data()),
               static_cast<std::streamsize>(samples.back().size()));
    command += " \"" + file.string() + "\"";
  }
  const std::filesystem::path sums = folder / "sums";
  command += " > \"" + sums.string() + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  std::ifstream listing(sums);
  std::string line;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    ASSERT_TRUE(std::getline(listing, line)) << "sha256sum gave " << i << " lines";
    const std::string expected = line.substr(0, 64);
    for (const Feed& feed : kFeeds) {
      if (!WorthFeeding(samples[i], feed)) continue;
      EXPECT_EQ(Digest(samples[i], feed), expected) << sizes[i] << " bytes, " << feed.name;
    }
  }
}

}  // namespace
}  // namespace vt

// The request file through which an elevated copy has the first process
// open its pages: what gets through, in what pieces, and what is dropped.
#include "base/page_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/files.h"
#include "platform/files.h"
#include "support/scratch.h"
#include "support/text.h"

namespace vt {
namespace {

std::vector<std::string> Taken(PageRequests& requests) {
  std::vector<std::string> urls;
  requests.Take([&](const Text& url) { urls.push_back(test::Narrow(url)); });
  return urls;
}

// Appends raw bytes to the request file, as a copy in mid-write leaves it.
void AppendBytes(const Text& path, const std::string& bytes) {
  os::HANDLE file = os::CreateFileW(path.c_str(), os::FILE_APPEND_DATA,
                                    os::FILE_SHARE_READ | os::FILE_SHARE_WRITE, nullptr,
                                    os::OPEN_EXISTING, os::FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, os::INVALID_HANDLE_VALUE);
  os::DWORD written = 0;
  EXPECT_TRUE(
      os::WriteFile(file, bytes.data(), static_cast<os::DWORD>(bytes.size()), &written, nullptr));
  os::CloseHandle(file);
}

std::string Utf16Bytes(const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

TEST(PageRequests, TheCopysWebAddressesReachTheFirstProcessWholeAndOnce) {
  test::Scratch scratch;
  const Text temp = GetTempFolder();
  ASSERT_FALSE(temp.empty());
  PageRequests requests;
  ASSERT_TRUE(requests.Create(temp));
  ASSERT_GT(requests.Number(), 0u);

  // Before the copy knows the number it opens its pages itself.
  SetPageRequestNumber(0);
  EXPECT_FALSE(RequestPage(u"http://toolbar.vantor.example/a"));
  SetPageRequestNumber(requests.Number());
  EXPECT_TRUE(RequestPage(u"http://toolbar.vantor.example/tbredir?r=di&l=en&v=4.0"));
  EXPECT_TRUE(RequestPage(u"HTTPS://toolbar.vantor.example/faq.html#dog"));
  // What is not a web address is the copy's own to open, never sent.
  EXPECT_FALSE(RequestPage(u"file:///C:/Windows/system32/calc.exe"));
  EXPECT_FALSE(RequestPage(u"http://a.example/\nhttp://b.example/"));
  EXPECT_FALSE(RequestPage(u"http://a.example/" + Text(2100, u'x')));
  EXPECT_EQ(Taken(requests),
            (std::vector<std::string>{"http://toolbar.vantor.example/tbredir?r=di&l=en&v=4.0",
                                      "HTTPS://toolbar.vantor.example/faq.html#dog"}));
  EXPECT_TRUE(Taken(requests).empty()) << "taken twice";

  // A request read in mid-write waits for its end; lines that are no web
  // address, written by anyone, are dropped.
  const Text path = PageRequestPath(temp, requests.Number());
  const std::string request = Utf16Bytes(u"http://toolbar.vantor.example/b\n");
  AppendBytes(path, request.substr(0, 7));
  EXPECT_TRUE(Taken(requests).empty());
  AppendBytes(path, request.substr(7) + Utf16Bytes(u"calc.exe\njavascript:x\n"));
  EXPECT_EQ(Taken(requests), std::vector<std::string>{"http://toolbar.vantor.example/b"});
  SetPageRequestNumber(0);
}

TEST(PageRequests, EachWaitingRunHasItsOwnFileAndItGoesWithIt) {
  test::Scratch scratch;
  const Text temp = GetTempFolder();
  unsigned second = 0;
  {
    PageRequests first;
    ASSERT_TRUE(first.Create(temp));
    PageRequests other;
    ASSERT_TRUE(other.Create(temp));
    second = other.Number();
    EXPECT_NE(first.Number(), second);
    EXPECT_TRUE(FileExists(PageRequestPath(temp, second)));
  }
  EXPECT_FALSE(FileExists(PageRequestPath(temp, second)));
  // A copy whose first process is gone cannot leave requests behind.
  SetPageRequestNumber(second);
  EXPECT_FALSE(RequestPage(u"http://toolbar.vantor.example/"));
  EXPECT_FALSE(FileExists(PageRequestPath(temp, second)));
  SetPageRequestNumber(0);
  PageRequests none;
  EXPECT_FALSE(none.Create(u""));
  EXPECT_EQ(none.Number(), 0u);
}

}  // namespace
}  // namespace vt

// The pipe through which an elevated copy has the first process open its
// pages: what gets through, in what pieces, what is dropped, and that the
// copy writes into nothing but the first process's own pipe. The copy's end
// runs in a process of its own (support/child/page_copy.cpp), as it does in
// the program.
#include "base/page_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/errors.h"
#include "os/files.h"
#include "os/process.h"
#include "os/security.h"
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

// Runs the copy's end against `handOff` with these addresses; its exit code:
// 2 when it could not take the pipe, else the number of addresses refused.
os::DWORD RunCopy(const PageHandOff& handOff, const std::vector<Text>& urls) {
  Text commandLine = u"Z:";
  for (char c : std::string(VT_TEST_PAGE_COPY)) {
    commandLine.push_back(c == '/' ? u'\\' : static_cast<char16_t>(c));
  }
  commandLine += u" " + DecimalText(static_cast<long long>(handOff.processId)) + u" " +
                 DecimalText(static_cast<long long>(handOff.handle));
  for (const Text& url : urls) {
    commandLine += u" " + url;
  }
  os::STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  os::PROCESS_INFORMATION process{};
  if (!os::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, 0, 0, nullptr, nullptr,
                          &startup, &process)) {
    ADD_FAILURE() << "the copy did not start, error " << os::GetLastError();
    return 0xDEADBEEF;
  }
  os::DWORD code = 0xDEADBEEF;
  EXPECT_EQ(os::WaitForSingleObject(process.hProcess, 20000), os::WAIT_OBJECT_0);
  EXPECT_TRUE(os::GetExitCodeProcess(process.hProcess, &code));
  os::CloseHandle(process.hProcess);
  os::CloseHandle(process.hThread);
  return code;
}

// The pipe's write end, taken out of this process by its id as the copy
// takes it, for writing raw bytes.
os::HANDLE WriteEnd(const PageHandOff& handOff) {
  os::HANDLE self = os::OpenProcess(os::PROCESS_DUP_HANDLE, 0, handOff.processId);
  EXPECT_NE(self, nullptr) << "error " << os::GetLastError();
  os::HANDLE end = nullptr;
  EXPECT_TRUE(os::DuplicateHandle(self, reinterpret_cast<os::HANDLE>(handOff.handle),
                                  os::CurrentProcessHandle(), &end, 0, 0,
                                  os::DUPLICATE_SAME_ACCESS))
      << "error " << os::GetLastError();
  os::CloseHandle(self);
  return end;
}

void WriteBytes(os::HANDLE end, const std::string& bytes) {
  os::DWORD written = 0;
  EXPECT_TRUE(
      os::WriteFile(end, bytes.data(), static_cast<os::DWORD>(bytes.size()), &written, nullptr));
  EXPECT_EQ(written, bytes.size());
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
  PageRequests requests;
  ASSERT_TRUE(requests.Create());
  const PageHandOff handOff = requests.HandOff();
  ASSERT_FALSE(handOff.empty());
  EXPECT_EQ(handOff.processId, os::GetCurrentProcessId());
  EXPECT_TRUE(Taken(requests).empty()) << "an empty pipe is looked at without waiting";

  // Addresses that are no web address are refused by the copy before they
  // are sent.
  EXPECT_EQ(RunCopy(handOff, {u"http://toolbar.vantor.example/tbredir?r=di&l=en&v=4.0",
                              u"HTTPS://toolbar.vantor.example/faq.html#dog",
                              u"file:///C:/Windows/system32/calc.exe",
                              u"http://a.example/" + Text(2100, u'x')}),
            2u);
  EXPECT_EQ(Taken(requests),
            (std::vector<std::string>{"http://toolbar.vantor.example/tbredir?r=di&l=en&v=4.0",
                                      "HTTPS://toolbar.vantor.example/faq.html#dog"}));
  EXPECT_TRUE(Taken(requests).empty()) << "taken twice";

  // So are those that would end the address on a browser's command line
  // (here the copy's end is this process's own).
  ASSERT_TRUE(ConnectPageRequests(handOff));
  EXPECT_FALSE(RequestPage(u"http://a.example/\" --new-window \"file:///C:/x"));
  EXPECT_FALSE(RequestPage(u"http://a.example/\nhttp://b.example/"));
  EXPECT_TRUE(RequestPage(u"http://toolbar.vantor.example/c"));
  DisconnectPageRequests();
  EXPECT_EQ(Taken(requests), std::vector<std::string>{"http://toolbar.vantor.example/c"});

  // A request read in mid-write waits for its end; lines that are no web
  // address, written by anyone who holds the pipe, are dropped.
  os::HANDLE end = WriteEnd(handOff);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(os::GetFileType(end), os::FILE_TYPE_PIPE);
  const std::string request = Utf16Bytes(u"http://toolbar.vantor.example/b\n");
  WriteBytes(end, request.substr(0, 7));
  EXPECT_TRUE(Taken(requests).empty());
  WriteBytes(end,
             request.substr(7) + Utf16Bytes(u"calc.exe\njavascript:x\nhttp://a.example/\"x\n"));
  EXPECT_EQ(Taken(requests), std::vector<std::string>{"http://toolbar.vantor.example/b"});
  os::CloseHandle(end);
}

TEST(PageRequests, TheCopyTakesNothingButTheFirstProcesssPipe) {
  test::Scratch scratch;
  PageRequests requests;
  ASSERT_TRUE(requests.Create());
  const PageHandOff handOff = requests.HandOff();

  // A file of the first process, named where the pipe should be: the copy
  // takes it and lets go at once, and writes nothing into it.
  const Text path = scratch.Folder() + u"\\page-target.txt";
  os::HANDLE file = os::CreateFileW(path.c_str(), os::GENERIC_READ | os::GENERIC_WRITE, 0, nullptr,
                                    os::CREATE_NEW, os::FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, os::INVALID_HANDLE_VALUE);
  EXPECT_EQ(os::GetFileType(file), os::FILE_TYPE_DISK);
  EXPECT_EQ(RunCopy({handOff.processId, reinterpret_cast<std::uintptr_t>(file)},
                    {u"http://toolbar.vantor.example/"}),
            2u);
  char byte = 0;
  os::DWORD read = 1;
  EXPECT_TRUE(os::ReadFile(file, &byte, 1, &read, nullptr));
  EXPECT_EQ(read, 0u) << "the copy wrote into the file";
  os::CloseHandle(file);

  // A value that names no handle, and a process that is not there.
  EXPECT_EQ(RunCopy({handOff.processId, 0x7FF0}, {u"http://toolbar.vantor.example/"}), 2u);
  EXPECT_EQ(RunCopy({0xFFFFFFF0u, handOff.handle}, {u"http://toolbar.vantor.example/"}), 2u);
  EXPECT_TRUE(Taken(requests).empty());

  // In this process: nothing before the copy connects, nothing after a
  // failed connection, and no pipe once the first process let go of it.
  EXPECT_FALSE(RequestPage(u"http://toolbar.vantor.example/"));
  EXPECT_FALSE(ConnectPageRequests({}));
  EXPECT_FALSE(RequestPage(u"http://toolbar.vantor.example/"));
  PageHandOff gone;
  {
    PageRequests earlier;
    ASSERT_TRUE(earlier.Create());
    gone = earlier.HandOff();
  }
  EXPECT_FALSE(ConnectPageRequests(gone));
  EXPECT_FALSE(RequestPage(u"http://toolbar.vantor.example/"));
  DisconnectPageRequests();
}

}  // namespace
}  // namespace vt

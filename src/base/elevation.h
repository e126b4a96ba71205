// Elevation on systems with User Account Control. An administrator there
// runs programs with a filtered token unless the system asks and the user
// agrees; our manifest asks for nothing (quiet runs must never raise a
// prompt), so the wizard asks for itself: it starts an elevated copy of
// the program with the same command line and returns that copy's exit code.
#pragma once

#include "base/page_requests.h"
#include "platform/text.h"

namespace vt {

// What the process's token is.
enum class TokenKind {
  kUnsplit,  // no split token: Windows 2000 and XP, UAC off, a limited user
  kFull,     // an administrator's elevated token
  kLimited,  // an administrator's filtered token: elevation is one prompt away
};

TokenKind CurrentTokenKind();

// The word the elevated copy finds at the end of its command line, so that
// it never starts another: "/elevated", or "/elevated:P:H" where P is the
// first process's id and H the value of its page pipe's write end, both in
// decimal (base/page_requests.h). It holds none of the switches' texts.
inline constexpr char16_t kElevatedCopyWord[] = u"/elevated";

bool IsElevatedCopy(const Text& commandLine);
// The copy's word for a hand-off (none: plain "/elevated").
Text ElevatedCopyWord(const PageHandOff& handOff);
// Where the copy sends its pages; empty when the word names nowhere.
PageHandOff PageHandOffOf(const Text& commandLine);

// Whether a run should start its elevated copy: a wizard run, with a
// filtered administrator's token, that is not itself the copy.
bool ShouldStartElevatedCopy(bool quiet, TokenKind token, bool elevatedCopy);

struct ElevatedRun {
  enum Outcome {
    kRan,       // the copy ran and ended with exitCode (1603 when its end is unknown)
    kDeclined,  // the user said no to the prompt
    kFailed,    // the copy could not be started or waited for; error says why
  };
  Outcome outcome = kFailed;
  int exitCode = 0;
  unsigned long error = 0;
};

// Starts this program elevated with the command line and the elevated copy's
// word, shown with showCommand, and waits for it to end, opening the pages
// the copy asks for meanwhile.
ElevatedRun RunElevatedCopy(const Text& commandLine, int showCommand);

}  // namespace vt

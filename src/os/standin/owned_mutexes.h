// The mutexes a thread of the stand-in owns.
#pragma once

namespace standin {

// Leaves every mutex the calling thread owns abandoned: free for the next
// wait, which is told so (WAIT_ABANDONED). A thread's end does this before
// waits on the thread return, as on Windows; a thread the stand-in did not
// start, and the process's end, do it when the thread's storage goes.
void AbandonOwnedMutexes();

}  // namespace standin

#pragma once

// A main thread that stops answering when asked, by SIGUSR1: it says
// "test build: the main thread hangs" on stderr and then waits forever, as a
// main thread does that is stuck in a call that never returns. Signals are
// still delivered to the process.
//
// acceptHangRequests() first thing in main, so that a request can never end
// the process by SIGUSR1's default action, however early it comes;
// takeUpHangRequests() on the main thread once the event loop runs: a request
// made before is taken up then.
void acceptHangRequests();
void takeUpHangRequests();

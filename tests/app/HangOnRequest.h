#pragma once

// From now on, SIGUSR1 makes the main thread stop answering for good: it says
// "test build: the main thread hangs" on stderr and then waits forever, as a
// main thread does that is stuck in a call that never returns. Signals are
// still delivered to the process. Call it on the main thread, while the event
// loop runs or before.
void hangOnRequest();

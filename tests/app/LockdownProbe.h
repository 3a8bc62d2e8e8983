#pragma once

// Says on stderr what a write attempt, a TCP connection and a thread that ran
// from before main() now get: "lockdown probe: write-open EACCES, tcp connect
// EACCES, older thread EACCES" where Landlock has network rules. The test
// build runs it right after the lock-down.
void reportLockdown();

#pragma once

// The first step of a program that will use the engine, before any thread
// starts: with the GNU C library, every thread allocates from one heap.
// Otherwise a thread gets a heap of its own, and what SQLite sorts and frees
// on a login's or a statement's helper thread stays there, out of reach of
// the dictionary read after it (a third more memory at 1,000,000 relations).
void startProgram() noexcept;

// The last step of a program that used the engine: returns `status` for
// main to return, or, while a database call that a stop gave up is still
// running on its helper thread, ends the process at once with it, standard
// streams flushed: the exit handlers of the driver's libraries would free
// what that call still uses.
int endProgram(int status);

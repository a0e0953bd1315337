#pragma once

// The last step of a program that used the engine: returns `status` for
// main to return, or, while a database call that a stop gave up is still
// running on its helper thread, ends the process at once with it, standard
// streams flushed: the exit handlers of the driver's libraries would free
// what that call still uses.
int endProgram(int status);

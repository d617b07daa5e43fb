// Ctrl+C (SIGINT), a termination request (SIGTERM) and a closed terminal
// (SIGHUP) end the run as the system's exit request does: recordings, sound
// files and --stats are finished. A second one ends the program at once, by
// that signal, after removing the temporary files of outputs not finished
// (the previous files stay as they were).
#pragma once

// Installs the handlers and a thread that turns a signal into the exit
// request. Called before the window opens: SDL then keeps its own handlers
// out.
void HandleStopSignals();
